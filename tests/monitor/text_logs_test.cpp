// The console's and the spy view's texts: order, the 10 000 / 5 000 trimming, Clear,
// and the transfer status a spy view shows.
#include "spy_log.h"
#include "text_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace wharfside;
using engine::SpyEvent;
using monitor::CConsoleLog;
using monitor::CSpyLog;

namespace {

TEST(ConsoleLog, KeepsMessagesInOrderAndDropsTheFirstHalfPastTheLimit)
{
    CConsoleLog log;
    QSignalSpy appended(&log, &CConsoleLog::appended);
    QSignalSpy replaced(&log, &CConsoleLog::replaced);
    QString expected;
    // 98-character messages: 102 of them pass 10 000 characters with their line ends.
    for (int i = 0; i < 102; ++i) {
        // "alice: " is 7 characters and the number is padded to 91 digits, so each message is 98
        // characters, or 100 with its line end.
        const QString message = QStringLiteral("alice: %1").arg(i, 91, 10, QLatin1Char('0'));
        log.addMessage(message);
        expected += message + QStringLiteral("\r\n");
    }
    ASSERT_GT(expected.size(), 10000);
    // After 100 messages the text is exactly 10 000; the 101st makes 10 100, the first 5 000 go
    // and 5 100 remain, and the 102nd makes 5 200, which is expected.mid(5000).
    EXPECT_EQ(log.text(), expected.mid(5000));
    EXPECT_EQ(appended.count(), 101);
    // The trim at the 101st message is reported as one replaced instead of an appended, so 102
    // messages give 101 appended.
    EXPECT_EQ(replaced.count(), 1);

    log.clear();
    EXPECT_TRUE(log.text().isEmpty());
    // Clear is also reported as a replacement.
    EXPECT_EQ(replaced.count(), 2);
}

TEST(ConsoleLog, ExactlyTenThousandCharactersStay)
{
    CConsoleLog log;
    // 9 998 characters plus the two-character line end reach exactly 10 000, which is kept.
    log.addMessage(QString(9998, u'x'));
    EXPECT_EQ(log.text().size(), 10000);
    // append adds no line end, so the text becomes 10 001, one over the limit; dropping 5 000
    // leaves 5 001, ending with the y.
    log.append(QStringLiteral("y"));
    EXPECT_EQ(log.text().size(), 5001);
    EXPECT_TRUE(log.text().endsWith(u'y'));
}

TEST(SpyLog, SplitsItsTitleIntoDomainAndUser)
{
    const CSpyLog log(QStringLiteral("Main:Unknown (ftp.example.org)"));
    // The title is split at its colon: the part before it is the domain, the rest the user.
    EXPECT_EQ(log.domainLine(), "Domain: Main");
    EXPECT_EQ(log.userLine(), "User: Unknown (ftp.example.org)");
}

TEST(SpyLog, FollowsTransfersAndFreezesWhenClosed)
{
    CSpyLog log(QStringLiteral("Default:alice (127.0.0.1)"));
    using K = SpyEvent::Kind;
    using Mode = CSpyLog::Mode;
    const auto status = [&] { return log.status(); };

    log.apply(SpyEvent{K::Text, QStringLiteral("RETR a.bin\r\n"), 0});
    log.apply(SpyEvent{K::DownloadStarted, QStringLiteral("a.bin"), 0});
    EXPECT_EQ(status(), (CSpyLog::TransferStatus{"a.bin", Mode::Download, 0}));
    log.apply(SpyEvent{K::DownloadPercent, {}, 100});
    EXPECT_EQ(status().value, 100);
    log.apply(SpyEvent{K::TransferEnded, {}, 0});
    // The end of a transfer keeps its name and last value and only turns the mode to Idle.
    EXPECT_EQ(status(), (CSpyLog::TransferStatus{"a.bin", Mode::Idle, 100}));

    // A new transfer blanks the old one's name and value.
    log.apply(SpyEvent{K::UploadStarted, QStringLiteral("b.txt"), 0});
    log.apply(SpyEvent{K::UploadBytes, {}, 2048});
    EXPECT_EQ(status(), (CSpyLog::TransferStatus{"b.txt", Mode::Upload, 2048}));

    log.apply(engine::CSpyFeed::Batch{
        {SpyEvent{K::Closed, {}, static_cast<qint64>(engine::SpyClose::SessionEnded)}}, 12});
    log.apply(SpyEvent{K::Text, QStringLiteral("late\r\n"), 0});
    EXPECT_TRUE(log.isClosed());
    EXPECT_EQ(log.closeReason(), engine::SpyClose::SessionEnded);
    EXPECT_EQ(log.droppedCharacters(), 12);
    // The late text after the close is not kept, and only Text events add to the text.
    EXPECT_EQ(log.text(), "RETR a.bin\r\n");
}

} // namespace
