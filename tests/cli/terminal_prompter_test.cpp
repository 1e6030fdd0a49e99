// The command line's answers to questions: typed on a terminal, given by --yes, or
// refused without either; and the permission changes it reads.
#include "security_bits.h"
#include "terminal.h"
#include "terminal_prompter.h"

#include <gtest/gtest.h>

#include <deque>

using namespace wharfside;
using Answer = data::IPrompter::Answer;
using Buttons = data::IPrompter::Buttons;

namespace {

// Answers each ask() with the next queued line and counts the call, so a case can check both the
// answer it got and how often the prompter asked; an empty queue returns nullopt, which the
// prompter takes as the end of input.
class CScriptedTerminal : public cli::ITerminal {
public:
    // What interactive() reports; when it is false the prompter must not ask at all, so the cases
    // without a terminal expect asked to stay 0.
    bool isInteractive = true;
    std::deque<QString> lines; // typed in order; none left is the end of input
    // Counts every call, including one that found no line left: "end of input is no" expects 1
    // with nothing typed.
    int asked = 0;

    bool interactive() const override { return isInteractive; }
    std::optional<QString> ask(const QString&, bool) override
    {
        ++asked;
        if (lines.empty())
            return std::nullopt;
        QString line = lines.front();
        lines.pop_front();
        return line;
    }
    std::optional<QString> readStandardInput() override { return std::nullopt; }
};

TEST(TerminalPrompter, AnswersFromTheTerminalYesOrNobody)
{
    // One row per case: the buttons offered, the preselected answer, whether a terminal is there,
    // whether --yes was given, the lines typed in order, the answer expected and how many times
    // the terminal should be asked.
    const struct {
        const char* what;
        Buttons buttons;
        Answer preselected;
        bool interactive;
        bool assumeYes;
        std::deque<QString> typed;
        Answer expected;
        int asked;
    } cases[] = {
        {"Enter takes the preselected No",
         Buttons::YesNo,
         Answer::No,
         true,
         false,
         {""},
         Answer::No,
         1},
        {"Enter takes the preselected OK",
         Buttons::OkCancel,
         Answer::Ok,
         true,
         false,
         {""},
         Answer::Ok,
         1},
        {"y is yes", Buttons::YesNo, Answer::No, true, false, {" Y "}, Answer::Yes, 1},
        {"yes to OK/Cancel is OK",
         Buttons::OkCancel,
         Answer::Ok,
         true,
         false,
         {"yes"},
         Answer::Ok,
         1},
        {"no to OK/Cancel is Cancel",
         Buttons::OkCancel,
         Answer::Ok,
         true,
         false,
         {"n"},
         Answer::Cancel,
         1},
        {"other words ask again",
         Buttons::YesNo,
         Answer::No,
         true,
         false,
         {"maybe", "y"},
         Answer::Yes,
         2},
        {"cancel of three",
         Buttons::YesNoCancel,
         Answer::Yes,
         true,
         false,
         {"c"},
         Answer::Cancel,
         1},
        {"end of input is no", Buttons::YesNo, Answer::Yes, true, false, {}, Answer::No, 1},
        {"--yes answers without asking",
         Buttons::YesNo,
         Answer::No,
         true,
         true,
         {},
         Answer::Yes,
         0},
        {"--yes to OK/Cancel", Buttons::OkCancel, Answer::Ok, false, true, {}, Answer::Ok, 0},
        {"no terminal refuses", Buttons::YesNo, Answer::Yes, false, false, {}, Answer::No, 0},
        {"no terminal cancels", Buttons::OkCancel, Answer::Ok, false, false, {}, Answer::Cancel, 0},
    };
    // Each case gets a fresh terminal and prompter, so neither the ask count nor the unanswered
    // state carries over from the case before.
    for (const auto& c : cases) {
        CScriptedTerminal terminal;
        terminal.isInteractive = c.interactive;
        terminal.lines = c.typed;
        QString shown;
        // Captures everything the prompter writes; the question text must lead it even when nobody
        // is asked.
        QTextStream err(&shown);
        cli::CTerminalPrompter prompter(terminal, err);
        prompter.setAssumeYes(c.assumeYes);
        data::IPrompter::Question q;
        q.text = "Really?";
        q.buttons = c.buttons;
        q.preselected = c.preselected;
        EXPECT_EQ(prompter.ask(q).answer, c.expected) << c.what;
        EXPECT_EQ(terminal.asked, c.asked) << c.what;
        EXPECT_TRUE(shown.startsWith("Really?\n")) << c.what;
        // unanswered() is true exactly when there is neither a terminal nor --yes: "no terminal
        // refuses" gives No and is unanswered, while "--yes to OK/Cancel" has no terminal either
        // but counts as answered.
        EXPECT_EQ(prompter.unanswered(), !c.interactive && !c.assumeYes) << c.what;
        if (prompter.unanswered()) {
            // Only then must the output also carry the prompter's notice that an answer is needed.
            EXPECT_TRUE(shown.contains(cli::CTerminalPrompter::needsAnswer())) << c.what;
        }
    }
}

TEST(TerminalPrompter, TheCheckBoxTakesTheCommandsOptionAndTablesAreShown)
{
    CScriptedTerminal terminal;
    QString shown;
    QTextStream err(&shown);
    cli::CTerminalPrompter prompter(terminal, err);
    // With --yes the questions below are answered without touching the terminal, so the lines
    // queue can stay empty.
    prompter.setAssumeYes(true);
    data::IPrompter::Question q;
    q.title = "Directories in Use";
    q.text = "Delete the links?";
    q.checkBox = "&Delete physical files";
    q.rows = {{"into-b", "linker"}};
    // The ticked state comes from the command's option set by setCheckBox, not from the question:
    // false before the call and true after, as long as the question offers a box.
    EXPECT_FALSE(prompter.ask(q).checked);
    prompter.setCheckBox(true);
    EXPECT_TRUE(prompter.ask(q).checked);
    q.checkBox.clear();
    EXPECT_FALSE(prompter.ask(q).checked); // no box, nothing ticked
    // Title and text share one line joined by ": ", then each row is indented four spaces with two
    // spaces between cells; only the start of the output is checked, which is what the first ask
    // wrote.
    EXPECT_TRUE(shown.startsWith("Directories in Use: Delete the links?\n    into-b  linker\n"));
}

TEST(SecuritySpec, NineLettersSetAllClausesChangeSome)
{
    using B = admin::BitChoice;
    // Short names for the three choices; each expected array below lists user read, write,
    // execute, then group, then other.
    const B K = B::Keep, N = B::On, F = B::Off;
    const struct {
        const char* pattern;
        // nullopt marks a pattern the parser must reject.
        std::optional<admin::BitChoices> expected;
    } cases[] = {
        {"rwxr-x---", admin::BitChoices{N, N, N, N, F, N, F, F, F}},
        {"o+w", admin::BitChoices{K, K, K, K, K, K, K, N, K}},
        {"ug=rw,o-rwx", admin::BitChoices{N, N, F, N, N, F, F, F, F}},
        {"a-x", admin::BitChoices{K, K, F, K, K, F, K, K, F}},
        {"rwxr-x--", std::nullopt},
        {"o+q", std::nullopt},
        {"+w", std::nullopt},
        {"", std::nullopt},
    };
    // Nine letters set every bit, a dash turning it Off; a clause changes only its classes, "="
    // turning the listed bits On and the rest of the class Off, so "ug=rw" gives user and group
    // execute Off; "a" stands for all three classes; eight letters, an unknown letter, a clause
    // without a class and an empty pattern are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(cli::parseSecurityBits(c.pattern), c.expected) << c.pattern;
}

} // namespace
