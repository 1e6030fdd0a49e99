#pragma once

#include "virtual_file_system.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace wharfside::data {

class CDatabase;
class CRefreshRow;
class CTransaction;

// A row a refresh adds. Files get no Path: this host has no short alternative names.
struct NewRefreshRow {
    QString name, path;
    qint32 parent = 0, domain = 0, owner = 0, group = 0;
    bool directory = false;
    PermissionBits bits{};
    qint64 size = 0;
    QDateTime created, modified, lastRead;
};

// The Files rows a refresh reads and writes, directory by directory.
//
// A cheap value over a connection; every call uses record objects of its own.
class CRefreshStore {
public:
    explicit CRefreshStore(CDatabase& db) : m_db(db) {}

    // The rows directly below the directory by name, positioned in turn so `visit` may
    // edit or delete them; the walk ends early when `visit` returns false.
    void forEachRowIn(qint32 directoryId, const std::function<bool(CRefreshRow&)>& visit);
    // The directories directly below it by name, links left out: they lead into
    // directories refreshed where they live.
    std::vector<qint32> plainSubdirectoriesOf(qint32 directoryId) const;
    // Adds the rows in one statement: a large directory's rows cost a few statements
    // instead of one round trip each.
    void addRows(const std::vector<NewRefreshRow>& rows);

private:
    CDatabase& m_db;
};

// Opens one transaction for a directory's changes at its first write, so a directory
// that needs none costs the database nothing. Only for a connection no other thread
// writes on meanwhile (a refresh run's own one).
class CDirectoryWrites {
public:
    explicit CDirectoryWrites(CDatabase& db);
    ~CDirectoryWrites();
    CDirectoryWrites(const CDirectoryWrites&) = delete;
    CDirectoryWrites& operator=(const CDirectoryWrites&) = delete;

    void beforeWrite();
    // Makes the directory's changes last; without it they are rolled back.
    void commit();

private:
    CDatabase& m_db;
    std::unique_ptr<CTransaction> m_transaction;
};

} // namespace wharfside::data
