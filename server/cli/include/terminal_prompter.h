#pragma once

#include "prompter.h"

#include <QTextStream>

namespace wharfside::cli {

class ITerminal;

// The prompter of the command line. Messages go to standard error. A question is
// asked on the terminal; with --yes it is answered yes (or OK) without asking; with
// neither it is refused, and the operation stops as if the operator had said no.
// A question's check box takes the value the command's own option gave it.
class CTerminalPrompter : public data::IPrompter {
public:
    CTerminalPrompter(ITerminal& terminal, QTextStream& err) : m_terminal(terminal), m_err(err) {}

    void setAssumeYes(bool yes) { m_assumeYes = yes; }
    // What each message and question starts with ("ftp: user alice: "), so that a
    // message read in a log or a script's output says who said it and about what.
    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    void setCheckBox(bool checked) { m_checkBox = checked; }
    // Whether a question went unanswered for want of a terminal.
    bool unanswered() const { return m_unanswered; }
    // Whether anything was shown: a message, or a question's text.
    bool spoke() const { return m_spoke; }

    void showMessage(const QString& text, const QString& title = {}) override;
    Reply ask(const Question& question) override;

    static QString needsAnswer()
    {
        return QStringLiteral("This needs an answer: run the command on a terminal, or add "
                              "--yes to answer yes.");
    }

private:
    void printQuestion(const Question& question);

    ITerminal& m_terminal;
    QTextStream& m_err;
    QString m_prefix;
    bool m_assumeYes = false;
    bool m_checkBox = false;
    bool m_unanswered = false;
    bool m_spoke = false;
};

} // namespace wharfside::cli
