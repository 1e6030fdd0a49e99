#include "command_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wharfside::engine::CCommandReader;

namespace {

// Feeds the input in two pieces split at every offset, and whole; every way must give
// the same events.
std::vector<std::string> events(const std::string& input)
{
    std::vector<std::string> reference;
    for (size_t split = 0; split <= input.size(); ++split) {
        std::vector<std::string> got;
        CCommandReader reader({[&](const QByteArray& line) { got.push_back(line.toStdString()); },
                               [&] { got.push_back("<overflow>"); }});
        reader.feed(input.data(), static_cast<qsizetype>(split));
        reader.feed(input.data() + split, static_cast<qsizetype>(input.size() - split));
        if (split == 0)
            reference = got;
        else
            EXPECT_EQ(got, reference) << "split at " << split;
    }
    return reference;
}

using Events = std::vector<std::string>;
const std::string IAC = "\xff";

TEST(CommandReader, AssemblesLinesAtCarriageReturns)
{
    EXPECT_EQ(events("USER x\r\nuser y\r\n"), (Events{"USER x", "user y"}));
    EXPECT_EQ(events("USER x\n"), Events{});             // a line feed alone does not end a line
    EXPECT_EQ(events("CWD\tpub\r\n"), Events{"CWDpub"}); // control characters vanish
    EXPECT_EQ(events("\r\n"), Events{""});
}

TEST(CommandReader, RemovesTelnetCommands)
{
    EXPECT_EQ(events(IAC + "\xf4" + IAC + "\xf2" + "ABOR\r\n"), Events{"ABOR"}); // IP, DM
    EXPECT_EQ(events(IAC + "\xfb\x01NOOP\r\n"), Events{"NOOP"});                 // WILL ECHO
    EXPECT_EQ(events(IAC + "\xfa" + "junk\r\n" + IAC + "\xf0" + "PWD\r\n"), Events{"PWD"});
    EXPECT_EQ(events("A" + IAC + IAC + "B\r\n"), Events{"AB"}); // an escaped 255 goes too
}

TEST(CommandReader, OverflowsPastTwoHundredFiftyFiveCharacters)
{
    const std::string max(255, 'a');
    EXPECT_EQ(events(max + "\r\n"), Events{max});
    EXPECT_EQ(events(max + "b\r\nNOOP\r\n"), (Events{"<overflow>", "NOOP"}));
}

TEST(CommandReader, KeepsUtf8Bytes)
{
    EXPECT_EQ(events("CWD caf\xc3\xa9\r\n"), Events{"CWD caf\xc3\xa9"});
}

} // namespace
