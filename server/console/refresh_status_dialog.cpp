/*
 * Shows a modal window with the directory and item that a refresh is working on. A CProgressRelay
 * feeds it by calling showState on this dialog, and the dialog accepts itself as soon as a
 * delivered state has open set to false. Cancel runs the supplied cancel callback before
 * rejecting. Delivery stops in done and again in the destructor, so the labels never receive a
 * state after the window starts to close.
 */
#include "refresh_status_dialog.h"

#include "elided_label.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace wharfside::console {

CRefreshStatusDialog::CRefreshStatusDialog(std::shared_ptr<CProgressRelay> relay,
                                           std::function<void()> cancel, QWidget* parent)
    : QDialog(parent), m_relay(std::move(relay)), m_cancel(std::move(cancel))
{
    setObjectName(QStringLiteral("refreshStatusDialog"));
    setWindowTitle(QStringLiteral("Refresh Status"));
    auto* group = new QGroupBox(QStringLiteral("Current Item"), this);
    m_directory = new CElidedLabel(group);
    m_directory->setObjectName(QStringLiteral("currentDirectory"));
    m_item = new CElidedLabel(group);
    m_item->setObjectName(QStringLiteral("currentItem"));
    auto* lines = new QVBoxLayout(group);
    lines->addWidget(m_directory);
    lines->addWidget(m_item);
    // Wide enough for a good part of a long path; what does not fit is elided.
    group->setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("refreshStatusButtons"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelRefresh"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The dialog is the delivery context. Each state updates both labels and may close the window.
    m_relay->deliverTo(this, [this](const CProgressRelay::State& state) { showState(state); });
}

CRefreshStatusDialog::~CRefreshStatusDialog()
{
    // Delivery also stops here for the case where the dialog is destroyed without done having run.
    m_relay->stopDelivery();
}

void CRefreshStatusDialog::showState(const CProgressRelay::State& state)
{
    m_directory->setFullText(state.text.first);
    m_item->setFullText(state.text.second);
    // A closed state ends the modal loop with Accepted. That path goes through done, which stops
    // delivery.
    if (!state.open)
        accept();
}

void CRefreshStatusDialog::done(int result)
{
    // Whatever the worker notes from here on is for nobody: the window is going.
    m_relay->stopDelivery();
    QDialog::done(result);
}

void CRefreshStatusDialog::reject()
{
    // The callback may be empty, and then Cancel only closes the window.
    if (m_cancel)
        m_cancel();
    QDialog::reject();
}

} // namespace wharfside::console
