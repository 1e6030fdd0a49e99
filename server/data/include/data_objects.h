#pragma once

#include "database.h"
#include "records.h"

#include <QString>

#include <memory>
#include <mutex>

namespace wharfside::data {

// The shared connection with the long-lived log writer, which the activity log
// requeries instead of building a new object for every row. Created once the
// connection is open; destroyed (the writer first, then the connection) at exit.
// Lookups of entries and accounts go through CVirtualFileSystem and CAccounts, whose
// short-lived objects reuse the connection's prepared statements.
//
// Thread safety: the log writer is used only under its lock.
class CDataObjects {
public:
    explicit CDataObjects(std::unique_ptr<CDatabase> db);
    ~CDataObjects();
    CDataObjects(const CDataObjects&) = delete;
    CDataObjects& operator=(const CDataObjects&) = delete;

    CDatabase& db() { return *m_db; }

    // The log writer's object and its lock, for the activity log.
    CDBLog& logWriter() { return *m_logWriter; }
    std::recursive_mutex& logLock() { return m_logLock; }

private:
    std::unique_ptr<CDatabase> m_db;
    std::recursive_mutex m_logLock;
    std::unique_ptr<CDBLog> m_logWriter;
};

} // namespace wharfside::data
