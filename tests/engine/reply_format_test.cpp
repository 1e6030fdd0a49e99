/*
 * Checks how reply text is built. multiLineReply puts the code on each line, with '-' after it on
 * all but the last. withPendingMessages turns the last line of a finished reply into a
 * continuation and adds the pending lines under the same code. cDateString gives the 24-character
 * date.
 */
#include "reply_format.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;

namespace {

TEST(ReplyFormat, MultiLineReplies)
{
    const struct {
        const char* text;
        const char* reply;
    } cases[] = {
        {"Hello", "230 Hello\r\n"},
        {"Welcome\r\nBe nice", "230-Welcome\r\n230 Be nice\r\n"},
        {"Hello\r\nUser 'joe' logged in\r\n", "230-Hello\r\n230 User 'joe' logged in\r\n"},
        {"", "230 \r\n"},
    };
    // A trailing CRLF in the text adds no empty line, but an empty text still yields one line,
    // "230 ".
    for (const auto& c : cases)
        EXPECT_EQ(multiLineReply(230, c.text).toStdString(), c.reply) << c.text;
}

TEST(ReplyFormat, PendingMessagesFollowTheLastLine)
{
    EXPECT_EQ(withPendingMessages("200 NOOP command successful.\r\n", "Hello\r\n").toStdString(),
              "200-NOOP command successful.\r\n200 Hello\r\n");
    EXPECT_EQ(withPendingMessages("250-Read me\r\n250 CWD command successful.\r\n", "a\r\nb\r\n")
                  .toStdString(),
              "250-Read me\r\n250-CWD command successful.\r\n250-a\r\n250 b\r\n");
    // With nothing pending, the reply comes back unchanged.
    EXPECT_EQ(withPendingMessages("200 x\r\n", "").toStdString(), "200 x\r\n");
}

TEST(ReplyFormat, CDateHasTwentyFourCharacters)
{
    const QDateTime t(QDate(1997, 1, 6), QTime(14, 5, 9));
    EXPECT_EQ(cDateString(t).toStdString(), "Mon Jan 06 14:05:09 1997");
}

} // namespace
