#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace wharfside::data {

class CDatabase;
class CDBDirectory;
class CDBUserReport;

// An entry as the tree report shows it.
struct TreeEntry {
    qint32 id = 0;
    QString name;
    qint32 link = 0; // the entry a link stands for; 0 for files and directories
};

// The rows the user, file and tree reports read, in the orders the reports show them.
// Every walk hands each row to `visit` in turn without keeping the result; `visit`
// reads the row and must not change it.
//
// A cheap value over a connection; every call uses record objects of its own.
class CReportStore {
public:
    explicit CReportStore(CDatabase& db) : m_db(db) {}

    // ---- user report ---------------------------------------------------------------
    // Each user with the count and size of the entries they own, by domain and login;
    // only those of `domainId` unless it is 0.
    void forEachUserSummary(qint32 domainId,
                            const std::function<void(const CDBUserReport&)>& visit) const;

    // ---- file report ---------------------------------------------------------------
    // The directories of one domain, or those directly below `parentId` when
    // `domainId` is 0, or every directory when both are 0; by domain, owner and parent.
    void forEachListedDirectory(qint32 domainId, qint32 parentId,
                                const std::function<void(const CDBDirectory&)>& visit) const;
    // The entries of a directory, files before directories, each by name.
    void forEachListedEntryIn(qint32 directoryId,
                              const std::function<void(const CDBDirectory&)>& visit) const;

    // ---- tree report ---------------------------------------------------------------
    std::optional<TreeEntry> treeEntry(qint32 entryId) const;
    // The entries directly below `parentId` by name, only its directories when
    // `directoriesOnly`. A list, not a walk: the report descends into each entry
    // before it reads the next.
    std::vector<TreeEntry> treeEntriesIn(qint32 parentId, bool directoriesOnly) const;

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
