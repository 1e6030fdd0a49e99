#pragma once

#include "tree_admin.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::console {

// The Directories window's tree: domains, their groups, the groups' users, each user's
// directories and links. Only the domains are read when it is made; every other level
// is read from the database the first time its node is expanded (fetchMore), so a
// large installation opens at once.
//
// Nodes carry a serial of their own that stays valid while the node lives: drags and
// the clipboard name nodes by it, so a node removed meanwhile is simply not found.
class CDirectoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Kind = admin::TreeNode::Kind;
    enum Role { KindRole = Qt::UserRole + 1, IdRole, SerialRole };
    // What a node shows besides its text (an icon, a font): the console gives it, so
    // this model stays without Qt Gui. `open` follows the node's expansion.
    using Look = std::function<QVariant(Kind kind, bool open, int role)>;

    // The drag format inside the tree: {kind, ID, node}.
    static QString nodeFormat() { return QStringLiteral("Wharfside"); }

    CDirectoryTreeModel(data::CDatabase& db, data::IPrompter& prompter, QObject* parent = nullptr);
    ~CDirectoryTreeModel() override;

    void setLook(Look look) { m_look = std::move(look); }
    // Reads the domains again; everything below is forgotten.
    void reload();

    // ---- nodes ------------------------------------------------------------------
    const admin::TreeNode* node(const QModelIndex& index) const;
    quint64 serialOf(const QModelIndex& index) const;
    QModelIndex indexOfSerial(quint64 serial) const;
    bool isLoaded(const QModelIndex& index) const;
    // The expansion the view shows, for the open and closed icons.
    void setOpen(const QModelIndex& index, bool open);
    // Adds a node under `parent` when its children have been read; an unread parent
    // reads it with the rest when first expanded. Returns the new node's index.
    QModelIndex addNode(const QModelIndex& parent, const admin::TreeNode& node);
    // Adds a node under every read node of that kind and ID (users and groups created
    // elsewhere); a domain goes to the top level.
    void addNodeUnder(Kind parentKind, qint32 parentId, const admin::TreeNode& node);
    void addDomain(const admin::TreeNode& node) { addNode({}, node); }
    void removeNode(const QModelIndex& index);
    // Removes every node of that kind showing that row.
    void removeNodesShowing(Kind kind, qint32 id);
    void setText(const QModelIndex& index, const QString& text);
    // Forgets the node's children; they are read again on the next expansion.
    void discardChildren(const QModelIndex& index);
    // The first node of that kind showing that row, read so far.
    QModelIndex find(Kind kind, qint32 id) const;

    // ---- QAbstractItemModel ----------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // Only the drops the tree knows: a user onto a group; a directory onto a user or a
    // directory other than itself; host folders onto a user or a directory.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Accepts the drop and hands it on (nodeDropped, foldersDropped): what it does asks
    // questions, which a drop's event must not wait for.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The node a mime object names, when it is one of this tree's and still there.
    QModelIndex droppedNode(const QMimeData* data) const;

signals:
    void nodeDropped(quint64 sourceSerial, quint64 targetSerial);
    void foldersDropped(const QStringList& hostPaths, quint64 targetSerial);

private:
    struct Node;
    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    std::unique_ptr<Node> makeNode(const admin::TreeNode& node, Node* parent);
    void collect(Node* from, Kind kind, qint32 id, std::vector<const Node*>& found) const;
    void forget(const Node* node);
    static QStringList hostFolders(const QMimeData* data);

    admin::CTreeAdmin m_tree;
    data::IPrompter& m_prompter;
    std::unique_ptr<Node> m_root;
    Look m_look;
    quint64 m_nextSerial = 1;
    QHash<quint64, Node*> m_bySerial;
};

} // namespace wharfside::console
