#pragma once

#include "group_admin.h"
#include "user_admin.h"

#include <optional>

class QWidget;

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// Adding and editing users and groups through their sheets, the same from the lists,
// the tree and the main menu: what is missing is chosen first ("Select Domain", "Select
// Group"), the sheet gathers the values and the administration services decide.
class CAccountSheets {
public:
    CAccountSheets(data::CDatabase& db, data::IPrompter& prompter, QWidget* parent)
        : m_db(db), m_prompter(prompter), m_parent(parent)
    {
    }

    // A new user of the group; 0 for either asks for it. The row of the user added, or
    // nothing when nothing was added.
    std::optional<admin::UserListRow> addUser(qint32 domainId, qint32 groupId);
    // The login as stored, or nothing when cancelled or refused.
    std::optional<QString> editUser(qint32 userId);
    // A new group of the domain; 0 asks for it.
    std::optional<admin::GroupListRow> addGroup(qint32 domainId);
    // The name and comment as stored, or nothing when cancelled or refused.
    std::optional<admin::GroupSheet> editGroup(qint32 groupId);

private:
    QString domainName(qint32 domainId) const;

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
    QWidget* m_parent;
};

} // namespace wharfside::console
