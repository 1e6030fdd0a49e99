// Spying on a session: what the session writes to its feed, how the feed keeps order
// and stays bounded, and the watcher that attaches, holds and lets go.
#include "activity_log.h"
#include "control_socket.h"
#include "monitor_fixture.h"
#include "spy_feed.h"
#include "spy_watch.h"
#include "temporary_settings.h"

#include <gtest/gtest.h>

using namespace wharfside;
using namespace wharfside::engine;
using wharfside::testing::deliverPosted;
using K = SpyEvent::Kind;

namespace {

// Drains the feed and keeps only its events, dropping the batch's count of dropped characters.
std::vector<SpyEvent> taken(CSpyFeed& feed)
{
    return feed.take().events;
}

SpyEvent text(const char* t)
{
    return {K::Text, QString::fromLatin1(t), 0};
}

SpyEvent closedBy(SpyClose why)
{
    // A Closed event carries its close reason in the numeric field.
    return {K::Closed, {}, static_cast<qint64>(why)};
}

class SpiedSession : public ::testing::Test {
protected:
    SpiedSession() { session->takeQueuedOutput(); } // the greeting

    quint16 registered()
    {
        ConnectionRow row;
        row.domain = QStringLiteral("Default");
        SessionInfo info;
        info.peerAddress = QStringLiteral("127.0.0.1");
        return context.sessions.add(row, info, handle);
    }
    void attach(const std::shared_ptr<CSpyFeed>& feed)
    {
        // sendEvent delivers at once, so the attach is handled before this returns; the test at
        // 174 posts through the handle instead.
        CSessionSpyEvent event(SessionEventType::SpyAttach, feed);
        QCoreApplication::sendEvent(session.get(), &event);
    }
    void detach(const std::shared_ptr<CSpyFeed>& feed)
    {
        CSessionSpyEvent event(SessionEventType::SpyDetach, feed);
        QCoreApplication::sendEvent(session.get(), &event);
    }

