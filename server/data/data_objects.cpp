#include "data_objects.h"

namespace wharfside::data {

CDataObjects::CDataObjects(std::unique_ptr<CDatabase> db)
    : m_db(std::move(db)), m_pathWalker(std::make_unique<CDBPathFind>(*m_db)),
      m_childFinder(std::make_unique<CDBPathFind>(*m_db)),
      m_groupLookup(std::make_unique<CDBGroup>(*m_db)),
      m_userLookup(std::make_unique<CDBUser>(*m_db)), m_logWriter(std::make_unique<CDBLog>(*m_db))
{
    // The objects are opened on first use with their filter; opening them here on the
    // whole table would read every row for nothing.
}

CDataObjects::~CDataObjects()
{
    m_pathWalker.reset();
    m_childFinder.reset();
    m_groupLookup.reset();
    m_userLookup.reset();
    m_logWriter.reset();
    m_db.reset();
}

QString CDataObjects::virtualPath(qint32 id)
{
    std::lock_guard lock(m_pathWalkLock);
    CDBPathFind& rs = *m_pathWalker;
    QString result;
    rs.setFilter(QStringLiteral("id=?"), {id});
    rs.requery();
    if (rs.isEOF())
        return result;
    // Walk to the root; a missing row ends the walk with what has been gathered.
    for (int depth = 0; depth < 1000; ++depth) {
        if (rs.m_Parent == 0)
            break;
        result.prepend(u'/' + rs.m_Name);
        rs.setFilter(QStringLiteral("id=?"), {rs.m_Parent});
        rs.requery();
        if (rs.isEOF())
            break;
    }
    return result.isEmpty() ? QStringLiteral("/") : result;
}

bool CDataObjects::childExists(qint32 parent, const QString& name)
{
    std::lock_guard lock(m_childTestLock);
    m_childFinder->setFilter(QStringLiteral("parent=? and name=?"), {parent, name});
    m_childFinder->requery();
    return !m_childFinder->isEOF();
}

qint32 CDataObjects::domainOfGroup(qint32 groupId)
{
    m_groupLookup->setFilter(QStringLiteral("id=?"), {groupId});
    m_groupLookup->requery();
    return m_groupLookup->isEOF() ? 0 : m_groupLookup->m_Domain;
}

qint32 CDataObjects::systemGroupOf(qint32 domainId)
{
    m_groupLookup->setFilter(QStringLiteral("name='system' and domain=?"), {domainId});
    m_groupLookup->requery();
    return m_groupLookup->isEOF() ? 0 : m_groupLookup->m_ID;
}

QString CDataObjects::groupName(qint32 groupId)
{
    m_groupLookup->setFilter(QStringLiteral("id=?"), {groupId});
    m_groupLookup->requery();
    return m_groupLookup->isEOF() ? unknownName() : m_groupLookup->m_Name;
}

qint32 CDataObjects::domainOfUser(qint32 userId)
{
    m_userLookup->setFilter(QStringLiteral("id=?"), {userId});
    m_userLookup->requery();
    return m_userLookup->isEOF() ? 0 : m_userLookup->m_Domain;
}

qint32 CDataObjects::anonymousUserOf(qint32 domainId)
{
    m_userLookup->setFilter(QStringLiteral("login='anonymous' and domain=?"), {domainId});
    m_userLookup->requery();
    return m_userLookup->isEOF() ? 0 : m_userLookup->m_ID;
}

bool CDataObjects::loginExists(const QString& login, qint32 domainId)
{
    m_userLookup->setFilter(QStringLiteral("login=? and domain=?"), {login, domainId});
    m_userLookup->requery();
    return !m_userLookup->isEOF();
}

QString CDataObjects::userLogin(qint32 userId)
{
    m_userLookup->setFilter(QStringLiteral("id=?"), {userId});
    m_userLookup->requery();
    return m_userLookup->isEOF() ? unknownName() : m_userLookup->m_Login;
}

} // namespace wharfside::data
