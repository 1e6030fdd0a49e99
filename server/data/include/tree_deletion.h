#pragma once

#include <QString>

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
    bool runWithScratchRows(qint32 directoryId, bool physical);
    void collect(qint32 directoryId);
    // Deletes the files of every directory of the tree (their host files too when
    // physical), then removes the emptied host directories, deepest first, then
    // every collected row.
    void removeTree(bool physical);

    CDatabase& m_db;
    IPrompter& m_prompter;
    QString m_key; // this deletion's tag on its scratch rows
};

} // namespace wharfside::data
