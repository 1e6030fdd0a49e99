#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

// What the group sheet edits. The SITE rights are there only when the rights page was
// used; without them a group's rights stay as they are.
struct GroupSheet {
    QString name;
    QString comment;
    std::optional<std::vector<qint32>> siteRights;
    // The members' transfer speed limits in KiB/s, where a member has none of its own;
    // 0 is none.
    qint64 downloadRate = 0;
    qint64 uploadRate = 0;
};

struct GroupListRow {
    qint32 id = 0;
    QString name;
    qint32 domainId = 0;
    QString domainName;
    QString comment;
};

// One SITE command whose use a group may be granted.
struct SiteCommand {
    qint32 id = 0;
    QString name;
    QString help;
};

// Groups: adding, editing (the name of "system" kept), the two ways of deleting, and
// their SITE rights. Messages and questions go through the prompter.
class CGroupAdmin {
public:
    static QString systemRenamed()
    {
        return QStringLiteral("Warning! The 'system' group may not have its name changed.");
    }
    static QString nameBlank() { return QStringLiteral("The group name cannot be blank."); }
    static QString existsWhenAdding() { return QStringLiteral("Group already exists."); }
    static QString existsWhenEditing()
    {
        return QStringLiteral("A group by this name already exists.");
    }
    static QString systemFromList() { return QStringLiteral("Cannot delete the 'system' group."); }
    static QString systemFromTree() { return QStringLiteral("Can't delete the system group."); }
    static QString listDeleteQuestion()
    {
        return QStringLiteral(
            "Caution: this will change all files and users that use the group.  Continue?");
    }
    static QString treeDeleteQuestion()
    {
        return QStringLiteral("Deleting group.  Users will be assigned to the system group. Are "
                              "you sure you want to do this?");
    }
    static QString unknownRight()
    {
        return QStringLiteral("SITE rights are identifiers from 0 to 11.");
    }

    static constexpr int kNameChars = 20;
    static constexpr int kCommentChars = 80;
    // The rights page of a new group starts with the console message command marked.
    static std::vector<qint32> newGroupRights() { return {9}; }

    CGroupAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    std::vector<GroupListRow> list() const;
    // The groups of a domain, by name (to choose from).
    std::vector<GroupListRow> groupsOf(qint32 domainId) const;
    std::optional<GroupSheet> sheet(qint32 groupId) const;
    // Every SITE command, by name.
    std::vector<SiteCommand> siteCommands() const;
    std::vector<qint32> rightsOf(qint32 groupId) const;

    bool checkSheet(const GroupSheet& sheet) const;
    // Returns the new group's ID, or nothing when refused (nothing written then).
    std::optional<qint32> add(qint32 domainId, const GroupSheet& sheet);
    // Returns the name and comment as stored, or nothing when refused.
    std::optional<GroupSheet> edit(qint32 groupId, const GroupSheet& sheet);
    // From the groups list: asks first; moves the group's users and entries to the
    // domain's "system" group.
    bool removeFromList(qint32 groupId);
    // From the tree: refuses "system" first, then asks; moves only the users.
    bool removeFromTree(qint32 groupId);

private:
    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::admin
