/*
 * Shows a single line of plain text, cut in the middle with an ellipsis to fit its width, with the
 * full text as its tooltip.
 */
#include "elided_label.h"

#include <QResizeEvent>

namespace wharfside::console {

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void CElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize CElidedLabel::minimumSizeHint() const
{
    // A zero minimum width lets layouts shrink the label freely. The text is re-elided on every
    // resize.
    return {0, QLabel::minimumSizeHint().height()};
}

void CElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, contentsRect().width()));
}

} // namespace wharfside::console
