/*
 * Administers user groups: lists them overall or per domain, reads one into a GroupSheet, and
 * adds, edits and deletes groups with their SITE command rights. Before a write, the sheet passes
 * checkSheet, its name goes through cutName, and the name is checked as not taken in the domain;
 * the write then runs inside inOneTransaction. The group named system is protected: edit keeps its
 * name, and both delete paths refuse it. For any other group, both delete paths hand the domain's
 * system group to deleteGroupMovingMembers.
 */
#include "group_admin.h"

#include "account_store.h"
#include "field_rules.h"
#include "prompter.h"
#include "records.h"
#include "unit_of_work.h"

#include <algorithm>
#include <limits>
#include <set>

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

const QString kSystem = QStringLiteral("system");

qint32 systemGroupOf(CDatabase& db, qint32 domainId)
{
    const auto system = CAccountStore(db).groupNamed(domainId, kSystem);
    // 0 when the domain has no system group.
    return system ? system->m_ID : 0;
}

} // namespace

std::vector<GroupListRow> CGroupAdmin::list() const
{
    std::vector<GroupListRow> rows;
    CDBGroupQuery groups(m_db);
    groups.forEachRow([&] {
        rows.push_back({groups.m_GroupsID, groups.m_GroupsName, groups.m_HomeID, groups.m_HomeName,
                        groups.m_Comment});
    });
    return rows;
}

std::vector<GroupListRow> CGroupAdmin::groupsOf(qint32 domainId) const
{
    std::vector<GroupListRow> rows;
    CAccountStore(m_db).forEachGroupOf(domainId, [&](const CDBGroup& group) {
        // The domain name is left empty here, unlike in list, which takes it from the query.
        rows.push_back({group.m_ID, group.m_Name, group.m_Domain, {}, group.m_Comment});
    });
    return rows;
}

std::optional<GroupSheet> CGroupAdmin::sheet(qint32 groupId) const
{
    const auto row = CAccountStore(m_db).group(groupId);
    if (!row)
        return std::nullopt;
    // siteRights stays empty on read; rightsOf gives the marks separately. On save, an empty
    // siteRights leaves the stored rights untouched.
    return GroupSheet{row->m_Name, row->m_Comment, std::nullopt, row->m_DownloadRate,
                      row->m_UploadRate};
}

