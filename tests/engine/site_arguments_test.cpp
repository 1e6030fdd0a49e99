/*
 * Checks how SITE arguments are read. match finds the first table word that prefixes the text and
 * takes the argument from the character after the word's blank. modeChange, nameAndPath,
 * idleSeconds, connectionId and userMessage each parse one command's argument.
 */
#include "site_arguments.h"

#include <gtest/gtest.h>

using namespace wharfside::engine::site;

TEST(SiteArguments, TableOrderDecidesAndTheArgumentFollowsTheWordAndItsBlank)
{
    struct Case {
        const char* text;
        Command command;
        const char* argument;
    };
    // Matching is by prefix in table order: "ANONYMOUS" hits ANON, and the argument starts one
    // character past the word, giving "YMOUS". "IDLEX" and "MSG" fail because their word needs a
    // following blank or the end.
    const Case cases[] = {
        {"IDLE", Command::IdleShow, ""},
        {"idle 60", Command::IdleSet, "60"},
        {"IDLEX", Command::Unknown, ""},
        {"ANON DENY", Command::AnonSet, "DENY"},
        {"ANON", Command::AnonShow, ""},
        {"ANONYMOUS", Command::AnonShow, "YMOUS"}, // "ANON" is a prefix match
        {"WHOAMI", Command::Who, "AMI"},
        {"Umsg 3 hi", Command::Umsg, "3 hi"},
        {"MSG", Command::Unknown, ""}, // needs its blank
        {"HELP", Command::Unknown, ""},
    };
    for (const Case& c : cases) {
        const Match m = match(QString::fromLatin1(c.text));
        EXPECT_EQ(m.command, c.command) << c.text;
        // Arguments are compared only when a command matched.
        if (m.command != Command::Unknown) {
            EXPECT_EQ(m.argument, QString::fromLatin1(c.argument)) << c.text;
        }
    }
    EXPECT_EQ(match(QStringLiteral("KICK 1")).right, 8);
    EXPECT_FALSE(match(QStringLiteral("ANON")).needsLogin);
}

TEST(SiteArguments, ModeIsThreeOctalDigitsThenOneSeparator)
{
    // The three octal digits fill nine bits in user, group, other order, with read, write, execute
    // in each. 640 gives rw-r-----. Exactly one character of any kind separates the mode from the
    // path, so "777x/a" gives "/a".
    const auto m = modeChange(QStringLiteral("640 pub/f"));
    ASSERT_TRUE(m);
    const std::array<bool, 9> rw_r_____{true, true, false, true, false, false, false, false, false};
    EXPECT_EQ(m->bits, rw_r_____);
    EXPECT_EQ(m->path, QStringLiteral("pub/f"));
    EXPECT_EQ(modeChange(QStringLiteral("777"))->path, QString());
    EXPECT_EQ(modeChange(QStringLiteral("777x/a"))->path, QStringLiteral("/a"));
    // Each case fails: too few digits, or a digit or letter that is not octal.
    for (const char* bad : {"64", "64 f", "758 f", "a40 f", ""})
        EXPECT_FALSE(modeChange(QString::fromLatin1(bad))) << bad;
}

TEST(SiteArguments, NameKeepsOnlyLowerCaseDigitsAndUnderscoreUpTo39)
{
    // Leading blanks are skipped. Capitals and '-' are dropped from the name, and the blanks after
    // it end the name. The path keeps its trailing blank.
    auto np = nameAndPath(QStringLiteral("  Staff-1_x   dir/file "));
    EXPECT_EQ(np.name, QStringLiteral("taff1_x"));
    EXPECT_EQ(np.path, QStringLiteral("dir/file "));
    // Collection stops after 39 kept characters; what follows belongs to the path.
    np = nameAndPath(QString(45, u'a') + QStringLiteral(" f"));
    EXPECT_EQ(np.name, QString(39, u'a'));
    EXPECT_EQ(np.path, QStringLiteral("aaaaaa f"));
}

TEST(SiteArguments, NumbersReadLikeAtoiWithoutOverflow)
{
    // idleSeconds wants a digit first, so a leading blank or minus is refused. A huge number gives
    // a value above 7200 instead of wrapping. connectionId skips blanks and takes a sign, and text
    // without digits reads as 0.
    EXPECT_EQ(idleSeconds(QStringLiteral("45s")), 45);
    EXPECT_FALSE(idleSeconds(QStringLiteral(" 45")));
    EXPECT_FALSE(idleSeconds(QStringLiteral("-45")));
    EXPECT_GT(*idleSeconds(QStringLiteral("99999999999999999999999999")), 7200);
    EXPECT_EQ(connectionId(QStringLiteral("  12abc")), 12);
    EXPECT_EQ(connectionId(QStringLiteral("-3")), -3); // never connection 3 or 0
    EXPECT_EQ(connectionId(QStringLiteral("x")), 0);
}

TEST(SiteArguments, UserMessageNeedsABlankAfterTheDigits)
{
    // One leading blank is allowed before the digits. Exactly one blank after the digits is
    // consumed, so the text keeps its second blank. "7 " gives an empty text.
    const auto m = userMessage(QStringLiteral(" 7  hello there"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->connectionId, 7);
    EXPECT_EQ(m->text, QStringLiteral(" hello there"));
    EXPECT_EQ(userMessage(QStringLiteral("7 "))->text, QString());
    for (const char* bad : {"7hello", "7", "-7 hi", "", "x hi"})
        EXPECT_FALSE(userMessage(QString::fromLatin1(bad))) << bad;
}
