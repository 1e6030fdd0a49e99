/*
 * Builds three modal option dialogs for directory tools: refresh, index creation and description
 * filling. Each is a stack of controls above an OK/Cancel box that closes it through accept or
 * reject. None of them acts on a directory. Callers run the dialog and then read its accessors,
 * which sample the widgets at the moment of the call. The refresh dialog hands its controls to
 * CRefreshOptionsForm, while the other two own plain checkboxes.
 */
#include "directory_tool_dialogs.h"

#include "refresh_options_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace wharfside::console {

namespace {

QDialogButtonBox* okCancel(QDialog* dialog)
{
    // Parenting the box to the dialog ties its lifetime to the dialog. OK ends exec with Accepted
    // and Cancel ends it with Rejected.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QCheckBox* box(const char* objectName, const char* text, bool checked)
{
    // The checkbox is created without a parent and is reparented when a caller adds it to a
    // layout. An '&' in the text marks the keyboard mnemonic.
    auto* check = new QCheckBox(QString::fromLatin1(text));
    check->setObjectName(QString::fromLatin1(objectName));
    check->setChecked(checked);
    return check;
}

} // namespace

CRefreshDirectoryDialog::CRefreshDirectoryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("refreshDirectory"));
    setWindowTitle(QStringLiteral("Refresh Directory"));
    // The form is a child of the dialog, so it lives as long as the dialog does.
    m_form = new CRefreshOptionsForm(true, this);
    // The form opens on a default-constructed RefreshOptions with DirectoryOwner ownership, not on
    // any earlier choice.
    m_form->setChoices(tools::RefreshOptions{}, tools::NewEntryOwnership::DirectoryOwner);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form);
    layout->addWidget(okCancel(this));
}

tools::RefreshOptions CRefreshDirectoryDialog::options() const
{
    // The form is read when this is called, so after exec it reflects what the user left set, even
    // if the dialog was cancelled.
    return m_form->options();
}

tools::NewEntryOwnership CRefreshDirectoryDialog::ownership() const
{
    return m_form->ownership();
}

CCreateIndexDialog::CCreateIndexDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("createIndex"));
    setWindowTitle(QStringLiteral("Create Index"));
    // Subdirectories start included and blank entries start kept.
    m_subdirectories = box("indexSubdirectories", "Include &subdirectories", true);
    m_skipBlank = box("indexSkipBlank", "Skip &blank entries", false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_subdirectories);
    layout->addWidget(m_skipBlank);
    layout->addWidget(okCancel(this));
}

tools::IndexOptions CCreateIndexDialog::options() const
{
    // The brace list fills IndexOptions in declaration order, so subdirectories must stay first
    // and skip-blank second.
    return {m_subdirectories->isChecked(), m_skipBlank->isChecked()};
}

CAddDescriptionsDialog::CAddDescriptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("addDescriptions"));
    setWindowTitle(QStringLiteral("Add Descriptions"));
    // Only "update only blank" starts checked, so by default no description source is chosen.
    m_onlyBlank = box("describeOnlyBlank", "Update only &Blank descriptions", true);
    m_subdirectories = box("describeSubdirectories", "Include Subdirectories", false);
    m_txt = box("describeTxt", "Matching .&TXT file", false);
    m_doc = box("describeDoc", "Matching .&DOC file", false);
    m_descriptIon = box("describeDescriptIon", "&4DOS descript.ion", false);
    m_firstLine = box("describeFirstLine", "First line of &long description", false);
    // The group boxes only arrange the checkboxes. Each checkbox still feeds its own
    // DescriptionOptions field.
    auto* longSources = new QGroupBox(QStringLiteral("Long Description Sources"));
    auto* longLayout = new QVBoxLayout(longSources);
    longLayout->addWidget(m_txt);
    longLayout->addWidget(m_doc);
    auto* shortSources = new QGroupBox(QStringLiteral("Short Title Sources"));
    auto* shortLayout = new QVBoxLayout(shortSources);
    shortLayout->addWidget(m_descriptIon);
    shortLayout->addWidget(m_firstLine);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_onlyBlank);
    layout->addWidget(m_subdirectories);
    layout->addWidget(longSources);
    layout->addWidget(shortSources);
    layout->addWidget(okCancel(this));
}

tools::DescriptionOptions CAddDescriptionsDialog::options() const
{
    // Every field is set by name from one checkbox, so no field depends on layout order.
    tools::DescriptionOptions options;
    options.onlyBlank = m_onlyBlank->isChecked();
    options.includeSubdirectories = m_subdirectories->isChecked();
    options.txtFile = m_txt->isChecked();
    options.docFile = m_doc->isChecked();
    options.descriptIon = m_descriptIon->isChecked();
    options.firstLine = m_firstLine->isChecked();
    return options;
}

} // namespace wharfside::console