std::vector<SiteCommand> CGroupAdmin::siteCommands() const
{
    std::vector<SiteCommand> commands;
    CDBSite site(m_db);
    site.forEachRow([&] { commands.push_back({site.m_ID, site.m_Name, site.m_Help}); });
    std::sort(commands.begin(), commands.end(), [](const SiteCommand& a, const SiteCommand& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return commands;
}

std::vector<qint32> CGroupAdmin::rightsOf(qint32 groupId) const
{
    const std::set<qint32> marks = CAccountStore(m_db).rightsOf(groupId);
    // The set yields the IDs in ascending order, without duplicates.
    return {marks.begin(), marks.end()};
}

bool CGroupAdmin::checkSheet(const GroupSheet& sheet) const
{
    if (!fields::atMost(sheet.name, kNameChars, m_prompter) ||
        !fields::atMost(sheet.comment, kCommentChars, m_prompter))
        return false;
    // The rates are stored as qint32, so accepting values only up to its maximum keeps the casts
    // in add and edit within range.
    constexpr qint64 kRateMax = std::numeric_limits<qint32>::max();
    if (!fields::notNegative(sheet.downloadRate, kRateMax, m_prompter) ||
        !fields::notNegative(sheet.uploadRate, kRateMax, m_prompter))
        return false;
    // The page keeps one mark per identifier from 0 to 11.
    if (sheet.siteRights)
        for (const qint32 id : *sheet.siteRights)
            if (id < 0 || id > 11) {
                m_prompter.showMessage(unknownRight());
                return false;
            }
    return true;
}

std::optional<qint32> CGroupAdmin::add(qint32 domainId, const GroupSheet& sheet)
{
    if (!checkSheet(sheet))
        return std::nullopt;
    // The cut name is both checked and stored, so "Web Team" is stored as "web" and looked up in
    // that form.
    const QString name = cutName(sheet.name);
    if (name.isEmpty()) {
        m_prompter.showMessage(nameBlank());
        return std::nullopt;
    }
    if (CAccountStore(m_db).groupNamed(domainId, name)) {
        m_prompter.showMessage(existsWhenAdding());
        return std::nullopt;
    }
    return inOneTransaction(m_db, [&](CDatabase& db) {
        CDBGroup added(db);
        added.addNew();
        added.m_Domain = domainId;
        added.m_Name = name;
        added.m_Comment = sheet.comment;
        added.m_DownloadRate = static_cast<qint32>(sheet.downloadRate);
        added.m_UploadRate = static_cast<qint32>(sheet.uploadRate);
        added.update(); // the insert leaves the new row's key in m_ID
        const qint32 groupId = added.m_ID;
        if (sheet.siteRights)
            CAccountStore(db).replaceRights(groupId, domainId,
                                            {sheet.siteRights->begin(), sheet.siteRights->end()});
        return groupId;
    });
}

std::optional<GroupSheet> CGroupAdmin::edit(qint32 groupId, const GroupSheet& sheet)
{
    const auto row = CAccountStore(m_db).group(groupId);
    if (!row)
        return std::nullopt;
    const QString remembered = row->m_Name;
    if (!checkSheet(sheet))
        return std::nullopt;
    QString typed = sheet.name;
    // Renaming system shows a message and puts the name back, but the rest of the sheet is still
    // saved.
    if (remembered == kSystem && typed != kSystem) {
        m_prompter.showMessage(systemRenamed());
        typed = kSystem;
    }
    const QString name = cutName(typed);
    if (name.isEmpty()) {
        m_prompter.showMessage(nameBlank());
        return std::nullopt;
    }
    // Only a changed name is looked up, so the group does not collide with itself.
    if (name != remembered) {
        if (CAccountStore(m_db).groupNamed(row->m_Domain, name)) {
            m_prompter.showMessage(existsWhenEditing());
            return std::nullopt;
        }
    }
    const qint32 domainId = row->m_Domain;
    inOneTransaction(m_db, [&](CDatabase& db) {
        CAccountStore store(db);
        // Opened again inside the transaction; a group deleted since the first read raises
        // CDBException instead of being written.
        const auto changed = store.group(groupId);
        if (!changed)
            throw CDBException(QStringLiteral("The group was deleted meanwhile."));
        changed->edit();
        changed->m_Name = name;
        changed->m_Comment = sheet.comment;
        changed->m_DownloadRate = static_cast<qint32>(sheet.downloadRate);
        changed->m_UploadRate = static_cast<qint32>(sheet.uploadRate);
        changed->update();
        if (sheet.siteRights)
            store.replaceRights(groupId, domainId,
                                {sheet.siteRights->begin(), sheet.siteRights->end()});
    });
    // Returns what was stored, with the cut name; siteRights is left empty.
    return GroupSheet{name, sheet.comment, std::nullopt, sheet.downloadRate, sheet.uploadRate};
}

bool CGroupAdmin::removeFromList(qint32 groupId)
{
    // Asks before looking up the row, whereas removeFromTree looks up the row and refuses system
    // before asking.
    if (!m_prompter.askOkCancel(listDeleteQuestion()))
        return false;
    const auto row = CAccountStore(m_db).group(groupId);
    if (!row)
        return false;
    if (row->m_Name == kSystem) {
        m_prompter.showMessage(systemFromList());
        return false;
    }
    // The system group's ID, or 0 when the domain has none, is passed to the delete.
    const qint32 system = systemGroupOf(m_db, row->m_Domain);
    inOneTransaction(m_db, [&](CDatabase& db) {
        // The final true is the only difference from removeFromTree's delete, whose false leaves
        // the entries with the group's number.
        CAccountStore(db).deleteGroupMovingMembers(groupId, system, true);
    });
    return true;
}

bool CGroupAdmin::removeFromTree(qint32 groupId)
{
    const auto row = CAccountStore(m_db).group(groupId);
    if (!row)
        return false;
    if (row->m_Name == kSystem) {
        m_prompter.showMessage(systemFromTree());
        return false;
    }
    if (!m_prompter.askYesNo(treeDeleteQuestion()))
        return false;
    const qint32 system = systemGroupOf(m_db, row->m_Domain);
    // The entries keep the group's number, as they always did from the tree.
    inOneTransaction(m_db, [&](CDatabase& db) {
        CAccountStore(db).deleteGroupMovingMembers(groupId, system, false);
    });
    return true;
}

} // namespace wharfside::admin
