#pragma once

#include "account_list_model.h"

#include <QWidget>

#include <memory>

class QMenu;
class QTreeView;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data
namespace wharfside::settings {
class CSettingsStore;
struct IntKey;
} // namespace wharfside::settings

namespace wharfside::console {

// What the "Users" and "Groups" windows share: the list read once on a connection of
// the window's own, its column widths kept in the settings, sorting by header, the
// context menu and the keys (Insert adds, Delete deletes, Enter and a double click open
// the properties).
class CAccountListWindow : public QWidget {
    Q_OBJECT
public:
    ~CAccountListWindow() override;

    QTreeView* view() const { return m_view; }
    CAccountListModel& model() const { return *m_model; }
    // The selected row's ID; 0 when none is.
    qint32 selectedId() const;
    void selectId(qint32 id);
    // The context menu, its items acting on the selected row.
    virtual std::unique_ptr<QMenu> contextMenu() = 0;

public slots:
    virtual void add() = 0;
    virtual void properties() = 0;
    virtual void remove() = 0;

protected:
    CAccountListWindow(CAccountListModel::Kind kind, std::unique_ptr<data::CDatabase> db,
                       settings::CSettingsStore& settings, data::IPrompter& prompter,
                       const settings::IntKey* const (&widthKeys)[3], QWidget* parent);
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs a change and reports a database error that ended it.
    void guarded(const std::function<void()>& change);

    std::unique_ptr<data::CDatabase> m_db;
    settings::CSettingsStore& m_settings;
    data::IPrompter& m_prompter;

private:
    void saveWidths();

    const settings::IntKey* const (&m_widthKeys)[3];
    CAccountListModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
};

// "Users": every user of every domain.
class CUsersWindow : public CAccountListWindow {
    Q_OBJECT
public:
    CUsersWindow(std::unique_ptr<data::CDatabase> db, settings::CSettingsStore& settings,
                 data::IPrompter& prompter, QWidget* parent = nullptr);
    std::unique_ptr<QMenu> contextMenu() override;

public slots:
    // Insert: a user of a domain and group chosen first.
    void add() override;
    void properties() override;
    void rootProperties();
    void remove() override;

signals:
    // A user was added here: the other windows show it too.
    void userAdded(const admin::UserListRow& user);
};

// "Groups": every group of every domain.
class CGroupsWindow : public CAccountListWindow {
    Q_OBJECT
public:
    CGroupsWindow(std::unique_ptr<data::CDatabase> db, settings::CSettingsStore& settings,
                  data::IPrompter& prompter, QWidget* parent = nullptr);
    std::unique_ptr<QMenu> contextMenu() override;

public slots:
    // Insert: a group of a domain chosen first.
    void add() override;
    void properties() override;
    // Moves the group's users and entries to its domain's "system" group.
    void remove() override;

signals:
    void groupAdded(const admin::GroupListRow& group);
};

} // namespace wharfside::console
