// The session driven through its command table with a context that has no database
// and no socket: what a client would read, byte for byte.
#include "activity_log.h"
#include "clock.h"
#include "control_socket.h"
#include "temporary_settings.h"

#include <gtest/gtest.h>

using namespace wharfside;
using namespace wharfside::engine;

namespace {

class SessionDispatch : public ::testing::Test {
protected:
    // The constructor drains the greeting, so each exchange returns only the answers to its own
    // lines.
    SessionDispatch() { session.takeQueuedOutput(); } // the greeting

    // Sends lines as a client would and returns everything the session answered.
    std::string exchange(const QByteArray& lines)
    {
        // One call may carry several CRLF-terminated lines; each is answered in turn.
        session.receive(lines);
        // Taking the output also clears it, so a later exchange sees only new replies.
        return session.takeQueuedOutput().toStdString();
    }

    // Members are built in declaration order: context uses the settings store and activityLog, and
    // session uses context, so this order must be kept.
    wharfside::testing::CTemporarySettings settings;
    data::CActivityLog activityLog{nullptr};
    CServerContext context{settings.store(), nullptr, activityLog, {}, {}};
    CControlSocket session{context, ConnectionInfo{0, "127.0.0.1", 40000, {}, "127.0.0.1", 1}};
};

TEST_F(SessionDispatch, GreetingGoesOutEvenWithoutADatabase)
{
    // A default ConnectionInfo leaves the name after "ready on" empty, hence the " ready on ."
    // ending.
    CControlSocket fresh(context, ConnectionInfo{});
    const QByteArray greeting = fresh.takeQueuedOutput();
    EXPECT_TRUE(greeting.startsWith("220 Wharfside Version 2.00,  ")) << greeting.constData();
    EXPECT_TRUE(greeting.endsWith(" ready on .\r\n"));
}

TEST_F(SessionDispatch, TableDecidesLoginNeedsAndUnknownWords)
{
    // Words are matched case-insensitively. Login-only commands answer 530 whatever their
    // argument. SITE words unknown to the table answer 500 before any login check, while SITE IDLE
    // answers before login. REST without an argument gives 502, and with one gives 350. The last
    // case sends two lines in one read: USER is answered with 331, and PASS, which needs the
    // database, is abandoned with 451.
    const std::pair<const char*, const char*> cases[] = {
        {"NOOP\r\n", "200 NOOP command successful.\r\n"},
        {"noop\r\n", "200 NOOP command successful.\r\n"},
        {"LIST\r\n", "530 Not Logged in.\r\n"},
        {"CWD /\r\n", "530 Not Logged in.\r\n"},
        {"REST\r\n", "502 REST not implemented.\r\n"},
        {"REST 100\r\n", "350 Ready to resume file transfer at byte offset 100\r\n"},
        {"NOOPS\r\n", "500 'NOOPS': Unknown command\r\n"},
        {"PASS x\r\n", "503 Bad sequence.  Do 'USER' first.\r\n"},
        {"SITE WHO\r\n", "530 Not Logged in.\r\n"},
        {"SITE BOGUS\r\n", "500 Unknown command: 'SITE BOGUS'\r\n"},
        {"SITE IDLE\r\n", "200 Current idle time limit is 600 seconds.  Maximum 7200.\r\n"},
        {"TYPE I\r\n", "200 TYPE set to 'I'.\r\n"},
        // Database work without a database: the command is abandoned with 451.
        {"USER alice\r\nPASS secret\r\n",
         "331 Password required for alice.\r\n"
         "451 Requested action aborted: local error in processing.\r\n"},
    };
    for (const auto& [lines, expected] : cases) {
        // Names the input line in any failure message from this iteration.
        SCOPED_TRACE(lines);
        EXPECT_EQ(exchange(lines), expected);
    }
}

TEST_F(SessionDispatch, FeatAnswersBeforeLoginAndOptsAcceptsUtf8OnOnly)
{
    // FEAT and OPTS answer before login. OPTS UTF8 is accepted only with ON, in any case. OPTS
    // with no argument and FEAT with one both count as unknown commands. SIZE, MDTM, EPSV and EPRT
    // need a login.
    const std::pair<const char*, const char*> cases[] = {
        {"FEAT\r\n", "211-Extensions supported:\r\n"
                     " EPRT\r\n EPSV\r\n SIZE\r\n MDTM\r\n REST STREAM\r\n UTF8\r\n TVFS\r\n"
                     " MLST type*;size*;modify*;perm*;unique*;\r\n"
                     "211 End\r\n"},
        {"OPTS UTF8 ON\r\n", "200 UTF8 set to on\r\n"},
        {"opts utf8 on\r\n", "200 UTF8 set to on\r\n"},
        {"OPTS UTF8 OFF\r\n", "501 Option not understood.\r\n"},
        {"OPTS UTF8\r\n", "501 Option not understood.\r\n"},
        {"OPTS MLST type;size;\r\n", "200 MLST OPTS type;size;\r\n"},
        {"OPTS MLSTX\r\n", "501 Option not understood.\r\n"},
        {"OPTS\r\n", "500 'OPTS': Unknown command\r\n"},
        {"FEAT x\r\n", "500 'FEAT x': Unknown command\r\n"},
        {"SIZE a.txt\r\n", "530 Not Logged in.\r\n"},
        {"MDTM a.txt\r\n", "530 Not Logged in.\r\n"},
        {"EPSV\r\n", "530 Not Logged in.\r\n"},
        {"EPRT |1|127.0.0.1|4000|\r\n", "530 Not Logged in.\r\n"},
    };
    for (const auto& [lines, expected] : cases) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(exchange(lines), expected);
    }
}

