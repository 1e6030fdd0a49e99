/*
 * Creates the built-in rows a domain needs: a group named system, a user named anonymous in that
 * group, and a root directory entry owned by that user and linked back to it. ensureDefaultDomain
 * adds the domain named Default when it is missing and then seeds it. seedDomain can run again on
 * a domain that is already seeded: it reuses an existing system group and returns early when
 * anonymous exists. When an insert leaves no usable row, a CDBException is thrown.
 */
#include "domain_seeding.h"

#include "account_store.h"
#include "db_exception.h"
#include "clock.h"
#include "records.h"

namespace wharfside::admin::seeding {

using namespace wharfside::data;

void ensureDefaultDomain(CDatabase& db)
{
    const QString name = QStringLiteral("Default");
    if (CAccountStore(db).domainNamed(name))
        return;
    CDBHome home(db);
    home.addNew();
    home.m_Name = name;
    home.update(); // the insert leaves the new row's key in m_ID
    // A zero key means the insert gave no row; seeding would otherwise attach rows to domain 0.
    if (home.m_ID == 0)
        throw CDBException(QStringLiteral("The domain Default could not be added."));
    seedDomain(db, home.m_ID);
}

void seedDomain(CDatabase& db, qint32 domainId)
{
    const CAccountStore store(db);
    qint32 systemGroup = 0;
    if (const auto group = store.groupNamed(domainId, QStringLiteral("system"))) {
        systemGroup = group->m_ID;
    } else {
        CDBGroup added(db);
        added.addNew();
        added.m_Name = QStringLiteral("system");
        added.m_Domain = domainId;
        added.update();
        systemGroup = added.m_ID;
    }

    // An existing anonymous user means the domain was already seeded, so no second root directory
    // is made.
    if (store.userNamed(domainId, QStringLiteral("anonymous")))
        return;
    qint32 anonymous = 0;
    {
        CDBUser user(db);
        user.addNew();
        user.m_Login = QStringLiteral("anonymous");
        user.m_Group = systemGroup;
        user.m_Domain = domainId;
        user.m_Name = QStringLiteral("Anonymous User");
        user.m_MaxUsers = 255;
        user.m_Password.clear();
        user.m_StartDirectory = QStringLiteral("/");
        user.m_LastOn = currentTimeToTheSecond();
        // A new account object starts with every file right; the public account keeps
        // the table's defaults instead, so strangers cannot delete, rename or replace
        // uploads.
        user.m_DeleteOwnFiles = user.m_RenameOwnFiles = user.m_OverwriteOwnFiles = false;
        user.update();
        anonymous = user.m_ID;
    }
    // The root must come after the user because it records anonymous as its owner, and the user's
    // m_RootDirectory can only be set once the root's key exists. That is why the user is opened
    // again below and updated.
    const qint32 root = createRootDirectoryRow(db, domainId, systemGroup, anonymous, true);
    // Opened again by key, because the object that inserted the user went out of scope at the end
    // of the block.
    const auto user = store.user(anonymous);
    if (!user)
        throw CDBException(QStringLiteral("The user anonymous could not be added."));
    user->edit();
    user->m_RootDirectory = root;
    user->update();
}

// An empty name with parent 0 marks the row as a root; isRoot in entry_admin tests only the empty
// name. The owner gets read, write and execute; others get read and execute only when
// othersMayEnter is true, and never write.
qint32 createRootDirectoryRow(CDatabase& db, qint32 domainId, qint32 groupId, qint32 userId,
                              bool othersMayEnter)
{
    CDBFile file(db);
    file.addNew();
    file.m_Name.clear();
    file.m_Parent = 0;
    file.m_Path.clear();
    file.m_Directory = true;
    file.m_Title = QStringLiteral("Root Directory");
    file.m_UserID = userId;
    file.m_GroupID = groupId;
    file.m_Domain = domainId;
    file.m_UserRead = file.m_UserWrite = file.m_UserExecute = true;
    file.m_OtherRead = file.m_OtherExecute = othersMayEnter;
    file.m_OtherWrite = false;
    file.m_Downloads = 0;
    file.m_Link = 0;
    file.m_Created = file.m_Modified = file.m_LastRead = currentTimeToTheSecond();
    file.update(); // the insert leaves the new row's key in m_ID
    return file.m_ID;
}

} // namespace wharfside::admin::seeding
