// Request lines of the admin channel: which are taken, and which close the connection.
#include "admin_channel_request.h"

#include "admin_channel_protocol.h"

#include <gtest/gtest.h>

namespace ch = wharfside::monitor::channel;
using Op = ch::Request::Op;

// The expected Request fields are, in order, the op, the op as written, the ids, the text and the
// single id. The parsed request is compared with them by value.
TEST(AdminChannelRequest, TakesWellFormedRequests)
{
    struct Case {
        const char* line;
        ch::Request expected;
    };
    // A whole-valued number such as 7.0 is taken as an id. Letter case matters for ops, so "WHO"
    // is Unknown but keeps its text.
    const Case cases[] = {
        {R"({"op":"who"})", {Op::Who, "who", {}, {}, 0}},
        {R"({"op":"kick","ids":[0,65535]})", {Op::Kick, "kick", {0, 65535}, {}, 0}},
        {R"({"op":"msg","ids":[],"text":"hi"})", {Op::Msg, "msg", {}, "hi", 0}},
        {R"({"op":"broadcast","text":""})", {Op::Broadcast, "broadcast", {}, "", 0}},
        {R"({"op":"spy","id":7.0})", {Op::Spy, "spy", {}, {}, 7}},
        // Unknown ops are answered, not faults; extra members are ignored.
        {R"({"op":"dance","ids":"x"})", {Op::Unknown, "dance", {}, {}, 0}},
        {R"({"op":"WHO"})", {Op::Unknown, "WHO", {}, {}, 0}},
    };
    for (const Case& c : cases) {
        const ch::ParsedRequest parsed = ch::parseRequest(c.line);
        ASSERT_TRUE(parsed.request) << c.line << ": " << parsed.fault.toStdString();
        EXPECT_EQ(*parsed.request, c.expected) << c.line;
        // Encoding each accepted request and parsing it again gives the same request, unknown ops
        // included.
        EXPECT_EQ(ch::parseRequest(ch::encode(ch::toJson(*parsed.request))).request, parsed.request)
            << c.line;
    }
}

TEST(AdminChannelRequest, RefusesMalformedRequests)
{
    // Refused lines include ones that are not an object, a missing or non-string op, missing ids
    // or text where the op needs them, and ids that are strings, fractional, negative or above
    // 65535. A spy id given as a string, or one too large, is also refused.
    const char* const lines[] = {
        "garbage",
        "[]",
        R"({"op":1})",
        R"({"ids":[1]})",
        R"({"op":"kick"})",
        R"({"op":"kick","ids":[1,"2"]})",
        R"({"op":"kick","ids":[65536]})",
        R"({"op":"kick","ids":[-1]})",
        R"({"op":"kick","ids":[1.5]})",
        R"({"op":"msg","ids":[1]})",
        R"({"op":"msg","text":"x"})",
        R"({"op":"broadcast","text":5})",
        R"({"op":"spy","id":"3"})",
        R"({"op":"spy","id":1e300})",
    };
    for (const char* line : lines) {
        const ch::ParsedRequest parsed = ch::parseRequest(line);
        EXPECT_FALSE(parsed.request) << line;
        // Every refusal carries a non-empty fault text.
        EXPECT_FALSE(parsed.fault.isEmpty()) << line;
    }
}
