#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace wharfside::data {

// How the data layer talks to whoever runs an operation: message boxes in the console,
// a terminal on the command line, a script in the tests. Operations that must ask
// before they change anything take one of these; none of them knows which it is.
class IPrompter {
public:
    enum class Answer { Ok, Cancel, Yes, No };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

    // One question. Everything but the text is optional.
    struct Question {
        QString title;
        QString text;
        QString detail; // a second paragraph under the text
        Buttons buttons = Buttons::OkCancel;
        Answer preselected = Answer::Ok;
        // A check box whose final state comes back with the answer.
        QString checkBox;
        bool checkedAtStart = false;
        // A table shown with the question (e.g. the entries an operation would touch).
        QStringList columns;
        std::vector<QStringList> rows;
    };
    struct Reply {
        Answer answer = Answer::Cancel;
        bool checked = false; // the check box's state; false when there is none
    };

    virtual ~IPrompter() = default;

    // A message with an OK button only.
    virtual void showMessage(const QString& text, const QString& title = {}) = 0;
    virtual Reply ask(const Question& question) = 0;

    bool askOkCancel(const QString& text, const QString& title = {})
    {
        return ask(question(text, title, Buttons::OkCancel, Answer::Ok)).answer == Answer::Ok;
    }
    bool askYesNo(const QString& text, const QString& title = {})
    {
        return ask(question(text, title, Buttons::YesNo, Answer::Yes)).answer == Answer::Yes;
    }
    Answer askYesNoCancel(const QString& text, Answer preselected, const QString& title = {})
    {
        return ask(question(text, title, Buttons::YesNoCancel, preselected)).answer;
    }

private:
    static Question question(const QString& text, const QString& title, Buttons buttons,
                             Answer preselected)
    {
        Question q;
        q.title = title;
        q.text = text;
        q.buttons = buttons;
        q.preselected = preselected;
        return q;
    }
};

} // namespace wharfside::data
