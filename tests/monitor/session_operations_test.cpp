// Kill, Message and Broadcast over the connections of this process: the question
// first, the message rules, and which sessions each reaches.
#include "monitor_fixture.h"
#include "scripted_prompter.h"
#include "session_operations.h"

#include <gtest/gtest.h>

using namespace wharfside;
using namespace wharfside::engine;
using monitor::CLocalSessionControl;
using monitor::CSessionOperations;
using Answer = data::IPrompter::Answer;

namespace {

// Members are built in declaration order: control needs sessions.directory and operations needs
// control, so these three must stay in this order.
class Operations : public ::testing::Test {
protected:
    wharfside::testing::CFakeSessions sessions;
    CLocalSessionControl control{sessions.directory};
    CSessionOperations operations{control};
    wharfside::testing::CScriptedPrompter prompter;
};

TEST_F(Operations, KillAsksFirstAndEndsOnlyWhenConfirmed)
{
    const quint16 a = sessions.add(), b = sessions.add();
    // The first kill question is answered Cancel and the second Ok; a third question would fail
    // the test and be answered Cancel.
    prompter.then(Answer::Cancel).then(Answer::Ok);

    EXPECT_FALSE(operations.kill({a}, prompter).done);
    // Delivers whatever was posted, so an end-session event from the cancelled kill would have
    // reached a's recorder before the check.
    wharfside::testing::deliverPosted();
    EXPECT_TRUE(sessions.recorder(a).types.empty());

    // 999 was never added, so it lands in missing while a is reached; one question still covers
    // both ids.
    const CSessionOperations::Outcome outcome = operations.kill({a, 999}, prompter);
    wharfside::testing::deliverPosted();
    ASSERT_EQ(prompter.questions().size(), 2u);
    EXPECT_EQ(prompter.questions()[1].text, "Really disconnect user(s)?");
    EXPECT_EQ(prompter.questions()[1].buttons, data::IPrompter::Buttons::OkCancel);
    EXPECT_EQ(outcome.reached, std::vector<quint16>{a});
    EXPECT_EQ(outcome.missing, std::vector<quint16>{999});
    EXPECT_EQ(sessions.recorder(a).types, std::vector{SessionEventType::EndSession});
    // b was not named in either kill, so it receives nothing.
    EXPECT_TRUE(sessions.recorder(b).types.empty());
}

TEST_F(Operations, MessagesGoWithoutSenderAndWithinTheirLimit)
{
    const quint16 a = sessions.add(), b = sessions.add();
    // 100 characters are accepted, and 101 are refused at 56, so the limit is 100 inclusive.
    const QString longest(100, u'm');
    EXPECT_EQ(operations.message({b}, longest).reached, std::vector<quint16>{b});
    EXPECT_EQ(operations.broadcast(QStringLiteral("Going down at noon")).reached.size(), 2u);
    wharfside::testing::deliverPosted();
    // The texts arrive exactly as given, with no sender added, and in the order they were sent.
    EXPECT_EQ(sessions.recorder(b).texts, (std::vector<QString>{longest, "Going down at noon"}));
    EXPECT_EQ(sessions.recorder(a).texts, (std::vector<QString>{"Going down at noon"}));

    // Both too long a text and a text with a line break are refused.
    for (const QString& refused : {QString(101, u'm'), QStringLiteral("two\r\nlines")}) {
        const CSessionOperations::Outcome outcome = operations.message({a}, refused);
        EXPECT_FALSE(outcome.done);
        EXPECT_FALSE(outcome.problem.isEmpty());
    }
    wharfside::testing::deliverPosted();
    // a holds only the broadcast, so the refused messages posted nothing.
    EXPECT_EQ(sessions.recorder(a).texts.size(), 1u);
}

TEST_F(Operations, BroadcastWithNoConnectionsDoesNothing)
{
    // With no sessions the broadcast still reports done, with nobody reached.
    const CSessionOperations::Outcome outcome = operations.broadcast(QStringLiteral("anyone?"));
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.reached.empty());
}

} // namespace
