/*
 * A dialog that asks for one line of text to broadcast, capped at
 * CSessionOperations::kMaxMessageLength characters. Its text is read with text() after exec()
 * returns Accepted.
 */
#include "message_dialog.h"

#include "session_operations.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wharfside::console {

CMessageDialog::CMessageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("messageDialog"));
    setWindowTitle(QStringLiteral("Send system message"));
    auto* label = new QLabel(QStringLiteral("&Message to send"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setMaxLength(static_cast<int>(monitor::CSessionOperations::kMaxMessageLength));
    // Room for a good part of the longest message without scrolling.
    m_text->setMinimumWidth(m_text->fontMetrics().averageCharWidth() * 50);
    // The buddy lets the label's Alt+M shortcut move focus to the text field.
    label->setBuddy(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    // The dialog keeps its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CMessageDialog::text() const
{
    return m_text->text();
}

} // namespace wharfside::console
