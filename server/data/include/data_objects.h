#pragma once

#include "database.h"
#include "records.h"

#include <QString>

#include <memory>
#include <mutex>

namespace wharfside::data {

// The shared connection with the five long-lived record objects that the frequent
// lookups requery instead of building a new result each time. Created once the
// connection is open; destroyed (objects first, then the connection) at exit.
//
// Thread safety: the path walker, the child finder and the log writer are used only
// under their own locks; the group and user lookups belong to the administration
// thread. No method holds two of these locks at once.
class CDataObjects {
public:
    explicit CDataObjects(std::unique_ptr<CDatabase> db);
    ~CDataObjects();
    CDataObjects(const CDataObjects&) = delete;
    CDataObjects& operator=(const CDataObjects&) = delete;

    CDatabase& db() { return *m_db; }

    // Virtual path of an entry from its root, "/"-separated; "/" for a root.
    // Thread-safe (path-walk lock).
    QString virtualPath(qint32 id);
    // True when directory `parent` holds an entry called `name`. Thread-safe.
    bool childExists(qint32 parent, const QString& name);

    // Administration thread only.
    qint32 domainOfGroup(qint32 groupId);
    qint32 systemGroupOf(qint32 domainId);
    QString groupName(qint32 groupId);
    qint32 domainOfUser(qint32 userId);
    qint32 anonymousUserOf(qint32 domainId);
    bool loginExists(const QString& login, qint32 domainId);
    QString userLogin(qint32 userId);

    // The log writer's object and its lock, for the activity log.
    CDBLog& logWriter() { return *m_logWriter; }
    std::recursive_mutex& logLock() { return m_logLock; }

    static QString unknownName() { return QStringLiteral("<Unknown>"); }

private:
    std::unique_ptr<CDatabase> m_db;
    std::recursive_mutex m_pathWalkLock;
    std::recursive_mutex m_childTestLock;
    std::recursive_mutex m_logLock;
    std::unique_ptr<CDBPathFind> m_pathWalker;
    std::unique_ptr<CDBPathFind> m_childFinder;
    std::unique_ptr<CDBGroup> m_groupLookup;
    std::unique_ptr<CDBUser> m_userLookup;
    std::unique_ptr<CDBLog> m_logWriter;
};

} // namespace wharfside::data
