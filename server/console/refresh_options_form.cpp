/*
 * A form that edits a tools::RefreshOptions value and a NewEntryOwnership. It has switches (the
 * subdirectories one is optional), an Include group, an ownership choice, and a three by three
 * grid of permission boxes. setChoices loads values into the boxes, and options() and ownership()
 * read them back.
 */
#include "refresh_options_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wharfside::console {

namespace {

// Made without a parent; the layout it is added to reparents it to this form.
QCheckBox* checkBox(const char* text, const char* objectName)
{
    auto* box = new QCheckBox(QString::fromLatin1(text));
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

} // namespace

CRefreshOptionsForm::CRefreshOptionsForm(bool withSubdirectories, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("refreshOptions"));
    auto* switches = new QVBoxLayout;
    // Without the option, m_subdirectories stays null, setChoices skips it and options() reports
    // subdirectories as included.
    if (withSubdirectories) {
        m_subdirectories = checkBox("Include &Subdirectories", "includeSubdirectories");
        switches->addWidget(m_subdirectories);
    }
    m_purge = checkBox("&Purge Missing Files", "purgeMissing");
    m_addNew = checkBox("Add &New Files", "addNew");
    switches->addWidget(m_purge);
    switches->addWidget(m_addNew);

    auto* include = new QGroupBox(QStringLiteral("&Include"));
    m_system = checkBox("S&ystem Files", "includeSystem");
    m_hidden = checkBox("&Hidden Files", "includeHidden");
    auto* includeLayout = new QVBoxLayout(include);
    includeLayout->addWidget(m_system);
    includeLayout->addWidget(m_hidden);

    auto* ownership = new QGroupBox(QStringLiteral("New File &Ownership"));
    // Both buttons share the group box as parent, so checking one unchecks the other.
    m_systemOwner = new QRadioButton(QStringLiteral("System"));
    m_systemOwner->setObjectName(QStringLiteral("ownerSystem"));
    m_directoryOwner = new QRadioButton(QStringLiteral("Directory Owner"));
    m_directoryOwner->setObjectName(QStringLiteral("ownerDirectory"));
    auto* ownershipLayout = new QVBoxLayout(ownership);
    ownershipLayout->addWidget(m_systemOwner);
    ownershipLayout->addWidget(m_directoryOwner);

    auto* security = new QGroupBox(QStringLiteral("New File Security"));
    auto* grid = new QGridLayout(security);
    const char* const who[] = {"&User", "&Group", "O&ther"};
    const char* const whoName[] = {"user", "group", "other"};
    const char* const what[] = {"Read", "Write", "Execute"};
    // Rows are User, Group and Other, and columns 1 to 3 are Read, Write and Execute. Each box is
    // stored at row*3+column, so Group Write is at 1*3+1 = 4 and is named "groupWrite".
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(QString::fromLatin1(who[row]));
        grid->addWidget(label, row, 0);
        for (int column = 0; column < 3; ++column) {
            auto* bit = new QCheckBox(QString::fromLatin1(what[column]));
            bit->setObjectName(QString::fromLatin1(whoName[row]) +
                               QString::fromLatin1(what[column]));
            grid->addWidget(bit, row, column + 1);
            m_bits[static_cast<size_t>(row * 3 + column)] = bit;
        }
        // The row's label shortcut moves focus to that row's Read box.
        label->setBuddy(m_bits[static_cast<size_t>(row * 3)]);
    }
    // The empty fifth column takes the spare width and keeps the boxes packed to the left.
    grid->setColumnStretch(4, 1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(include, 1);
    groups->addWidget(ownership, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(switches);
    layout->addLayout(groups);
    layout->addWidget(security);

    // The form starts with default options and directory-owner ownership.
    setChoices(tools::RefreshOptions{}, tools::NewEntryOwnership::DirectoryOwner);
}

void CRefreshOptionsForm::setChoices(const tools::RefreshOptions& options,
                                     tools::NewEntryOwnership ownership)
{
    if (m_subdirectories)
        m_subdirectories->setChecked(options.includeSubdirectories);
    m_purge->setChecked(options.purgeMissing);
    m_addNew->setChecked(options.addNew);
    m_system->setChecked(options.includeSystem);
    m_hidden->setChecked(options.includeHidden);
    (ownership == tools::NewEntryOwnership::System ? m_systemOwner : m_directoryOwner)
        ->setChecked(true);
    // Permission bits are copied index for index in the row*3+column order used when the grid was
    // built.
    for (size_t i = 0; i < m_bits.size(); ++i)
        m_bits[i]->setChecked(options.bits[i]);
}

tools::RefreshOptions CRefreshOptionsForm::options() const
{
    tools::RefreshOptions options;
    // A form without the subdirectories box always reports them as included.
    options.includeSubdirectories = !m_subdirectories || m_subdirectories->isChecked();
    options.purgeMissing = m_purge->isChecked();
    options.addNew = m_addNew->isChecked();
    options.includeSystem = m_system->isChecked();
    options.includeHidden = m_hidden->isChecked();
    for (size_t i = 0; i < m_bits.size(); ++i)
        options.bits[i] = m_bits[i]->isChecked();
    return options;
}

tools::NewEntryOwnership CRefreshOptionsForm::ownership() const
{
    // Anything other than a checked System button reads as directory owner.
    return m_systemOwner->isChecked() ? tools::NewEntryOwnership::System
                                      : tools::NewEntryOwnership::DirectoryOwner;
}

} // namespace wharfside::console
