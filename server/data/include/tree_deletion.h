#pragma once

#include "host_path.h"

#include <QString>

#include <utility>
#include <vector>

namespace wharfside::data {

class CDatabase;
class IPrompter;

// Removes a directory tree from the rows and, on request, from the host disk,
// together with the links elsewhere that lead into it. The identifiers of the tree
// are gathered in the scratch table TempDirUsage, which the saved queries DirsToDelete
// (the tree's directories, deepest first) and DirUsage (the links into it) read. Each
// deletion tags its scratch rows with a key of its own and reads only those, so
// deletions running at the same time (in this process, or in a console and a command
// line at once) never mix; its rows go when it ends.
//
// The rows go in one unit of work (CUnitOfWork): all of them or none. The host files
// and directories follow once the rows are gone, so a deletion that failed leaves the
// disk as it was. Questions are asked with no transaction open.
//
// Thread-safe: nothing is shared between deletions but the table.
class CTreeDeletion {
public:
    // The texts the operator sees.
    static QString confirmTitle() { return QStringLiteral("Deleting"); }
    static QString confirmText() { return QStringLiteral("Deleting directory or directories"); }
    static QString confirmDetail() { return QStringLiteral("Are you really sure?"); }
    static QString physicalFilesBox() { return QStringLiteral("&Delete physical files"); }
    static QString rootRefusal()
    {
        return QStringLiteral("Cannot delete the root directory of the domain.");
    }
    static QString inUseTitle() { return QStringLiteral("Directories in Use"); }
    static QString inUseText()
    {
        return QStringLiteral("The following directory or directories are in use in the "
                              "directory selected for deletion.  Delete the links?");
    }

    CTreeDeletion(CDatabase& db, IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // Asks first; refuses a root (or a row that is gone) with a message; lists the
    // links into the tree and asks again when there are any. True when rows were
    // deleted; false when the operator cancelled or the directory is a root.
    bool run(qint32 directoryId);

private:
    // The links elsewhere that lead into the tree, as name and owner's login.
    std::vector<std::pair<QString, QString>> linksInto(qint32 directoryId);
    // Gathers the tree's rows into the scratch table under a new key, on `db`.
    void collect(CDatabase& db, qint32 directoryId);
    // Deletes the rows of the tree collected on `db` (and, with `withLinks`, the links
    // into it), noting the host files and directories that were theirs, deepest last.
    void removeRows(CDatabase& db, bool withLinks, std::vector<disk::HostPath>* hostFiles,
                    std::vector<disk::HostPath>* hostDirectories);

    CDatabase& m_db;
    IPrompter& m_prompter;
    QString m_key; // this deletion's tag on its scratch rows
};

} // namespace wharfside::data
