#pragma once

#include "index_files.h"
#include "refresh_options.h"

#include <QDialog>

class QCheckBox;

namespace wharfside::console {

class CRefreshOptionsForm;

// "Refresh Directory": the options of a refresh of one directory from the tree, with
// "Include Subdirectories"; the directory, owner and domain are the caller's.
class CRefreshDirectoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit CRefreshDirectoryDialog(QWidget* parent = nullptr);
    tools::RefreshOptions options() const;
    tools::NewEntryOwnership ownership() const;

private:
    CRefreshOptionsForm* m_form = nullptr;
};

// "Create Index": whether to go below the directory and to leave out entries without a
// short description.
class CCreateIndexDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCreateIndexDialog(QWidget* parent = nullptr);
    tools::IndexOptions options() const;

private:
    QCheckBox* m_subdirectories = nullptr;
    QCheckBox* m_skipBlank = nullptr;
};

// "Add Descriptions": which description files to read, and whether filled descriptions
// are kept.
class CAddDescriptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAddDescriptionsDialog(QWidget* parent = nullptr);
    tools::DescriptionOptions options() const;

private:
    QCheckBox* m_onlyBlank = nullptr;
    QCheckBox* m_subdirectories = nullptr;
    QCheckBox* m_txt = nullptr;
    QCheckBox* m_doc = nullptr;
    QCheckBox* m_descriptIon = nullptr;
    QCheckBox* m_firstLine = nullptr;
};

} // namespace wharfside::console
