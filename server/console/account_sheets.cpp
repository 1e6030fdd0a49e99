/*
 * Runs the add and edit sheets for users and groups. A missing domain or group is picked through
 * selection dialogs, the sheet dialog is shown modally, and the accepted sheet is stored through
 * CUserAdmin or CGroupAdmin. Each method returns nullopt when any step is cancelled or the store
 * fails. On success it returns what a list needs for its new or changed row, built from the sheet
 * instead of read back.
 */
#include "account_sheets.h"

#include "domain_admin.h"
#include "field_rules.h"
#include "group_sheet_dialog.h"
#include "select_dialogs.h"
#include "user_sheet_dialog.h"

#include <QDateTime>

namespace wharfside::console {

// Gives an empty name when the domain has no texts.
QString CAccountSheets::domainName(qint32 domainId) const
{
    const auto texts = admin::CDomainAdmin(m_db, m_prompter).texts(domainId);
    return texts ? texts->name : QString();
}

// Zero for either id means "ask"; cancelling either selection ends the add with nullopt.
std::optional<admin::UserListRow> CAccountSheets::addUser(qint32 domainId, qint32 groupId)
{
    if (domainId == 0) {
        const auto chosen = selectDomain(m_db, m_prompter, m_parent);
        if (!chosen)
            return std::nullopt;
        domainId = *chosen;
    }
    if (groupId == 0) {
        const auto chosen = selectGroup(m_db, m_prompter, domainId, m_parent);
        if (!chosen)
            return std::nullopt;
        groupId = *chosen;
    }
    admin::CUserAdmin users(m_db, m_prompter);
    // The groups are read once: they fill the dialog's group choices and are used again below to
    // find the new row's group name.
    const std::vector<admin::GroupListRow> groups =
        admin::CGroupAdmin(m_db, m_prompter).groupsOf(domainId);
    CUserSheetDialog dialog(admin::CUserAdmin::newUser(groupId), groups, users, m_prompter,
                            m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const admin::UserSheet sheet = dialog.sheet();
    const std::optional<qint32> added = users.add(domainId, sheet);
    if (!added)
        return std::nullopt;
    admin::UserListRow row;
    row.id = *added;
    // The login goes through cutName, so the row shows the same cut form as the stored name.
    row.login = admin::cutName(sheet.login);
    row.domainId = domainId;
    row.domainName = domainName(domainId);
    row.groupId = sheet.groupId;
    for (const admin::GroupListRow& group : groups)
        if (group.id == sheet.groupId)
            row.groupName = group.name;
    // A new user has never logged on, so lastOn is the epoch.
    row.lastOn = QDateTime::fromSecsSinceEpoch(0);
    return row;
}

std::optional<QString> CAccountSheets::editUser(qint32 userId)
{
    admin::CUserAdmin users(m_db, m_prompter);
    const std::optional<admin::UserSheet> stored = users.sheet(userId);
    if (!stored)
        return std::nullopt;
    // The domain is found by scanning every group for the user's group; if none matches, domainId
    // stays 0 and groupsOf(0) supplies the choices.
    qint32 domainId = 0;
    for (const admin::GroupListRow& group : admin::CGroupAdmin(m_db, m_prompter).list())
        if (group.id == stored->groupId)
            domainId = group.domainId;
    CUserSheetDialog dialog(*stored, admin::CGroupAdmin(m_db, m_prompter).groupsOf(domainId), users,
                            m_prompter, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return users.edit(userId, dialog.sheet());
}

std::optional<admin::GroupListRow> CAccountSheets::addGroup(qint32 domainId)
{
    if (domainId == 0) {
        const auto chosen = selectDomain(m_db, m_prompter, m_parent);
        if (!chosen)
            return std::nullopt;
        domainId = *chosen;
    }
    admin::CGroupAdmin groups(m_db, m_prompter);
    // A new group starts from an empty sheet with newGroupRights; editing instead loads the
    // group's own rights.
    CGroupSheetDialog dialog(admin::GroupSheet{}, groups.siteCommands(),
                             admin::CGroupAdmin::newGroupRights(), groups, m_prompter, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const admin::GroupSheet sheet = dialog.sheet();
    const std::optional<qint32> added = groups.add(domainId, sheet);
    if (!added)
        return std::nullopt;
    // The row is built from the sheet as entered, with the name cut the way it is stored.
    return admin::GroupListRow{*added, admin::cutName(sheet.name), domainId, domainName(domainId),
                               sheet.comment};
}

std::optional<admin::GroupSheet> CAccountSheets::editGroup(qint32 groupId)
{
    admin::CGroupAdmin groups(m_db, m_prompter);
    const std::optional<admin::GroupSheet> stored = groups.sheet(groupId);
    if (!stored)
        return std::nullopt;
    CGroupSheetDialog dialog(*stored, groups.siteCommands(), groups.rightsOf(groupId), groups,
                             m_prompter, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return groups.edit(groupId, dialog.sheet());
}

} // namespace wharfside::console
