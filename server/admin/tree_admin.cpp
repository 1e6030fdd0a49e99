/*
 * Builds the administrator's tree of domains, groups, users and directories one level at a time,
 * and carries out the tree's changes, turning each refusal into a prompter message. A domain lists
 * its groups and a group its users. A user lists what is under its root directory, and a link
 * lists what is under its target. New directories are checked here first: the name must be free
 * under the parent, and the host path must be absolute, unused and a directory, or its creation
 * confirmed. attachHostDirectory then reports its own outcome. Links, moves and deletions rely on
 * the virtual file system's checks and map each outcome to a message.
 */
#include "tree_admin.h"

#include "account_store.h"
#include "prompter.h"
#include "records.h"
#include "tree_store.h"
#include "virtual_file_system.h"

#include <QFileInfo>

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

TreeNode entryNode(const TreeDirectory& row)
{
    TreeNode node;
    // A row with a nonzero link becomes a link node; it keeps no host path, since its children are
    // read from its target.
    node.kind = row.link != 0 ? TreeNode::Kind::Link : TreeNode::Kind::Directory;
    node.id = row.id;
    node.text = row.name;
    node.linkTarget = row.link;
    node.hostPath = row.link != 0 ? QString() : row.path;
    return node;
}

// Reads a single level: the rows the tree store gives for this directory, each made into a node;
// deeper levels are read only when their own node is asked for.
std::vector<TreeNode> directoriesIn(CDatabase& db, qint32 directoryId)
{
    std::vector<TreeNode> nodes;
    for (const TreeDirectory& row : CTreeStore(db).directoriesIn(directoryId))
        nodes.push_back(entryNode(row));
    return nodes;
}

} // namespace

std::vector<TreeNode> CTreeAdmin::domains() const
{
    std::vector<TreeNode> nodes;
    CAccountStore(m_db).forEachDomain([&](const CDBHome& home) {
        nodes.push_back(TreeNode::of(TreeNode::Kind::Domain, home.m_ID, home.m_Name));
    });
    return nodes;
}

qint32 CTreeAdmin::rootOf(qint32 userId) const
{
    return CTreeStore(m_db).rootOf(userId);
}

std::vector<TreeNode> CTreeAdmin::children(const TreeNode& node) const
{
    std::vector<TreeNode> nodes;
    switch (node.kind) {
    case TreeNode::Kind::Domain: {
        CAccountStore(m_db).forEachGroupOf(node.id, [&](const CDBGroup& group) {
            nodes.push_back(TreeNode::of(TreeNode::Kind::Group, group.m_ID, group.m_Name));
        });
        break;
    }
    case TreeNode::Kind::Group: {
        CAccountStore(m_db).forEachUserOfGroup(node.id, [&](const CDBUser& user) {
            nodes.push_back(TreeNode::of(TreeNode::Kind::User, user.m_ID, user.m_Login));
        });
        break;
    }
    case TreeNode::Kind::User:
        // A user without a root row (rootOf gives 0) has no children, rather than whatever rows
        // lie under ID 0.
        if (const qint32 root = rootOf(node.id))
            nodes = directoriesIn(m_db, root);
        break;
    case TreeNode::Kind::Directory:
        nodes = directoriesIn(m_db, node.id);
        break;
    case TreeNode::Kind::Link:
        // A link shows its target's contents, so the same directories can appear at two places in
        // the tree.
        nodes = directoriesIn(m_db, node.linkTarget);
        break;
    }
    return nodes;
}

bool CTreeAdmin::validateNewDirectory(qint32 parentId, const QString& name, const QString& hostPath,
                                      bool* createPath, bool createConfirmed) const
{
    const CVirtualFileSystem fs(m_db);
    // The name is checked before the host path, so a taken name is reported without first asking
    // to create a directory.
    if (fs.childExists(parentId, name)) {
        m_prompter.showMessage(entryExists());
        return false;
    }
    return checkHostPath(hostPath, createPath, createConfirmed);
}

bool CTreeAdmin::checkHostPath(const QString& hostPath, bool* createPath) const
{
    // This form never has prior confirmation, so a missing path always brings the create question.
    return checkHostPath(hostPath, createPath, false);
}

