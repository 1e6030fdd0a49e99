/*
 * Checks the parsers behind data transfer commands. parsePortArgument turns six comma-separated
 * numbers into an address and port. parseRestartOffset reads a number the way atoi does, clamped
 * at INT64_MAX. withoutListOptions strips leading dash options from a LIST argument. storeFileName
 * takes the last path part, and isForbiddenStoreName rejects unusable names.
 */
#include "transfer_arguments.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;

TEST(TransferArguments, PortArgument)
{
    struct Case {
        const char* argument;
        const char* address; // nullptr: refused
        int port;
    };
    // The port is the fifth value times 256 plus the sixth, so 4,1 gives 1025, and a missing or
    // empty sixth value counts as 0. Any value above 255, any trailing text, a seventh field or a
    // port below 1024 is refused. For example, 3,255 gives 1023.
    const Case cases[] = {
        {"10,0,0,5,4,1", "10.0.0.5", 1025},
        {"10,0,0,5,4", "10.0.0.5", 1024}, // the sixth value is missing: 0
        {"10,0,0,5,4,", "10.0.0.5", 1024},
        {"10,0,0,5,4,1x", nullptr, 0}, // text after the sixth field
        {"266,0,0,5,4,1", nullptr, 0}, // each number 0 to 255
        {"10,0,0,5,256,1", nullptr, 0},
        {"10,0,0,5,3,255", nullptr, 0}, // port 1023: a system port
        {"10,0,0,5,4,1,9", nullptr, 0},
        {"10.0.0.5.4.1", nullptr, 0},
        {"", nullptr, 0}, // port 0
        {" 10,0,0,5,4,1", nullptr, 0},
        {"10,1,2,3,255,255", "10.1.2.3", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto target = parsePortArgument(QString::fromLatin1(c.argument));
        // ASSERT_EQ ends the whole test on a mismatch, so later cases are not run after one.
        ASSERT_EQ(target.has_value(), c.address != nullptr);
        if (target) {
            EXPECT_EQ(target->address.toStdString(), c.address);
            EXPECT_EQ(target->port, c.port);
        }
    }
}

TEST(TransferArguments, RestartOffsetReadsLikeAtoi)
{
    // Leading whitespace and a single sign are accepted, and reading stops at the first non-digit.
    // No digits give 0, as does "- 3", where a blank follows the sign. Values past the 32-bit
    // range are kept, and overflow is clamped to INT64_MAX.
    const std::pair<const char*, qint64> cases[] = {
        {"1000", 1000},
        {"  42", 42},
        {"\t+7", 7},
        {"-5", -5},
        {"12ab", 12},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"5000000000", 5000000000},
        {"99999999999999999999999", INT64_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseRestartOffset(QString::fromLatin1(text)), value) << text;
}

TEST(TransferArguments, ListOptionsAreLeadingDashWords)
{
    // A list option is a word of a dash followed only by letters. The rest starts at the first
    // other word and keeps its inner and trailing blanks. An argument that is empty, or that does
    // not start with an option word, yields no value.
    const std::pair<const char*, const char*> cases[] = {
        {"-a", ""},
        {"-la", ""},
        {"-l -a", ""},
        {"-la pub", "pub"},
        {"-l  -a  /pub/x y", "/pub/x y"},
        // Blanks at the end belong to the name, as everywhere else.
        {"-la  with blanks ", "with blanks "},
        {" -l x  ", "x  "},
        {"pub -l", nullptr},
        {"-", nullptr},
        {"-1", nullptr},
        {"-l1 pub", nullptr},
        {"--all", nullptr},
        {"", nullptr},
    };
    for (const auto& [argument, rest] : cases) {
        SCOPED_TRACE(argument);
        const auto result = withoutListOptions(QString::fromLatin1(argument));
        ASSERT_EQ(result.has_value(), rest != nullptr);
        if (result) {
            EXPECT_EQ(result->toStdString(), rest);
        }
    }
}

TEST(TransferArguments, StoreNames)
{
    // Only the part after the last '/' is kept, so a trailing slash leaves an empty name.
    EXPECT_EQ(storeFileName("sub/dir/new.txt").toStdString(), "new.txt");
    EXPECT_EQ(storeFileName("new.txt").toStdString(), "new.txt");
    EXPECT_EQ(storeFileName("sub/").toStdString(), "");
    // Refused: empty, "." and "..", path separators, the colon, wildcard, quote, angle and pipe
    // characters, and control bytes such as tab, newline, 0x1f and 0x7f.
    for (const char* bad :
         {"", ".", "..", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a/b",
          "a\x01"
          "b",
          "\tx", "x\x1f", "a\x7f", "line\nbreak"})
        EXPECT_TRUE(isForbiddenStoreName(QString::fromLatin1(bad))) << bad;
    // Dots, blanks and a leading dash are allowed as long as the whole name is not "." or "..".
    for (const char* good : {"a", "...", ".hidden", "a b", "x..y", "-la", " lead", "trail ", "~"})
        EXPECT_FALSE(isForbiddenStoreName(QString::fromLatin1(good))) << good;
}
