#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace wharfside::data {

class CDatabase;
class CDBFileListed;
class CDBFile;

// A directory directly below a user's root, with the owner new entries in it may get.
struct FirstLevelDirectory {
    qint32 id = 0;
    qint32 domain = 0;
    qint32 userId = 0;
    qint32 groupId = 0;
};

// A directory or a link as the administrator's tree shows it.
struct TreeDirectory {
    qint32 id = 0;
    QString name;
    qint32 link = 0; // the directory a link leads into; 0 for a directory
    QString path;
};

// The way down to an entry: its root's ID and the names below the root, outermost
// first. A walk up that met a missing row holds what it gathered, with no root.
struct PathFromRoot {
    qint32 rootId = 0;
    QStringList names;
};

// In which order the entries of a directory are walked.
enum class EntryOrder {
    AsStored,
    ById,
    FilesFirstByName, // files by name, then directories by name
};

// The shape of the virtual tree as the administrator, the maintenance tools and the
// scheduled maintenance read and change it.
//
// A cheap value over a connection; every call uses record objects of its own.
class CTreeStore {
public:
    explicit CTreeStore(CDatabase& db) : m_db(db) {}

    // Every directory directly below a root, by ID. Links are left out: they own no
    // host directory.
    std::vector<FirstLevelDirectory> firstLevelDirectories() const;

    // The ID of the user's root directory, 0 when there is none.
    qint32 rootOf(qint32 userId) const;
    // The directories and links directly below `parentId`, as stored.
    std::vector<TreeDirectory> directoriesIn(qint32 parentId) const;
    // Whether a row already names this host path.
    bool hostPathInUse(const QString& hostPath) const;
    PathFromRoot pathFromRoot(qint32 entryId) const;

    // The files (not directories) of a directory with their owner's login and group's
    // name (empty when the row names none that exists), in no particular order; `visit`
    // reads each row in turn.
    void forEachFileListed(qint32 directoryId,
                           const std::function<void(const CDBFileListed&)>& visit) const;
    // Every entry directly below `parentId`, positioned in turn so `visit` may edit or
    // delete it; the walk ends early when `visit` returns false.
    void forEachEntryIn(qint32 parentId, EntryOrder order,
                        const std::function<bool(CDBFile&)>& visit);

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
