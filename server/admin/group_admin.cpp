#include "group_admin.h"

#include "field_rules.h"
#include "prompter.h"
#include "records.h"

#include <algorithm>
#include <set>

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

const QString kSystem = QStringLiteral("system");

bool openGroup(CDBGroup& row, qint32 groupId)
{
    row.setFilter(QStringLiteral("id=?"), {groupId});
    row.open();
    return !row.isEOF();
}

qint32 systemGroupOf(CDatabase& db, qint32 domainId)
{
    CDBGroup system(db);
    system.setFilter(QStringLiteral("domain=? and name='system'"), {domainId});
    system.open();
    return system.isEOF() ? 0 : system.m_ID;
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
    CDBGroup groups(m_db);
    groups.setFilter(QStringLiteral("domain=?"), {domainId});
    groups.setSort(QStringLiteral("name"));
    groups.forEachRow([&] {
        rows.push_back({groups.m_ID, groups.m_Name, groups.m_Domain, {}, groups.m_Comment});
    });
    return rows;
}

std::optional<GroupSheet> CGroupAdmin::sheet(qint32 groupId) const
{
    CDBGroup row(m_db);
    if (!openGroup(row, groupId))
        return std::nullopt;
    return GroupSheet{row.m_Name, row.m_Comment, std::nullopt};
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
    std::set<qint32> marks;
    CDBSiteList rights(m_db);
    rights.setFilter(QStringLiteral("`group id`=?"), {groupId});
    rights.forEachRow([&] { marks.insert(rights.m_SiteID); });
    return {marks.begin(), marks.end()};
}

bool CGroupAdmin::checkSheet(const GroupSheet& sheet) const
{
    if (!fields::atMost(sheet.name, kNameChars, m_prompter) ||
        !fields::atMost(sheet.comment, kCommentChars, m_prompter))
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

void CGroupAdmin::writeRights(qint32 groupId, qint32 domainId, const std::vector<qint32>& rights)
{
    const std::set<qint32> once(rights.begin(), rights.end());
    CDBSiteList row(m_db);
    for (const qint32 id : once) {
        row.addNew();
        row.m_GroupID = groupId;
        row.m_DomainID = domainId;
        row.m_SiteID = id;
        row.update();
    }
}

std::optional<qint32> CGroupAdmin::add(qint32 domainId, const GroupSheet& sheet)
{
    if (!checkSheet(sheet))
        return std::nullopt;
    const QString name = cutName(sheet.name);
    if (name.isEmpty()) {
        m_prompter.showMessage(nameBlank());
        return std::nullopt;
    }
    CDBGroup row(m_db);
    row.setFilter(QStringLiteral("domain=? and name=?"), {domainId, name});
    row.open();
    if (!row.isEOF()) {
        m_prompter.showMessage(existsWhenAdding());
        return std::nullopt;
    }
    row.addNew();
    row.m_Domain = domainId;
    row.m_Name = name;
    row.m_Comment = sheet.comment;
    row.update(); // the insert leaves the new row's key in m_ID
    const qint32 groupId = row.m_ID;
    if (sheet.siteRights)
        writeRights(groupId, domainId, *sheet.siteRights);
    return groupId;
}

std::optional<GroupSheet> CGroupAdmin::edit(qint32 groupId, const GroupSheet& sheet)
{
    CDBGroup row(m_db);
    if (!openGroup(row, groupId))
        return std::nullopt;
    const QString remembered = row.m_Name;
    if (!checkSheet(sheet))
        return std::nullopt;
    QString typed = sheet.name;
    if (remembered == kSystem && typed != kSystem) {
        m_prompter.showMessage(systemRenamed());
        typed = kSystem;
    }
    const QString name = cutName(typed);
    if (name.isEmpty()) {
        m_prompter.showMessage(nameBlank());
        return std::nullopt;
    }
    if (name != remembered) {
        CDBGroup same(m_db);
        same.setFilter(QStringLiteral("domain=? and name=?"), {row.m_Domain, name});
        same.open();
        if (!same.isEOF()) {
            m_prompter.showMessage(existsWhenEditing());
            return std::nullopt;
        }
    }
    row.edit();
    row.m_Name = name;
    row.m_Comment = sheet.comment;
    row.update();
    if (sheet.siteRights) {
        m_db.execute(QStringLiteral("delete * from `site list` where `group id`=?"), {groupId});
        writeRights(groupId, row.m_Domain, *sheet.siteRights);
    }
    return GroupSheet{name, sheet.comment, std::nullopt};
}

bool CGroupAdmin::removeFromList(qint32 groupId)
{
    if (!m_prompter.askOkCancel(listDeleteQuestion()))
        return false;
    CDBGroup row(m_db);
    if (!openGroup(row, groupId))
        return false;
    if (row.m_Name == kSystem) {
        m_prompter.showMessage(systemFromList());
        return false;
    }
    const qint32 system = systemGroupOf(m_db, row.m_Domain);
    m_db.execute(QStringLiteral("UPDATE files SET groupid=? WHERE groupid=?"), {system, groupId});
    m_db.execute(QStringLiteral("UPDATE users SET `group`=? WHERE `group`=?"), {system, groupId});
    row.deleteRow();
    return true;
}

bool CGroupAdmin::removeFromTree(qint32 groupId)
{
    CDBGroup row(m_db);
    if (!openGroup(row, groupId))
        return false;
    if (row.m_Name == kSystem) {
        m_prompter.showMessage(systemFromTree());
        return false;
    }
    if (!m_prompter.askYesNo(treeDeleteQuestion()))
        return false;
    const qint32 system = systemGroupOf(m_db, row.m_Domain);
    m_db.execute(QStringLiteral("update users set `group`=? where `group`=?"), {system, groupId});
    m_db.execute(QStringLiteral("delete from groups where id=?"), {groupId});
    return true;
}

} // namespace wharfside::admin
