#pragma once

#include "admin_fixture.h"
#include "tree_admin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace wharfside::testing {

// Users with root directories, and host directories in a temporary folder: a tree the
// way the administration builds it.
class TreeTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        ASSERT_TRUE(m_host.isValid());
    }

    admin::CTreeAdmin tree() { return admin::CTreeAdmin(db(), prompter); }

    // A user of the default domain; returns its root directory.
    qint32 userRoot(const QString& login)
    {
        admin::UserSheet s = admin::CUserAdmin::newUser(systemGroup(defaultDomain));
        s.login = login;
        const qint32 id = *users().add(defaultDomain, s);
        return tree().rootOf(id);
    }
    // A directory below `parent` for a host directory made first.
    qint32 dir(qint32 parent, const QString& name)
    {
        QDir().mkpath(host(name));
        const auto id = tree().addDirectory(parent, name, host(name));
        EXPECT_TRUE(id) << name.toStdString();
        return id.value_or(0);
    }
    // A file row with its host file.
    qint32 file(qint32 parent, const QString& name, const QByteArray& content = "data")
    {
        data::CDBFile dir(db());
        dir.openById(parent);
        QFile f(dir.m_Path + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Size = content.size();
        row.m_Domain = dir.m_Domain, row.m_UserID = dir.m_UserID, row.m_GroupID = dir.m_GroupID;
        row.update();
        return row.m_ID;
    }
    QString host(const QString& relative) const { return m_host.filePath(relative); }
    bool rowExists(qint32 id) { return count("files", "id=?", {id}) == 1; }
    qint32 parentOf(qint32 id)
    {
        return db().queryValue("select parent from files where id=?", {id})->toInt();
    }

    QTemporaryDir m_host;
};

} // namespace wharfside::testing
