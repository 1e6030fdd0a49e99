/*
 * Drives CDataSocket through an AF_UNIX socket pair: the fixture gives the data socket one
 * nonblocking end and keeps the other, blocking, as the client, so each test writes to or reads
 * from `peer` while `waitFor` turns the event loop until one of the event callbacks ends the
 * transfer. Each callback only records into a fixture field, and `ended()` reads those fields
 * together. Later tests go beyond the pair to active connections through `connectTo`, passive
 * listening through CPassiveSocket, and address text with an IPv6 interface. They end with a
 * listener that meets a process out of descriptors.
 */
#include "../host/qt_wait.h"
#include "data_socket.h"
#include "passive_socket.h"
#include "socket_address.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <utility>

using namespace wharfside::engine;

namespace {

// One data socket on one end of a socket pair, the test playing the client on the other.
struct DataSocket : ::testing::Test {
    QTemporaryDir dir;
    // The test's own end of the pair. It stays blocking, and TearDown closes whichever descriptor
    // it holds last.
    int peer = -1;
    std::unique_ptr<CDataSocket> socket;
    bool completed = false, lost = false;
    QString abortReply;
    // Every percentage reported for a download, in order, so tests can check how often and how it
    // rises.
    std::vector<int> percents;
    std::vector<qint64> uploaded;

    // Replies on abort are kept as formatted text, so tests compare them with `formatReply`
    // output.
    CDataSocket::Events events()
    {
        CDataSocket::Events e;
        e.complete = [this] { completed = true; };
        e.aborted = [this](const Reply& reply) {
            abortReply = formatReply(reply.code, reply.text);
        };
        e.lost = [this] { lost = true; };
        e.downloadPercent = [this](int p) { percents.push_back(p); };
        e.uploadProgress = [this](qint64 bytes) { uploaded.push_back(bytes); };
        return e;
    }
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = fds[1];
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        socket = std::make_unique<CDataSocket>(UniqueFd(fds[0]), events());
    }
    void TearDown() override { ::close(peer); }
    bool ended() const { return completed || lost || !abortReply.isEmpty(); }

    wharfside::data::disk::HostPath file(const QByteArray& content)
    {
        // The name is built from the event counts, so it is "f0" when no event has come yet. Each
        // test here makes one file.
        const QString name = QStringLiteral("f%1").arg(percents.size() + uploaded.size());
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return *wharfside::data::disk::HostPath::attached(dir.path())->child(name);
    }
    QByteArray readPeer()
    {
        QByteArray all;
        char buf[65536];
        // Reads until `read` returns 0 or an error. On the blocking peer it returns only once the
        // data socket's side stops sending.
        for (ssize_t n; (n = ::read(peer, buf, sizeof buf)) > 0;)
            all.append(buf, n);
        return all;
    }
};

// Bytes follow i*7 mod 251. The period is 251, not a power of two, so a wrong offset shows up:
// byte 1000 is 7000 % 251 = 223, not byte 0's value.
QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>(i * 7 % 251);
    return b;
}

} // namespace

TEST_F(DataSocket, DownloadFromTheRestartOffset)
{
    const QByteArray content = pattern(2500);
    socket->sendFile(openForDownload(file(content)), 1000, 2500);
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(readPeer(), content.mid(1000));
    // The test expects a single report, so the whole remainder counts as one step.
    EXPECT_EQ(percents, std::vector<int>{60}); // 1500 of the recorded 2500 bytes
}

