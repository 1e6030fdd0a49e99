#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::admin {

// One node of the administrator's tree of the virtual file system.
struct TreeNode {
    enum class Kind { Domain, Group, User, Directory, Link };
    Kind kind = Kind::Domain;
    qint32 id = 0; // the Home, Groups, Users or Files row it shows (a link: its own row)
    QString text;
    qint32 linkTarget = 0; // links only
    QString hostPath;      // directories only

    static TreeNode of(Kind kind, qint32 id, const QString& text = {})
    {
        TreeNode node;
        node.kind = kind;
        node.id = id;
        node.text = text;
        return node;
    }
};

// The directory tree: its levels, read one at a time when asked for, and the changes
// made on it: new directories and links, moves, and deletions of directories and links.
// Every message and question goes through the prompter.
class CTreeAdmin {
public:
    static QString nothingToAttachTo()
    {
        return QStringLiteral("Select a directory or user to attach to.");
    }
    static QString entryExists() { return QStringLiteral("Entry already exists."); }
    static QString pathInUse()
    {
        return QStringLiteral("Directory already in use in the database.");
    }
    static QString createPathQuestion() { return QStringLiteral("Path does not exist.  Create?"); }
    static QString cannotCreatePath() { return QStringLiteral("Unable to create path."); }
    static QString notADirectory()
    {
        return QStringLiteral("The path does not refer to a directory.");
    }
    static QString cannotDelete() { return QStringLiteral("Can't delete that."); }
    static QString pathNotAbsolute()
    {
        return QStringLiteral("The path must be an absolute host path.");
    }
    static QString targetNotADirectory()
    {
        return QStringLiteral("A link must lead to a directory that is not itself a link.");
    }
    static QString moveIntoItself()
    {
        return QStringLiteral("A directory cannot be moved into itself or below itself.");
    }
    static QString moveRootDirectory()
    {
        return QStringLiteral("A root directory cannot be moved.");
    }
    static QString moveNotADirectory()
    {
        return QStringLiteral("Only a directory can be moved, and only into a directory.");
    }

    CTreeAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // ---- levels -------------------------------------------------------------------
    // The top level: one node per domain.
    std::vector<TreeNode> domains() const;
    // The nodes below one node: a domain's groups, a group's users, the directories and
    // links in a user's root, in a directory, or in the directory a link leads to.
    std::vector<TreeNode> children(const TreeNode& node) const;
    // A user's root directory row, 0 when there is none.
    qint32 rootOf(qint32 userId) const;

    // ---- changes --------------------------------------------------------------------
    // A new directory row under the parent for the host directory `hostPath`; an empty
    // path means the parent's host directory followed by the name. The new row takes
    // the parent's owner, group, domain, bits and times. A missing host path is created
    // (the whole of it) once the prompter agrees. Returns the new row's ID.
    // `createConfirmed` says that the caller has already checked the host path and had
    // its creation confirmed (checkHostPath), so the question is not asked again.
    std::optional<qint32> addDirectory(qint32 parentId, const QString& name,
                                       const QString& hostPath = {}, bool createConfirmed = false);
    // The checks of a new directory's host path on their own, asking whether to create
    // a missing one: for a caller that must know before it writes anything else (a new
    // user with a directory). `createConfirmed` tells whether it was asked and agreed.
    bool checkHostPath(const QString& hostPath, bool* createConfirmed) const;
    // A new link under the parent that leads into `targetId`.
    std::optional<qint32> addLink(qint32 parentId, const QString& name, qint32 targetId);
    // Gives the directory another parent; nothing else of it changes.
    bool moveDirectory(qint32 directoryId, qint32 newParentId);
    // Deletes a directory node (its whole tree, asking as the tree deletion does) or a
    // link node (asking first); any other node is refused.
    bool remove(const TreeNode& node);

private:
    bool validateNewDirectory(qint32 parentId, const QString& name, const QString& hostPath,
                              bool* createPath, bool createConfirmed) const;
    bool checkHostPath(const QString& hostPath, bool* createPath, bool createConfirmed) const;

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::admin
