/*
 * Presents the admin directory tree as a lazily filled Qt item model. reload() reads the domains
 * at the top level, and a node's children are read through m_tree only when the view calls
 * fetchMore() on it. Every Node owns its children and gets a serial from m_nextSerial, which only
 * counts up. m_bySerial maps live serials back to nodes, so signals and drags can name a node by
 * serial instead of by a QModelIndex that may go stale; forget() drops a subtree's serials before
 * its nodes are freed. Changes made elsewhere come in through addNode, addNodeUnder,
 * removeNodesShowing, setText and discardChildren. Drops are not applied here: they are reported
 * through nodeDropped and foldersDropped.
 */
#include "directory_tree_model.h"

#include "db_exception.h"
#include "prompter.h"

#include <QDataStream>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace wharfside::console {

using admin::TreeNode;

// One row of the tree; the root is the only node with no parent, and its shown value stays
// default.
struct CDirectoryTreeModel::Node {
    TreeNode shown;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // loaded means the children have been read; open is passed to m_look to choose the node's
    // look.
    bool loaded = false;
    bool open = false;
    quint64 serial = 0;

    // Searches the parent's children, so it is always current after inserts and removals; it must
    // not be called on the root, whose parent is null.
    int row() const
    {
        const auto& siblings = parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(),
                                     [this](const auto& child) { return child.get() == this; });
        return static_cast<int>(at - siblings.begin());
    }
};

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// The field types match what mimeData() writes (int, qint32, quint64), so the stream reads them
// back in the same order and widths.
struct DraggedNode {
    int kind = 0;
    qint32 id = 0;
    quint64 serial = 0;
};

std::optional<DraggedNode> decodeNode(const QMimeData* data)
{
    if (!data || !data->hasFormat(CDirectoryTreeModel::nodeFormat()))
        return std::nullopt;
    QByteArray bytes = data->data(CDirectoryTreeModel::nodeFormat());
    QDataStream in(&bytes, QIODevice::ReadOnly);
    DraggedNode node;
    in >> node.kind >> node.id >> node.serial;
    // A short or foreign payload leaves the stream in a non-Ok state and is rejected.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return node;
}

} // namespace

CDirectoryTreeModel::CDirectoryTreeModel(data::CDatabase& db, data::IPrompter& prompter,
                                         QObject* parent)
    : QAbstractItemModel(parent), m_tree(db, prompter), m_prompter(prompter),
      m_root(std::make_unique<Node>())
{
    reload();
}

CDirectoryTreeModel::~CDirectoryTreeModel() = default;

void CDirectoryTreeModel::reload()
{
    // Replaces the whole tree, so every serial handed out before now resolves to an invalid index.
    beginResetModel();
    m_bySerial.clear();
    m_root = std::make_unique<Node>();
    // The root counts as read, so canFetchMore() never asks for it; top-level rows come only from
    // reload().
    m_root->loaded = true;
    try {
        for (const TreeNode& domain : m_tree.domains())
            m_root->children.push_back(makeNode(domain, m_root.get()));
    } catch (const data::CDBException& e) {
        // When domains() throws, the root stays empty and the reset is still ended, so the view
        // sees an empty, consistent tree.
        m_prompter.showMessage(e.message());
    }
    endResetModel();
}

std::unique_ptr<CDirectoryTreeModel::Node> CDirectoryTreeModel::makeNode(const TreeNode& shown,
                                                                         Node* parent)
{
    auto node = std::make_unique<Node>();
    node->shown = shown;
    node->parent = parent;
    // Serials only count up, so a serial from a removed node does not name a node made later.
    node->serial = m_nextSerial++;
    m_bySerial.insert(node->serial, node.get());
    return node;
}

// Only removes map entries; the unique_ptrs in children own the memory, so this must run before
// they are freed.
void CDirectoryTreeModel::forget(const Node* node)
{
    m_bySerial.remove(node->serial);
    for (const auto& child : node->children)
        forget(child.get());
}

CDirectoryTreeModel::Node* CDirectoryTreeModel::nodeAt(const QModelIndex& index) const
{
    // An invalid index stands for the root, so calls such as rowCount(QModelIndex()) read the
    // top-level nodes.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex CDirectoryTreeModel::indexOf(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node*>(node));
}

const TreeNode* CDirectoryTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? &nodeAt(index)->shown : nullptr;
}

