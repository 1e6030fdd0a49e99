// How quickly the console answers input while a directory refresh runs: a host tree
// of many directories and files is refreshed into an empty directory row on one
// backend, with the Refresh Status window open, while a key press is posted to that
// window every 10 ms and the time until it arrives is measured.
//   refresh_responsiveness [sqlite|postgresql] [DIRS=200] [FILES=100] [LIMIT_MS=50]
// Run offscreen (bench/refresh_responsiveness.sh does). Exit status 0 when every entry
// was added and neither the slowest answer nor the latest timer passed the limit.
#include "elided_label.h"
#include "message_box_prompter.h"
#include "records.h"
#include "refresh_status_dialog.h"
#include "refresh_with_status.h"
#include "responsiveness_figures.h"
#include "test_database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace wharfside;

using wharfside::testing::percentile;
using wharfside::testing::threadCpuMs;
using wharfside::testing::worstOf;

namespace {

// Posts a key press that means nothing to the window every 10 ms; notes how long each
// waits before the window gets it and how late the timer fires.
class CInputProbe : public QObject {
public:
    static constexpr int kIntervalMs = 10;

    CInputProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, &CInputProbe::send);
    }

    void attach(QWidget& window)
    {
        m_target = &window;
        window.installEventFilter(this);
        m_timer.start();
    }

    std::vector<double> latenciesMs, lateMs;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F13 && m_waiting) {
            m_waiting = false;
            latenciesMs.push_back(static_cast<double>(m_sent.nsecsElapsed()) / 1e6);
            return true;
        }
        return false;
    }

private:
    void send()
    {
        if (m_sent.isValid())
            lateMs.push_back(
                std::max(0.0, static_cast<double>(m_sent.nsecsElapsed()) / 1e6 - kIntervalMs));
        m_sent.restart();
        m_waiting = true;
        QCoreApplication::postEvent(m_target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));
    }

    QWidget* m_target = nullptr;
    QTimer m_timer;
    QElapsedTimer m_sent;
    bool m_waiting = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool postgres = argc > 1 && std::strcmp(argv[1], "postgresql") == 0;
    const int dirs = argc > 2 ? std::atoi(argv[2]) : 200;
    const int files = argc > 3 ? std::atoi(argv[3]) : 100;
    const double limitMs = argc > 4 ? std::atof(argv[4]) : 50;

    QTemporaryDir host;
    for (int d = 0; d < dirs; ++d) {
        const QString dir = host.filePath(QStringLiteral("d%1").arg(d, 4, 10, QLatin1Char('0')));
        QDir().mkpath(dir);
        for (int f = 0; f < files; ++f) {
            QFile file(dir + QStringLiteral("/file%1.dat").arg(f, 3, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(f + 1, 'x'));
        }
    }
    testing::TestDatabase database(postgres ? testing::TestBackend::PostgreSQL
                                            : testing::TestBackend::SQLite);
    const std::unique_ptr<data::CDatabase> db = database.connect();
    const auto addDirectory = [&](qint32 parent, const QString& name, const QString& path) {
        data::CDBFile row(*db);
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Directory = true, row.m_Path = path;
        row.m_UserID = 1, row.m_GroupID = 1, row.m_Domain = 1;
        row.update();
        return row.m_ID;
    };
    tools::RefreshOptions options;
    options.startDirectory =
        addDirectory(addDirectory(0, {}, {}), QStringLiteral("tree"), host.path());
    options.domain = 1;

    CInputProbe probe;
    qint64 textChanges = 0;
    QString lastText;
    QTimer findWindow; // the window opens inside the run: attach to it once it is there
    findWindow.setInterval(1);
    QObject::connect(&findWindow, &QTimer::timeout, [&] {
        auto* window =
            qobject_cast<console::CRefreshStatusDialog*>(QApplication::activeModalWidget());
        if (!window)
            return;
        findWindow.stop();
        probe.attach(*window);
        auto* item = window->findChild<console::CElidedLabel*>(QStringLiteral("currentItem"));
        auto* watch = new QTimer(window);
        QObject::connect(watch, &QTimer::timeout, [&, item] {
            if (item->fullText() != lastText) {
                lastText = item->fullText();
                ++textChanges;
            }
        });
        watch->start(CInputProbe::kIntervalMs);
    });
    findWindow.start();

    console::CMessageBoxPrompter prompter;
    prompter.setScripted();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMs();
    const std::optional<tools::RefreshOutcome> outcome =
        console::runRefreshWithStatus(*db, prompter, options, nullptr);
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double busyPercent = (threadCpuMs() - cpuBefore) / (seconds * 10.0);

    const int expected = dirs * files + dirs;
    const int added = outcome ? outcome->counts.added : 0;
    const double worst = std::max(worstOf(probe.latenciesMs), worstOf(probe.lateMs));
    std::printf("backend %s, %d entries added in %.2f s (%.0f/s); window text changed "
                "at %lld of its 10 ms looks; input answered in ms: median %.2f, p99 %.2f, max %.2f "
                "(%zu presses); timer late by at most %.2f ms; window thread busy %.1f%%; "
                "limit %.0f ms\n",
                postgres ? "postgresql" : "sqlite", added, seconds, added / seconds,
                static_cast<long long>(textChanges), percentile(probe.latenciesMs, 0.5),
                percentile(probe.latenciesMs, 0.99), worstOf(probe.latenciesMs),
                probe.latenciesMs.size(), worstOf(probe.lateMs), busyPercent, limitMs);
    for (const QString& text : prompter.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return added == expected && worst < limitMs ? 0 : 1;
}
