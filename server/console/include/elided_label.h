#pragma once

#include <QLabel>

namespace wharfside::console {

// One line of text that keeps the width the layout gives it: text too long for it is
// shortened in the middle (a path keeps its start and its last names), and the whole
// text is the tool tip. A window whose text changes all the time keeps its size.
class CElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace wharfside::console
