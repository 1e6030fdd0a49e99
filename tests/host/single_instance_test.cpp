/*
 * CSingleInstance guards one settings store with a lock file and a local socket, both derived from
 * the settings path. acquire takes the lock and listens. A second instance on the same path fails
 * acquire without an error, and its notifyFirst makes the holder emit activationRequested. The
 * fixture points XDG_RUNTIME_DIR at a fresh folder for each test.
 */
#include "single_instance.h"

#include "qt_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using wharfside::host::CSingleInstance;

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_runtime = m_dir.path() + "/runtime";
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    }
    // The variable is unset so that later tests do not see a folder that goes away with m_dir.
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // Each "server" gets its own settings store, as separate XDG_CONFIG_HOMEs give.
    QString settings(const char* home) const
    {
        // The path follows the defaultPath layout, home/Corvane/Wharfside.conf, with each home
        // under the temporary folder.
        return m_dir.path() + "/" + home + "/Corvane/Wharfside.conf";
    }

    QTemporaryDir m_dir;
    QString m_runtime;
};

TEST_F(SingleInstance, SecondStartIsRefusedAndBringsTheFirstForward)
{
    // The lock goes to XDG_RUNTIME_DIR, or beside the settings when that is not usable.
    struct Case {
        const char* name;
        bool runtimeUsable;
    };
    for (const Case c : {Case{"runtime", true}, Case{"fallback", false}}) {
        SCOPED_TRACE(c.name);
        // XDG_RUNTIME_DIR now names a folder that does not exist, so the lock goes beside the
        // settings file. This case runs second, so the runtime case still sees the usable folder.
        if (!c.runtimeUsable)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + "/no-such-dir"));
        const QString path = settings(c.name);
        const QString folder = c.runtimeUsable ? m_runtime : QFileInfo(path).absolutePath();

        CSingleInstance first(path);
        int activations = 0;
        QObject::connect(&first, &CSingleInstance::activationRequested, [&] { ++activations; });
        ASSERT_TRUE(first.acquire()) << qPrintable(first.errorString());
        // Calling acquire while already holding the lock still returns true.
        EXPECT_TRUE(first.acquire()) << "acquiring again is harmless";
        EXPECT_EQ(QFileInfo(first.lockPath()).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(first.lockPath()).fileName().startsWith("wharfside-"));
        EXPECT_TRUE(QFileInfo::exists(first.socketPath()));

        CSingleInstance second(path);
        // Both instances derive the same lock path from the same settings path, which is how the
        // second finds the first.
        EXPECT_EQ(second.lockPath(), first.lockPath());
        EXPECT_FALSE(second.acquire());
        // Losing to a running holder leaves errorString empty.
        EXPECT_TRUE(second.errorString().isEmpty()) << qPrintable(second.errorString());
        EXPECT_FALSE(second.isAcquired());

        EXPECT_TRUE(second.notifyFirst());
        // The count is already 1 with no wait, so the first emitted activationRequested before
        // notifyFirst returned.
        EXPECT_EQ(activations, 1);

        // Anything but the request is turned away without bringing the server forward.
        QLocalSocket stranger;
        stranger.connectToServer(first.socketPath());
        ASSERT_TRUE(waitFor([&] { return stranger.state() == QLocalSocket::ConnectedState; }));
        stranger.write("show yourself\n");
        // The server closes the connection without replying to the unexpected line, and the count
        // stays unchanged.
        EXPECT_TRUE(waitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(stranger.readAll(), QByteArray());
        EXPECT_EQ(activations, 1);
    }
}

TEST_F(SingleInstance, SeparateSettingsStoresRunSideBySide)
{
    CSingleInstance a(settings("a"));
    CSingleInstance b(settings("b"));
    ASSERT_TRUE(a.acquire());
    ASSERT_TRUE(b.acquire());
    // Different settings paths give different lock and socket paths, so both instances acquire.
    EXPECT_NE(a.lockPath(), b.lockPath());
    EXPECT_NE(a.socketPath(), b.socketPath());

    int activationsOfA = 0;
    QObject::connect(&a, &CSingleInstance::activationRequested, [&] { ++activationsOfA; });
    // A request for store b reaches only b's holder, so a's count stays 0.
    EXPECT_TRUE(CSingleInstance(settings("b")).notifyFirst());
    EXPECT_EQ(activationsOfA, 0);
}

TEST_F(SingleInstance, EndingTheFirstLetsTheNextOneStart)
{
    const QString path = settings("a");
    EXPECT_FALSE(CSingleInstance(path).isHeldElsewhere()) << "no lock file yet";
    auto first = std::make_unique<CSingleInstance>(path);
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(first->isHeldElsewhere()) << "the holder itself";
    // A fresh instance on the same path does not hold the lock itself, so it sees the lock held
    // elsewhere.
    EXPECT_TRUE(CSingleInstance(path).isHeldElsewhere());
    const QString socket = first->socketPath();
    const QString lock = first->lockPath();
    // Destroying the holder removes both its socket and its lock file.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(lock)) << "an ended server leaves no lock file";
    EXPECT_FALSE(CSingleInstance(path).isHeldElsewhere());

    // Nobody holds the store now: a request finds nobody and gives up at the deadline.
    QElapsedTimer clock;
    clock.start();
    // With nobody listening, notifyFirst keeps trying until its 300 ms deadline rather than giving
    // up at once. 250 ms allows for timer slack.
    EXPECT_FALSE(CSingleInstance(path).notifyFirst(300));
    EXPECT_GE(clock.elapsed(), 250);

    // A socket file left by an instance that was killed does not stand in the way.
    QFile stale(socket);
    // An empty plain file at the socket path imitates one left behind by a killed instance.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    CSingleInstance next(path);
    // acquire succeeds despite that file, and a request then reaches the new holder.
    ASSERT_TRUE(next.acquire());
    int activations = 0;
    QObject::connect(&next, &CSingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_TRUE(CSingleInstance(path).notifyFirst());
    EXPECT_EQ(activations, 1);
}

} // namespace
