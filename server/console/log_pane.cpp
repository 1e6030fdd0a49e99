/*
 * Mirrors a text log in a read-only pane: each appended piece goes at the document's end, a
 * replaced log is shown whole, and every change scrolls to the last line; carriage returns are
 * dropped on the way in.
 */
#include "log_pane.h"

#include "text_log.h"

#include <QScrollBar>
#include <QTextCursor>

namespace wharfside::console {

namespace {
// The log keeps the protocol's CR LF line ends; the pane shows lines.
QString lines(QString text)
{
    return text.remove(u'\r');
}
} // namespace

CLogPane::CLogPane(monitor::CTextLog& log, QWidget* parent) : QPlainTextEdit(parent), m_log(log)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(false);
    // Appends carry only the new text; a replacement is re-read whole from the log.
    connect(&log, &monitor::CTextLog::appended, this, &CLogPane::showAppended);
    connect(&log, &monitor::CTextLog::replaced, this, &CLogPane::showWhole);
    showWhole();
}

void CLogPane::showAppended(const QString& added)
{
    // Its own cursor inserts at the document's end, wherever the view's cursor stands.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines(added));
    scrollToEnd();
}

void CLogPane::showWhole()
{
    setPlainText(lines(m_log.text()));
    scrollToEnd();
}

void CLogPane::scrollToEnd()
{
    moveCursor(QTextCursor::End);
    // The scroll bar is also pushed to its maximum so the bottom stays in view.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace wharfside::console