quint64 CDirectoryTreeModel::serialOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeAt(index)->serial : 0;
}

QModelIndex CDirectoryTreeModel::indexOfSerial(quint64 serial) const
{
    // An unknown serial gives null, which indexOf() turns into an invalid index.
    return indexOf(m_bySerial.value(serial));
}

bool CDirectoryTreeModel::isLoaded(const QModelIndex& index) const
{
    return nodeAt(index)->loaded;
}

void CDirectoryTreeModel::setOpen(const QModelIndex& index, bool open)
{
    if (!index.isValid())
        return;
    nodeAt(index)->open = open;
    emit dataChanged(index, index, {Qt::DecorationRole});
}

QModelIndex CDirectoryTreeModel::addNode(const QModelIndex& parent, const TreeNode& shown)
{
    Node* under = nodeAt(parent);
    // Under a node never read, nothing is added and an invalid index is returned: its later
    // fetchMore() reads the new child from the database along with the rest.
    if (!under->loaded)
        return {};
    const int row = static_cast<int>(under->children.size());
    beginInsertRows(parent, row, row);
    under->children.push_back(makeNode(shown, under));
    endInsertRows();
    return index(row, 0, parent);
}

void CDirectoryTreeModel::addNodeUnder(Kind parentKind, qint32 parentId, const TreeNode& shown)
{
    std::vector<const Node*> parents;
    // The same record can appear under several parents, so the child is added under every copy;
    // copies whose children were never read are skipped by addNode().
    collect(m_root.get(), parentKind, parentId, parents);
    for (const Node* parent : parents)
        addNode(indexOf(parent), shown);
}

void CDirectoryTreeModel::removeNode(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    Node* node = nodeAt(index);
    Node* parent = node->parent;
    const int row = node->row();
    // index.parent() is invalid for a top-level node, which matches the root as its parent.
    beginRemoveRows(index.parent(), row, row);
    // Serials are forgotten before erase() frees the subtree they point into.
    forget(node);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

void CDirectoryTreeModel::removeNodesShowing(Kind kind, qint32 id)
{
    for (;;) {
        // find() is run again after every removal, because a removal changes the rows behind
        // earlier indexes; each pass removes the first match, together with any matches nested
        // inside it.
        const QModelIndex found = find(kind, id);
        if (!found.isValid())
            return;
        removeNode(found);
    }
}

void CDirectoryTreeModel::setText(const QModelIndex& index, const QString& text)
{
    if (!index.isValid())
        return;
    nodeAt(index)->shown.text = text;
    emit dataChanged(index, index, {Qt::DisplayRole});
}

void CDirectoryTreeModel::discardChildren(const QModelIndex& index)
{
    Node* node = nodeAt(index);
    // An empty range cannot be announced to beginRemoveRows(), so a node without children goes
    // straight to resetting its flags.
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, static_cast<int>(node->children.size()) - 1);
        for (const auto& child : node->children)
            forget(child.get());
        node->children.clear();
        endRemoveRows();
    }
    // With loaded cleared, hasChildren() and canFetchMore() make the next expand read the children
    // again.
    node->loaded = false;
    node->open = false;
    if (index.isValid())
        emit dataChanged(index, index, {Qt::DecorationRole});
}

void CDirectoryTreeModel::collect(Node* from, Kind kind, qint32 id,
                                  std::vector<const Node*>& found) const
{
    for (const auto& child : from->children) {
        // Matches are collected in pre-order, a parent before its descendants, so find() returns
        // the shallowest first match.
        if (child->shown.kind == kind && child->shown.id == id)
            found.push_back(child.get());
        collect(child.get(), kind, id, found);
    }
}

QModelIndex CDirectoryTreeModel::find(Kind kind, qint32 id) const
{
    std::vector<const Node*> found;
    collect(m_root.get(), kind, id, found);
    return found.empty() ? QModelIndex() : indexOf(found.front());
}

QModelIndex CDirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* under = nodeAt(parent);
    // There is one column only; a row out of range gives an invalid index instead of reading past
    // children.
    if (column != 0 || row < 0 || row >= static_cast<int>(under->children.size()))
        return {};
    return createIndex(row, column, under->children[static_cast<size_t>(row)].get());
}

QModelIndex CDirectoryTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeAt(child)->parent);
}

int CDirectoryTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(nodeAt(parent)->children.size());
}

int CDirectoryTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CDirectoryTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->shown.text;
    case KindRole:
        return static_cast<int>(node->shown.kind);
    case IdRole:
        return node->shown.id;
    case SerialRole:
        return node->serial;
    default:
        // Any other role is answered by m_look from the node's kind and open state; without m_look
        // it is empty.
        return m_look ? m_look(node->shown.kind, node->open, role) : QVariant();
    }
}

bool CDirectoryTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeAt(parent);
    // A node never expanded offers to expand; reading it tells whether it has any.
    return !node->loaded || !node->children.empty();
}

bool CDirectoryTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return !nodeAt(parent)->loaded;
}

void CDirectoryTreeModel::fetchMore(const QModelIndex& parent)
{
    Node* node = nodeAt(parent);
    if (node->loaded)
        return;
    std::vector<TreeNode> children;
    try {
        children = m_tree.children(node->shown);
    } catch (const data::CDBException& e) {
        // loaded stays false, so canFetchMore() offers this node again.
        m_prompter.showMessage(e.message()); // the node stays unread, to be tried again
        return;
    }
    // Set even for an empty result, so a node found empty is not read again.
    node->loaded = true;
    if (children.empty()) {
        // The expand button goes: the view asks hasChildren again on a change.
        emit dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
    for (const TreeNode& child : children)
        node->children.push_back(makeNode(child, node));
    endInsertRows();
}

Qt::ItemFlags CDirectoryTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every node accepts drops here; canDropMimeData() decides what actually fits.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    const Kind kind = nodeAt(index)->shown.kind;
    // Only users and directories can be dragged.
    if (kind == Kind::User || kind == Kind::Directory)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList CDirectoryTreeModel::mimeTypes() const
{
    return {nodeFormat(), kUriList};
}

QMimeData* CDirectoryTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first index is encoded; any other indexes passed in are ignored.
    if (indexes.isEmpty() || !indexes.front().isValid())
        return nullptr;
    const Node* node = nodeAt(indexes.front());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The order and widths written here are what decodeNode() reads back.
    out << static_cast<int>(node->shown.kind) << node->shown.id << node->serial;
    // Returned without a parent: the caller of mimeData() takes ownership.
    auto* data = new QMimeData;
    data->setData(nodeFormat(), bytes);
    return data;
}

Qt::DropActions CDirectoryTreeModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

Qt::DropActions CDirectoryTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QModelIndex CDirectoryTreeModel::droppedNode(const QMimeData* data) const
{
    const auto dragged = decodeNode(data);
    if (!dragged)
        return {};
    // The serial must still map to a node, and that node's kind and id must match the payload. A
    // drag from another model, or of a node removed or reloaded since, gives an invalid index.
    const QModelIndex found = indexOfSerial(dragged->serial);
    const TreeNode* shown = node(found);
    if (!shown || static_cast<int>(shown->kind) != dragged->kind || shown->id != dragged->id)
        return {};
    return found;
}

QStringList CDirectoryTreeModel::hostFolders(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return paths;
}

bool CDirectoryTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                          const QModelIndex& parent) const
{
    // Drops land on a node, never between two.
    const TreeNode* target = node(parent);
    // row is -1 only when the drop lands on an item itself, the one case accepted.
    if (!target || row >= 0)
        return false;
    const bool takesDirectories = target->kind == Kind::User || target->kind == Kind::Directory;
    const QModelIndex source = droppedNode(data);
    if (const TreeNode* dragged = node(source)) {
        // Users go only into groups; directories go into users or directories, but not onto
        // themselves: directory 7 dropped on directory 7 returns false.
        if (dragged->kind == Kind::User)
            return target->kind == Kind::Group;
        return dragged->kind == Kind::Directory && takesDirectories && source != parent;
    }
    // Not a node of this model: accept local files only, and only on a user or a directory.
    return takesDirectories && !hostFolders(data).isEmpty();
}

bool CDirectoryTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                       int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const QModelIndex source = droppedNode(data);
    // Serials are emitted instead of indexes, so the receiver can find both nodes again after the
    // model has changed.
    if (source.isValid())
        emit nodeDropped(serialOf(source), serialOf(parent));
    else
        emit foldersDropped(hostFolders(data), serialOf(parent));
    // The source node stays where it is until the move is done (the model removes no
    // rows for a view), and goes then.
    return true;
}

} // namespace wharfside::console
