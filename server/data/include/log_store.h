#pragma once

#include <QtGlobal>

#include <functional>

namespace wharfside::data {

class CDatabase;
class CDBReportLog;

// The activity log as the log report reads it and the operator clears it. The rows
// come from one ordered query the database holds, a batch at a time, so the log is
// never held whole in memory, whatever its length.
//
// A cheap value over a connection; every call uses record objects of its own.
class CLogStore {
public:
    explicit CLogStore(CDatabase& db) : m_db(db) {}

    // The rows of one user in the order they were written when `userId` is not 0;
    // else those of one domain (every domain when `domainId` is 0) by domain, login
    // and order written. Rows of users that no longer exist have domain 0 and an
    // empty login, so they come first. `visit` reads each row in turn.
    void forEachReportRow(qint32 userId, qint32 domainId,
                          const std::function<void(const CDBReportLog&)>& visit) const;

    // Deletes every row of the log.
    void clear();

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
