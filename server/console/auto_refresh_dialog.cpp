/*
 * Edits the auto-refresh settings, using a minutes spin box and a refresh options form filled from
 * the store when the dialog opens. Accept writes every field back and calls the reschedule
 * callback before closing, so the refresh timer can take up the new interval. Cancel writes
 * nothing.
 */
#include "auto_refresh_dialog.h"

#include "refresh_options_form.h"
#include "refresh_settings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wharfside::console {

using tools::AutoRefreshSettings;

CAutoRefreshDialog::CAutoRefreshDialog(settings::CSettingsStore& store,
                                       std::function<void()> reschedule, QWidget* parent)
    : QDialog(parent), m_store(store), m_reschedule(std::move(reschedule))
{
    setObjectName(QStringLiteral("autoRefreshDialog"));
    setWindowTitle(QStringLiteral("Auto-Refresh directories"));

    m_minutes = new QSpinBox(this);
    m_minutes->setObjectName(QStringLiteral("everyMinutes"));
    // Zero is the lowest value and is displayed as "Off" through the special value text.
    m_minutes->setRange(0, AutoRefreshSettings::kMostMinutes);
    m_minutes->setSpecialValueText(QStringLiteral("Off"));
    auto* label = new QLabel(QStringLiteral("How often:"), this);
    label->setBuddy(m_minutes);
    auto* often = new QHBoxLayout;
    often->addWidget(label);
    often->addWidget(m_minutes);
    often->addWidget(new QLabel(QStringLiteral("minutes"), this));
    often->addStretch(1);

    m_form = new CRefreshOptionsForm(false, this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("autoRefreshButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoRefreshDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(often);
    layout->addWidget(m_form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The stored values are loaded after the widgets exist, so they can be set in place.
    const AutoRefreshSettings stored = AutoRefreshSettings::read(m_store);
    m_minutes->setValue(stored.everyMinutes);
    m_form->setChoices(stored.options(), stored.ownership);
}

void CAutoRefreshDialog::accept()
{
    const tools::RefreshOptions chosen = m_form->options();
    // The settings are built fresh: any field not set here keeps the AutoRefreshSettings default
    // instead of the stored value.
    AutoRefreshSettings s;
    s.everyMinutes = m_minutes->value();
    s.addNew = chosen.addNew;
    s.purgeMissing = chosen.purgeMissing;
    s.ownership = m_form->ownership();
    s.includeHidden = chosen.includeHidden;
    s.includeSystem = chosen.includeSystem;
    s.bits = chosen.bits;
    s.write(m_store);
    // The callback may be empty; the settings are still written either way.
    if (m_reschedule)
        m_reschedule();
    QDialog::accept();
}

} // namespace wharfside::console