TEST_F(SessionDispatch, HelpListsTheCommandTableWithUnimplementedMarked)
{
    // Command words are listed eight per line in padded columns, with '*' after each unimplemented
    // one. The 57 words leave XRMD alone on the last line.
    EXPECT_EQ(exchange("HELP\r\n"),
              "214-The following commands are recognized (* unimplemented).\r\n"
              "   ABOR    ACCT*   ALLO    APPE    AUTH    CCC     CDUP    CWD  \r\n"
              "   DELE    EPRT    EPSV    FEAT    HELP    LIST    MAIL*   MDTM \r\n"
              "   MKD     MLFL*   MLSD    MLST    MODE    MRCP*   MRSQ*   MSAM*\r\n"
              "   MSND*   MSOM*   NLST    NOOP    OPTS    PASS    PASV    PBSZ \r\n"
              "   PORT    PROT    PWD     QUIT    REIN*   REST*   RETR    RMD  \r\n"
              "   RNFR    RNTO    SIZE    SITE    STAT    STOU*   SMNT*   STOR \r\n"
              "   STRU    SYST    TYPE    USER    XCUP    XCWD    XMKD    XPWD \r\n"
              "   XRMD \r\n"
              "214 Direct bug reports and comments to ftpadmin@localhost.\r\n");
}

TEST_F(SessionDispatch, PendingMessagesFollowTheWholeReplyUnderItsCode)
{
    // Pending messages join the next reply as its last lines, under its code, and are then
    // cleared, so the second NOOP gets none.
    session.appendPendingMessage("first");
    session.appendPendingMessage("second");
    EXPECT_EQ(exchange("NOOP\r\n"), "200-NOOP command successful.\r\n"
                                    "200-first\r\n"
                                    "200 second\r\n");
    EXPECT_EQ(exchange("NOOP\r\n"), "200 NOOP command successful.\r\n"); // delivered once

    session.appendPendingMessage("hello");
    // In STAT's reply, the pending message comes after "End of status" and takes the final "211 "
    // line. The test checks the prefix with rfind at 0 and compares only the fixed tail.
    const std::string stat = exchange("STAT\r\n");
    EXPECT_EQ(stat.rfind("211-Server Status:\r\n   (Wharfside Version 2.00, ", 0), 0u) << stat;
    const std::string tail =
        "   USER: Waiting for login\r\n"
        "   TYPE: ASCII, FORM: Non-Print;    STRUcture: File;    MODE: Stream\r\n"
        "   No data connection.\r\n"
        "211-End of status.\r\n"
        "211 hello\r\n";
    EXPECT_EQ(stat.substr(stat.size() - tail.size()), tail);
}

TEST_F(SessionDispatch, IdleLimitCountsFromTheLastCommandOnTheClock)
{
    data::CManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    // While the override is in scope, the session's idle check reads this manual clock instead of
    // real time.
    data::CClockOverride override(clock);
    exchange("NOOP\r\n");
    // Exactly 600 seconds after the last command is still within the limit; one more second
    // triggers the 421 close.
    clock.advanceSeconds(600);
    session.idleCheck();
    EXPECT_EQ(session.takeQueuedOutput(), QByteArray());
    clock.advanceSeconds(1);
    session.idleCheck();
    EXPECT_EQ(session.takeQueuedOutput(), "421 Timeout (600 seconds): closing connection.\r\n");
}

TEST_F(SessionDispatch, OverlongLineIsRefusedAndTheNextLineServed)
{
    // The 300-byte line is over the reader's limit and is answered with 500. The NOOP in the same
    // read is still served.
    EXPECT_EQ(exchange(QByteArray(300, 'x') + "\r\nNOOP\r\n"),
              "500 Buffer overflow\r\n200 NOOP command successful.\r\n");
}

} // namespace
