#include "limited_text_edit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace wharfside::console {

void refuseTextPast(QPlainTextEdit* edit, int maxChars)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        const qsizetype excess = edit->toPlainText().size() - maxChars;
        if (excess <= 0)
            return;
        // The cursor stands after what was just typed or pasted: that goes, not the
        // text that was there before.
        QTextCursor cursor = edit->textCursor();
        const int end = cursor.position();
        const int start = std::max(0, end - static_cast<int>(excess));
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Text set as a whole leaves the cursor at the start: its end goes.
        const qsizetype left = edit->toPlainText().size() - maxChars;
        if (left > 0) {
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(left));
            cursor.removeSelectedText();
        }
        edit->setTextCursor(cursor);
    });
}

} // namespace wharfside::console
