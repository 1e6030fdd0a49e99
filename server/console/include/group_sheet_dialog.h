#pragma once

#include "group_admin.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::console {

// "Group Settings": "  General  " with the name, comment and speed limits, and "SITE
// Commands", the rights as a check list with the focused command's help. The rights
// come back only when their page was shown, so an unseen page changes none of them.
class CGroupSheetDialog : public QDialog {
    Q_OBJECT
public:
    // `rights` are the group's marks (a new group's start with the console message).
    CGroupSheetDialog(const admin::GroupSheet& sheet, std::vector<admin::SiteCommand> commands,
                      std::vector<qint32> rights, const admin::CGroupAdmin& groups,
                      data::IPrompter& prompter, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* siteList() const { return m_siteList; }
    admin::GroupSheet sheet() const { return m_result; }

public slots:
    void accept() override;

private:
    QWidget* generalPage();
    QWidget* sitePage();
    void showHelp();

    admin::GroupSheet m_initial;
    admin::GroupSheet m_result;
    std::vector<admin::SiteCommand> m_commands;
    std::vector<qint32> m_rights;
    const admin::CGroupAdmin& m_groups;
    data::IPrompter& m_prompter;
    bool m_siteShown = false;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_comment = nullptr;
    QLineEdit* m_downloadRate = nullptr;
    QLineEdit* m_uploadRate = nullptr;
    QListWidget* m_siteList = nullptr;
    QPlainTextEdit* m_help = nullptr;
};

} // namespace wharfside::console