TEST_F(DataSocket, LargeDownloadWaitsForTheClient)
{
    // Far more than the pair buffers hold, so the socket must wait for the client to drain them.
    // The extra 3 bytes leave an uneven tail.
    const QByteArray content = pattern(6 * 1024 * 1024 + 3);
    socket->sendFile(openForDownload(file(content)), 0, content.size());
    QByteArray received;
    // The client reads on its own thread because `readPeer` blocks, while this thread must keep
    // running the event loop inside `waitFor`.
    std::thread client([&] { received = readPeer(); });
    const bool done = waitFor([&] { return ended(); }, 20000);
    socket.reset(); // the client sees the end
    client.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(completed);
    EXPECT_EQ(received, content);
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // No two neighbours are equal, so a percentage is reported only when it changes.
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()); // changes only
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(DataSocket, UploadWithDataBeforeTheHandOver)
{
    const QByteArray content = pattern(3000);
    // These 1000 bytes arrive before any file is handed over.
    ASSERT_EQ(::write(peer, content.constData(), 1000), 1000);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(); // the early data waits in the socket
    // Data waiting before the hand-over does not end the transfer.
    EXPECT_FALSE(ended());
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    const auto hostPath = *wharfside::data::disk::HostPath::attached(dir.path())->child("up.bin");
    socket->receiveFile(openForUpload(hostPath));
    ASSERT_EQ(::write(peer, content.constData() + 1000, 2000), 2000);
    ::shutdown(peer, SHUT_WR);
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(completed);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(uploaded.back(), 3000);
    // A second upload can open the file, so the write hold ended with the transfer.
    EXPECT_TRUE(openForUpload(hostPath)); // the lock went with the transfer
}

TEST_F(DataSocket, FullDiskAbortsTheUpload)
{
    // Uploads open regular files only; the device stands in for a disk that fills up.
    HostFile full;
    // Writes to /dev/full fail with ENOSPC, which the test expects to become a 553 reply.
    full.fd.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    socket->receiveFile(std::move(full));
    const QByteArray content = pattern(10000);
    ASSERT_EQ(::write(peer, content.constData(), content.size()), content.size());
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(abortReply, formatReply(553, "Transfer aborted.  Allocation exceeded."));
}

