/*
 * CSignalWatcher turns SIGTERM and SIGINT into stopRequested emissions on the event loop and
 * ignores SIGHUP while it exists. Only one watcher may exist at a time, and destroying it puts
 * back the handlers that were there before.
 */
#include "signal_watcher.h"

#include "qt_wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <vector>

using wharfside::host::CSignalWatcher;

namespace {

// Passing a null new action only queries the handler installed for signo and leaves it unchanged.
void (*handlerOf(int signo))(int)
{
    struct sigaction current {};
    ::sigaction(signo, nullptr, &current);
    return current.sa_handler;
}

TEST(SignalWatcher, StopSignalsArriveOnTheEventLoopAndHangupIsIgnored)
{
    CSignalWatcher watcher;
    std::vector<int> received;
    QObject::connect(&watcher, &CSignalWatcher::stopRequested,
                     [&](int signo) { received.push_back(signo); });

    ::raise(SIGHUP); // ends the test process unless it is ignored
    ::raise(SIGTERM);
    ::raise(SIGINT);
    // raise returns after the handler has run, so an emission made inside the handler would
    // already show here.
    EXPECT_TRUE(received.empty()) << "must not be emitted from inside the signal handler";
    ASSERT_TRUE(waitFor([&] { return received.size() >= 2; }));
    // One emission per stop signal in the order raised, and none for SIGHUP.
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

TEST(SignalWatcher, OnlyOneAtATimeAndThePreviousHandlersComeBack)
{
    const auto term = handlerOf(SIGTERM);
    const auto hup = handlerOf(SIGHUP);
    {
        CSignalWatcher watcher;
        EXPECT_NE(handlerOf(SIGTERM), term);
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        // A second watcher built while one exists throws.
        EXPECT_THROW(CSignalWatcher{}, std::logic_error);
    }
    EXPECT_EQ(handlerOf(SIGTERM), term);
    EXPECT_EQ(handlerOf(SIGHUP), hup);

    // Once the first watcher is destroyed, a new one installs itself and works again.
    CSignalWatcher again;
    int stops = 0;
    QObject::connect(&again, &CSignalWatcher::stopRequested, [&](int) { ++stops; });
    ::raise(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return stops == 1; }));
}

} // namespace