    wharfside::testing::CTemporarySettings settings;
    data::CActivityLog activityLog{nullptr};
    CServerContext context{settings.store(), nullptr, activityLog, {}, {}};
    SessionHandlePtr handle = std::make_shared<CSessionHandle>();
    // Runs registered() during member initialisation, after settings, context and handle exist;
    // session is declared last because it needs id.
    quint16 id = registered();
    std::unique_ptr<CControlSocket> session = std::make_unique<CControlSocket>(
        context, ConnectionInfo{0, "127.0.0.1", 40000, {}, "127.0.0.1", id}, handle);
};

TEST_F(SpiedSession, SeesEachCommandThenItsReplyWithoutThePassword)
{
    auto feed = std::make_shared<CSpyFeed>();
    attach(feed);
    session->appendPendingMessage(QStringLiteral("Hello"));
    // Four commands in one read: each command appears in the feed with its reply right after it,
    // and "pass secret" shows only as "pass".
    session->receive("NOOP\r\nUSER alice\r\npass secret\r\nPASS\r\n");
    EXPECT_EQ(taken(*feed),
              (std::vector<SpyEvent>{
                  text("NOOP\r\n"),
                  text("200-NOOP command successful.\r\n200 Hello\r\n"),
                  text("USER alice\r\n"),
                  text("331 Password required for alice.\r\n"),
                  text("pass\r\n"), // without a database the login fails with 451
                  text("451 Requested action aborted: local error in processing.\r\n"),
                  text("PASS\r\n"),
                  text("500 'PASS': Unknown command\r\n"),
              }));
}

TEST_F(SpiedSession, TheLastWatcherWinsAndTheSessionsEndClosesIt)
{
    auto first = std::make_shared<CSpyFeed>();
    auto second = std::make_shared<CSpyFeed>();
    attach(first);
    attach(second);
    // The one that was replaced cannot detach the one that replaced it.
    detach(first);
    session->receive("NOOP\r\n");
    // first holds only its Replaced close: the detach at 165 left second attached, and the NOOP
    // went to second alone.
    EXPECT_EQ(taken(*first), (std::vector<SpyEvent>{closedBy(SpyClose::Replaced)}));
    session.reset();
    const std::vector<SpyEvent> events = taken(*second);
    // second holds the NOOP, its reply and the SessionEnded close that destroying the session
    // adds.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back(), closedBy(SpyClose::SessionEnded));
}

TEST_F(SpiedSession, AnAttachThatTheSessionNeverHandlesClosesTheFeed)
{
    auto feed = std::make_shared<CSpyFeed>();
    // post queues the attach on the handle instead of delivering it, so the session is destroyed
    // before it ever handles it.
    ASSERT_TRUE(
        handle->post(std::make_unique<CSessionSpyEvent>(SessionEventType::SpyAttach, feed)));
    session.reset(); // ends with the attach still queued
    EXPECT_TRUE(feed->isClosed());
    EXPECT_FALSE(feed->isAttached());
    EXPECT_EQ(taken(*feed), (std::vector<SpyEvent>{closedBy(SpyClose::SessionEnded)}));
}

TEST_F(SpiedSession, AWatcherGetsBatchesInOrderAndNothingWhileHeld)
{
    std::vector<SpyEvent> seen;
    auto watch = std::make_unique<monitor::CSpyWatch>(context.sessions, [&](CSpyFeed::Batch batch) {
        seen.insert(seen.end(), batch.events.begin(), batch.events.end());
    });
    int attachedTold = 0;
    QObject::connect(watch.get(), &monitor::CSpyWatch::attached, [&] { ++attachedTold; });
    // id + 1 names no registered session, so attach refuses it.
    ASSERT_FALSE(watch->attach(id + 1));
    ASSERT_TRUE(watch->attach(id));
    // The title is "domain:user (peer address)", with Unknown as the user because nobody has
    // logged in.
    EXPECT_EQ(watch->title(), "Default:Unknown (127.0.0.1)");
    // No attached signal yet: the attach reaches the session only when posted events are
    // delivered.
    EXPECT_EQ(attachedTold, 0);
    deliverPosted(); // the session takes the feed, and the watcher hears of it once
    ASSERT_NE(session->spy(), nullptr);
    EXPECT_EQ(attachedTold, 1);

    watch->setHeld(true);
    session->receive("NOOP\r\n");
    deliverPosted();
    // While held, the batch stays in the feed and the callback is not called.
    EXPECT_TRUE(seen.empty());
    watch->setHeld(false);
    // Releasing hands over the held events at once, with no delivery step in between.
    EXPECT_EQ(seen,
              (std::vector<SpyEvent>{text("NOOP\r\n"), text("200 NOOP command successful.\r\n")}));

    watch.reset(); // detaches
    deliverPosted();
    // The detach from the watcher's destruction is posted, so spy() becomes null only after
    // delivery.
    EXPECT_EQ(session->spy(), nullptr);
}

TEST(SpyFeed, KeepsOrderAndOnlyTheLatestOfAProgressRun)
{
    CSpyFeed feed;
    feed.text(QStringLiteral("RETR a\r\n"));
    feed.transferStarted(K::DownloadStarted, QStringLiteral("a"));
    for (int percent = 1; percent <= 100; ++percent)
        feed.progress(K::DownloadPercent, percent);
    feed.transferEnded();
    feed.text(QStringLiteral("226 Transfer Complete.  Data connection closed.\r\n"));
    feed.close(SpyClose::Detached);
    // Text after the close is ignored, so Closed stays the last event.
    feed.text(QStringLiteral("after the end"));
    EXPECT_EQ(taken(feed), (std::vector<SpyEvent>{
                               text("RETR a\r\n"),
                               {K::DownloadStarted, QStringLiteral("a"), 0},
                               {K::DownloadPercent, {}, 100},
                               {K::TransferEnded, {}, 0},
                               text("226 Transfer Complete.  Data connection closed.\r\n"),
                               closedBy(SpyClose::Detached),
                           }));
}

TEST(SpyFeed, AFloodWithNobodyReadingStaysBoundedAndKeepsTheNewest)
{
    CSpyFeed feed;
    const QString line = QStringLiteral("NOOP\r\n");
    // 100 000 lines of 6 characters make 600 000 characters, far above the budget.
    constexpr int kLines = 100000;
    for (int i = 0; i < kLines; ++i)
        feed.text(line);
    feed.text(QStringLiteral("newest\r\n"));
    const CSpyFeed::Batch batch = feed.take();
    qsizetype kept = 0;
    for (const SpyEvent& e : batch.events)
        kept += e.text.size() + CSpyFeed::kEventCost;
    EXPECT_LE(kept, CSpyFeed::kDefaultBudget);
    // Falls within 100 below the budget, so the oldest events are dropped only as far as needed.
    EXPECT_GT(kept, CSpyFeed::kDefaultBudget - 100);
    EXPECT_EQ(batch.events.back(), text("newest\r\n"));
    // Only NOOP lines are dropped: every event but the last "newest" is one, so dropped = (100 000
    // − kept NOOP lines) × 6, e.g. 5 000 events kept give (100 000 − 4 999) × 6.
    EXPECT_EQ(batch.droppedCharacters,
              kLines * line.size() -
                  (static_cast<qsizetype>(batch.events.size()) - 1) * line.size());
}

TEST(SpyFeed, WakesItsReceiverOnceUntilTaken)
{
    int wakes = 0;
    struct Counter : QObject {
        int* count;
        // Counts only the feed's ready events and takes every event as handled.
        bool event(QEvent* e) override
        {
            if (e->type() == CSpyFeed::readyEventType())
                ++*count;
            return true;
        }
    } counter;
    counter.count = &wakes;
    CSpyFeed feed;
    feed.setReceiver(&counter);
    feed.text(QStringLiteral("a"));
    feed.text(QStringLiteral("b"));
    feed.progress(K::UploadBytes, 1024);
    deliverPosted();
    // Three writes before delivery give a single wake.
    EXPECT_EQ(wakes, 1);
    feed.take();
    // Once the feed is taken, the next write wakes the receiver again.
    feed.text(QStringLiteral("c"));
    deliverPosted();
    EXPECT_EQ(wakes, 2);
    feed.setReceiver(nullptr);
}

} // namespace