// This thread's processor time: a held transfer must rest, not spin.
std::chrono::microseconds threadCpuTime()
{
    // RUSAGE_THREAD counts the calling thread alone, adding user and system time.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST_F(DataSocket, LimitedTransfersTakeTheirTimeAtRest)
{
    // 384 KiB at 512 KiB/s each way: at least the better part of a second, of which the
    // session's thread spends only a small share on the processor.
    const qint64 rate = 512 * 1024;
    // 384 KiB at 512 KiB/s takes 0.75 s at the exact rate. The 600 ms floor leaves room for timing
    // slack.
    const QByteArray content = pattern(384 * 1024);
    const auto atLeast = std::chrono::milliseconds(600);

    socket->limitRate(rate);
    auto started = std::chrono::steady_clock::now();
    auto cpuBefore = threadCpuTime();
    socket->sendFile(openForDownload(file(content)), 0, content.size());
    QByteArray received;
    std::thread client([&] { received = readPeer(); });
    ASSERT_TRUE(waitFor([&] { return ended(); }, 20000));
    auto took = std::chrono::steady_clock::now() - started;
    auto cpu = threadCpuTime() - cpuBefore;
    socket.reset();
    client.join();
    EXPECT_TRUE(completed);
    EXPECT_EQ(received, content);
    EXPECT_GE(took, atLeast);
    // The thread may spend less than a quarter of the elapsed time on the processor.
    EXPECT_LT(cpu * 4, took) << "download spun";

    ::close(peer);
    // SetUp overwrites `socket` and `peer`, so the old peer is closed first by hand. TearDown
    // closes only the new one.
    SetUp(); // a new data connection
    // Without clearing the flag, `ended()` would be true at once. `lost` and `abortReply` are
    // still clear from the download.
    completed = false;
    socket->limitRate(rate);
    const auto hostPath = *wharfside::data::disk::HostPath::attached(dir.path())->child("up.bin");
    socket->receiveFile(openForUpload(hostPath));
    started = std::chrono::steady_clock::now();
    cpuBefore = threadCpuTime();
    // A blocking writer: each `write` may take only part of the rest, so the loop carries on from
    // `sent` until all is written.
    std::thread sender([&] {
        for (qsizetype sent = 0; sent < content.size();) {
            const ssize_t n = ::write(peer, content.constData() + sent,
                                      static_cast<size_t>(content.size() - sent));
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(peer, SHUT_WR);
    });
    const bool done = waitFor([&] { return ended(); }, 20000);
    took = std::chrono::steady_clock::now() - started;
    cpu = threadCpuTime() - cpuBefore;
    sender.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(completed);
    EXPECT_GE(took, atLeast);
    EXPECT_LT(cpu * 4, took) << "upload spun";
    QFile f(dir.filePath(QStringLiteral("up.bin")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}

TEST_F(DataSocket, ClientLeavingBeforeAnyTransferIsLost)
{
    ::shutdown(peer, SHUT_RDWR);
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(lost);
}

TEST_F(DataSocket, ClientClosingMidListingEndsIt)
{
    // The peer never reads and only closes its writing side while the listing is still being
    // written. The test expects completion rather than a hang.
    socket->sendText(pattern(8 * 1024 * 1024)); // more than the pair buffers
    ::shutdown(peer, SHUT_WR);
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(completed);
}

TEST(DataConnections, ActiveListingAndRefusedConnection)
{
    // Plays an active-mode client: it listens, and the data socket connects out to it.
    QTcpServer client;
    ASSERT_TRUE(client.listen(QHostAddress::LocalHost));
    bool completed = false;
    CDataSocket::Events events;
    events.complete = [&] { completed = true; };
    auto socket = CDataSocket::connectTo("127.0.0.1", "127.0.0.1", client.serverPort(), events);
    ASSERT_TRUE(socket);
    socket->sendText("a\r\nb\r\n"); // handed over while still connecting
    ASSERT_TRUE(waitFor([&] { return client.hasPendingConnections(); }));
    QTcpSocket* received = client.nextPendingConnection();
    // The received side reaching UnconnectedState shows that the data socket closed after sending.
    ASSERT_TRUE(waitFor(
        [&] { return completed && received->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(received->readAll(), "a\r\nb\r\n");

    const quint16 closedPort = client.serverPort();
    // With the server closed, nothing listens on that port, so the next attempt meets a refused
    // connection.
    client.close();
    QString reply;
    events.aborted = [&](const Reply& r) { reply = formatReply(r.code, r.text); };
    socket = CDataSocket::connectTo("127.0.0.1", "127.0.0.1", closedPort, events);
    if (socket) { // refused at once, or reported once the attempt ends
        ASSERT_TRUE(waitFor([&] { return !reply.isEmpty(); }));
        EXPECT_EQ(reply, "425 Can't open data connection.\r\n");
    }
}

TEST(DataConnections, PassiveSocketHandsOverWithThePeerAddress)
{
    QString peer;
    UniqueFd accepted;
    auto listener = CPassiveSocket::listenOn("127.0.0.1", {},
                                             [&](UniqueFd fd, const QString& address) {
                                                 accepted = std::move(fd);
                                                 peer = address;
                                             },
                                             {});
    ASSERT_TRUE(listener);
    // The listener reports the address it was asked for and a real port.
    EXPECT_EQ(listener->address(), "127.0.0.1");
    EXPECT_NE(listener->port(), 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener->port());
    ASSERT_TRUE(waitFor([&] { return accepted.valid(); }));
    EXPECT_EQ(peer, "127.0.0.1");
    // Text that is not an address gives no listener.
    EXPECT_FALSE(CPassiveSocket::listenOn("not an address", {}, {}, {}));
}

// A link-local address of this host with its interface, from the kernel's own list
// (scope 0x20); nothing when the host has none.
static std::optional<std::pair<QString, quint32>> linkLocalAddress()
{
    // Each line gives the address as 32 hex digits, then the interface index, prefix length and
    // scope in hex, then flags and the name.
    QFile list(QStringLiteral("/proc/net/if_inet6"));
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : list.readAll().split('\n')) {
        // `simplified` collapses runs of spaces so that splitting yields one field per column. The
        // first matching line wins.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[3] != "20" || f[0].size() != 32)
            continue;
        in6_addr address{};
        for (int i = 0; i < 16; ++i)
            address.s6_addr[i] = static_cast<unsigned char>(f[0].mid(2 * i, 2).toUInt(nullptr, 16));
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &address, text, sizeof text);
        return std::make_pair(QString::fromLatin1(text), f[1].toUInt(nullptr, 16));
    }
    return std::nullopt;
}

TEST(DataConnections, LinkLocalAddressesKeepTheirInterfaceBesideTheirText)
{
    sockaddr_storage sa{};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(sa);
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
    // Scope 3 is carried beside the text and never appended to it.
    v6.sin6_scope_id = 3;
    QString text;
    quint32 scope = 0;
    // The null argument is an output this check does not ask for.
    ASSERT_TRUE(addressText(sa, &text, nullptr, &scope));
    EXPECT_EQ(text, "fe80::1"); // rules and domains compare the address alone
    EXPECT_EQ(scope, 3u);

    sockaddr_storage back{};
    socklen_t length = 0;
    // The scope passed back in lands in `sin6_scope_id`, so the round trip keeps the interface.
    ASSERT_TRUE(toSockaddr(text, 21, back, length, scope));
    EXPECT_EQ(reinterpret_cast<sockaddr_in6&>(back).sin6_scope_id, 3u);
    // IPv4 text yields an AF_INET address; the scope given is 0.
    ASSERT_TRUE(toSockaddr("127.0.0.1", 21, back, length, 0));
    EXPECT_EQ(back.ss_family, AF_INET);

    // On the host's own link-local address (the traffic never leaves it), a passive port
    // opens only with the control connection's interface, and hands the client over.
    const auto linkLocal = linkLocalAddress();
    if (!linkLocal)
        GTEST_SKIP() << "this host has no link-local IPv6 address";
    const auto& [address, interfaceIndex] = *linkLocal;
    // Without the interface index, a link-local address gives no listener.
    EXPECT_FALSE(CPassiveSocket::listenOn(address, {}, {}, {}));
    UniqueFd accepted;
    auto listener = CPassiveSocket::listenOn(
        address, {}, [&](UniqueFd fd, const QString&) { accepted = std::move(fd); }, {},
        interfaceIndex);
    ASSERT_TRUE(listener);
    CDataSocket::Events events;
    // Both address arguments are the same link-local address on the same interface.
    auto client =
        CDataSocket::connectTo(address, address, listener->port(), events, interfaceIndex);
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return accepted.valid(); }));
}

TEST(DataConnections, PassiveSocketOutOfDescriptorsStopsAndTellsItsSession)
{
    bool accepted = false;
    int failures = 0;
    auto listener = CPassiveSocket::listenOn(
        "127.0.0.1", {}, [&](UniqueFd, const QString&) { accepted = true; }, [&] { ++failures; });
    ASSERT_TRUE(listener);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // The checked build verifies an object's type the first time a call meets it, through a pipe
    // it opens then: the loop's timer and a stopped listener meet theirs while descriptors remain.
    waitFor([] { return true; });
    CPassiveSocket::listenOn("127.0.0.1", {}, {}, {}).reset();

    // No descriptor left: every number below the lowest free one is taken.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // F_DUPFD from 0 returns the lowest free descriptor. With 0–9 open it returns 10, the soft
    // limit becomes 10, and any new descriptor, such as the one `accept` would create, is refused.
    const int lowestFree = ::fcntl(0, F_DUPFD, 0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The kernel completes the handshake into the listen queue, so `connect` succeeds though the
    // server cannot accept.
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Several turns of the event loop: a listener that stayed readable would be called
    // again on each of them.
    const bool failed = waitFor([&] { return failures > 0; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(connected, 0);
    EXPECT_TRUE(failed);
    // A single failure: the listener stops rather than failing again on each later turn of the
    // loop.
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(accepted);
    // The listener is closed, so the client's queued connection is reset.
    pollfd reset{client, POLLIN, 0};
    // The reset makes the client readable within the poll, and `recv` then gives an error or end
    // of stream rather than data.
    ASSERT_EQ(::poll(&reset, 1, 5000), 1);
    char byte;
    EXPECT_LE(::recv(client, &byte, 1, MSG_DONTWAIT), 0);
    ::close(client);
}