bool CTreeAdmin::checkHostPath(const QString& hostPath, bool* createPath,
                               bool createConfirmed) const
{
    // Children's host paths are built from their directory's, so it must be absolute.
    if (!hostPath.startsWith(u'/')) {
        m_prompter.showMessage(pathNotAbsolute());
        return false;
    }
    if (CTreeStore(m_db).hostPathInUse(hostPath)) {
        m_prompter.showMessage(pathInUse());
        return false;
    }
    const QFileInfo onDisk(hostPath);
    *createPath = false;
    if (!onDisk.exists()) {
        // With createConfirmed the question is skipped but createPath is still set, so a caller
        // that already asked gets the path created without asking twice.
        if (!createConfirmed && !m_prompter.askOkCancel(createPathQuestion()))
            return false;
        *createPath = true;
    } else if (!onDisk.isDir()) {
        m_prompter.showMessage(notADirectory());
        return false;
    }
    return true;
}

std::optional<qint32> CTreeAdmin::addDirectory(qint32 parentId, const QString& name,
                                               const QString& hostPath, bool createConfirmed)
{
    CVirtualFileSystem fs(m_db);
    const auto parent = fs.entry(parentId);
    // Only a real directory takes children: a missing row, a file or a link is refused, even a
    // link that leads to a directory.
    if (!parent || !parent->m_Directory || parent->m_Link != 0) {
        m_prompter.showMessage(nothingToAttachTo());
        return std::nullopt;
    }
    // With no path given, parent "/srv/ftp" and name "pub" give "/srv/ftp/pub", and "/srv/ftp/"
    // gives the same, since a slash is added only when missing; a parent without a host path gives
    // just the name, which the absolute check then refuses.
    QString path = hostPath;
    if (path.isEmpty()) {
        path = parent->m_Path;
        if (!path.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        path += name;
    }
    bool createPath = false;
    if (!validateNewDirectory(parentId, name, path, &createPath, createConfirmed))
        return std::nullopt;
    // The file system checks again and may create the path, because the disk or the rows can
    // change between the checks above and this call.
    const NewEntryResult added = fs.attachHostDirectory(parentId, name, path, createPath);
    switch (added.outcome) {
    case NewEntryResult::Outcome::Added:
        return added.id;
    case NewEntryResult::Outcome::CannotCreatePath:
        m_prompter.showMessage(cannotCreatePath());
        break;
    case NewEntryResult::Outcome::NotADirectory:
        m_prompter.showMessage(notADirectory());
        break;
    case NewEntryResult::Outcome::NameTaken:
        m_prompter.showMessage(entryExists());
        break;
    case NewEntryResult::Outcome::PathInUse:
        m_prompter.showMessage(pathInUse());
        break;
    default: // the disk or the rows changed since the checks
        m_prompter.showMessage(cannotCreatePath());
        break;
    }
    return std::nullopt;
}

std::optional<qint32> CTreeAdmin::addLink(qint32 parentId, const QString& name, qint32 targetId)
{
    CVirtualFileSystem fs(m_db);
    const auto parent = fs.entry(parentId);
    if (!parent || !parent->m_Directory || parent->m_Link != 0) {
        m_prompter.showMessage(nothingToAttachTo());
        return std::nullopt;
    }
    // makeLink checks the target itself; every refusal other than a taken name is shown as a bad
    // target.
    const NewEntryResult added = fs.makeLink(parentId, name, targetId);
    switch (added.outcome) {
    case NewEntryResult::Outcome::Added:
        return added.id;
    case NewEntryResult::Outcome::NameTaken:
        m_prompter.showMessage(entryExists());
        break;
    default:
        m_prompter.showMessage(targetNotADirectory());
        break;
    }
    return std::nullopt;
}

bool CTreeAdmin::moveDirectory(qint32 directoryId, qint32 newParentId)
{
    // Every outcome other than the two named refusals becomes the not-a-directory message.
    switch (CVirtualFileSystem(m_db).moveDirectory(directoryId, newParentId)) {
    case MoveResult::Moved:
        return true;
    case MoveResult::IntoItself:
        m_prompter.showMessage(moveIntoItself());
        break;
    case MoveResult::RootDirectory:
        m_prompter.showMessage(moveRootDirectory());
        break;
    default:
        m_prompter.showMessage(moveNotADirectory());
        break;
    }
    return false;
}

bool CTreeAdmin::remove(const TreeNode& node)
{
    CVirtualFileSystem fs(m_db);
    switch (node.kind) {
    case TreeNode::Kind::Directory:
        // The tree deletion asks its own questions through the prompter; its result is passed on
        // unchanged.
        return fs.deleteTree(node.id, m_prompter);
    case TreeNode::Kind::Link:
        // Only the Deleted outcome counts as success; any other outcome gives false.
        return fs.deleteLink(node.id, m_prompter) == CVirtualFileSystem::LinkDeletion::Deleted;
    default:
        // Domain, group and user nodes are refused here; groups and users are deleted through
        // their own removeFromTree.
        m_prompter.showMessage(cannotDelete());
        return false;
    }
}

} // namespace wharfside::admin
