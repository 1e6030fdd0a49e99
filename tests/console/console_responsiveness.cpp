// How quickly the console answers input while many clients transfer: the server runs in
// this process, the Connections and Message Console windows and a spy window are open,
// and every client downloads without end, reading slowly, so its session keeps
// reporting progress. Meanwhile a key press is posted to the connection list every
// 10 ms and the time until the list receives it is measured.
//   console_responsiveness [SESSIONS=200] [SECONDS=10] [LIMIT_MS=50] [READ_PAUSE_MS=20]
// Run offscreen (bench/console_responsiveness.sh does). Exit status 0 when neither the
// slowest answer nor the latest timer passed the limit.
#include "connection_table_model.h"
#include "connections_window.h"
#include "resource_limits.h"
#include "responsiveness_figures.h"
#include "served_console.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTreeView>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace wharfside;
using namespace std::chrono_literals;

using wharfside::testing::percentile;
using wharfside::testing::threadCpuMs;
using wharfside::testing::worstOf;

namespace {

// Far more than the socket buffers hold, so the sessions' progress follows the clients'
// reading rather than racing ahead into the buffers.
constexpr qint64 kFileSize = 32 * 1024 * 1024;
constexpr int kReceiveBuffer = 64 * 1024;
constexpr size_t kReadSize = 8 * 1024;
// Between two reads of a client; 20 ms makes about 400 KB/s a client.
std::chrono::milliseconds g_readPause = 20ms;

class CSocket {
public:
    explicit CSocket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    bool ok() const { return m_fd >= 0; }
    void send(const std::string& line) { (void)!::write(m_fd, line.data(), line.size()); }
    ssize_t receive(char* buffer, size_t size) { return ::recv(m_fd, buffer, size, 0); }
    // One whole reply: its last line is "NNN text".
    std::string reply()
    {
        std::string text;
        char c;
        while (receive(&c, 1) == 1) {
            text += c;
            if (c != '\n')
                continue;
            const size_t start = text.rfind('\n', text.size() - 2);
            const std::string last = text.substr(start == std::string::npos ? 0 : start + 1);
            if (last.size() >= 4 && last[3] == ' ')
                return text;
        }
        return text;
    }

private:
    int m_fd = -1;
};

// One client: logs in anonymously, then downloads the file again and again.
void downloadWithoutEnd(quint16 port, const std::atomic<bool>& stop, std::atomic<int>& loggedIn)
{
    CSocket control(port);
    if (!control.ok())
        return;
    control.reply();
    control.send("USER anonymous\r\n");
    control.reply();
    control.send("PASS bench@example.com\r\n");
    if (control.reply().rfind("230", 0) != 0)
        return;
    ++loggedIn;
    static const std::regex pasv(R"(\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\))");
    std::vector<char> buffer(kReadSize);
    while (!stop) {
        control.send("PASV\r\n");
        std::smatch m;
        const std::string reply = control.reply();
        if (!std::regex_search(reply, m, pasv))
            return;
        CSocket data(static_cast<quint16>(std::stoi(m[5]) * 256 + std::stoi(m[6])));
        control.send("RETR pub/" + testing::kDownloadName.toStdString() + "\r\n");
        control.reply(); // 150
        while (!stop && data.receive(buffer.data(), buffer.size()) > 0)
            std::this_thread::sleep_for(g_readPause);
        if (stop)
            return;
        control.reply(); // 226
    }
}

// Measures how long input posted to the list waits before the list receives it, and
// how late the 10 ms timer that posts it fires (the window thread was busy meanwhile).
class CInputProbe : public QObject {
public:
    static constexpr double kIntervalMs = 10;

    explicit CInputProbe(QWidget& target) : m_target(target) { target.installEventFilter(this); }

    void send()
    {
        if (m_sent.isValid())
            lateMs.push_back(
                std::max(0.0, static_cast<double>(m_sent.nsecsElapsed()) / 1e6 - kIntervalMs));
        m_sent.restart();
        m_waiting = true;
        const Qt::Key key = (++m_count % 2) ? Qt::Key_Down : Qt::Key_Up;
        QCoreApplication::postEvent(&m_target,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    }
    std::vector<double> latenciesMs;
    std::vector<double> lateMs;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_waiting) {
            m_waiting = false;
            latenciesMs.push_back(static_cast<double>(m_sent.nsecsElapsed()) / 1e6);
        }
        return false;
    }

private:
    QWidget& m_target;
    QElapsedTimer m_sent;
    bool m_waiting = false;
    int m_count = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    host::raiseFileDescriptorLimit();
    QApplication app(argc, argv);
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 200;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const double limitMs = argc > 3 ? std::atof(argv[3]) : 50;
    if (argc > 4)
        g_readPause = std::chrono::milliseconds(std::atoi(argv[4]));

    testing::CServedConsole served(kFileSize);
    served.frame->resize(1000, 700);
    served.frame->findChild<QAction*>(QStringLiteral("actionViewConnections"))->trigger();
    served.frame->findChild<QAction*>(QStringLiteral("actionViewConsole"))->trigger();
    auto* connections =
        qobject_cast<console::CConnectionsWindow*>(served.frame->connectionsWindow()->widget());
    served.frame->mdiArea()->setActiveSubWindow(served.frame->connectionsWindow());
    qint64 rowChanges = 0;
    QObject::connect(connections->view()->model(), &QAbstractItemModel::dataChanged,
                     [&rowChanges] { ++rowChanges; });

    std::atomic<bool> stop = false;
    std::atomic<int> loggedIn = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < sessions; ++i)
        clients.emplace_back(downloadWithoutEnd, served.port, std::cref(stop), std::ref(loggedIn));
    const bool ready = QTest::qWaitFor(
        [&] {
            return loggedIn == sessions && connections->view()->model()->rowCount() == sessions;
        },
        120000);
    std::fprintf(stderr, "%d sessions logged in%s\n", loggedIn.load(), ready ? "" : " (not all)");
    connections->view()->setCurrentIndex(connections->view()->model()->index(0, 0));
    served.frame->openSpy(served.context->sessions.rows().front().id);

    CInputProbe probe(*connections->view());
    QTimer input;
    input.setTimerType(Qt::PreciseTimer);
    input.setInterval(static_cast<int>(CInputProbe::kIntervalMs));
    QObject::connect(&input, &QTimer::timeout, &probe, &CInputProbe::send);
    rowChanges = 0;
    const double cpuBefore = threadCpuMs();
    input.start();
    QTest::qWait(seconds * 1000);
    input.stop();
    // Against the lateness: a window thread that is seldom busy yet fires late was kept
    // waiting by the machine, not by its own work.
    const double busyPercent = (threadCpuMs() - cpuBefore) / (seconds * 10.0);
    const qint64 changes = rowChanges;

    stop = true;
    served.server->shutdown(); // the clients' reads end with their connections
    for (std::thread& client : clients)
        client.join();

    const double worst = std::max(worstOf(probe.latenciesMs), worstOf(probe.lateMs));
    std::printf("sessions %d, row updates %.0f/s; input answered in ms: median %.2f, p99 %.2f, "
                "max %.2f (%zu presses); timer late by at most %.2f ms; window thread busy %.1f%%; "
                "limit %.0f ms\n",
                sessions, static_cast<double>(changes) / seconds,
                percentile(probe.latenciesMs, 0.5), percentile(probe.latenciesMs, 0.99),
                worstOf(probe.latenciesMs), probe.latenciesMs.size(), worstOf(probe.lateMs),
                busyPercent, limitMs);
    return ready && worst < limitMs ? 0 : 1;
}
