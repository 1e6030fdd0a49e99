#pragma once

#include "backend_fixture.h"
#include "odbc_statement.h"
#include "records.h"
#include "virtual_file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace wharfside::testing {

// A virtual tree whose directories point into a temporary host directory: each
// directory row's Path is its host directory, each file row has its host file.
class FileSystemTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(m_host.isValid());
    }

    data::CVirtualFileSystem fs() { return data::CVirtualFileSystem(db()); }

    // A root row: no host directory of its own, like a user's root.
    qint32 root() { return add(0, QString(), true, QString()); }
    // A directory row below `parent`, with its host directory under the parent's
    // (or directly in the temporary directory below a root).
    qint32 dir(qint32 parent, const QString& name)
    {
        const QString parentHost = hostOf(parent);
        const QString host = (parentHost.isEmpty() ? m_host.path() : parentHost) + u'/' + name;
        QDir().mkpath(host);
        return add(parent, name, true, host);
    }
    qint32 file(qint32 parent, const QString& name, const QByteArray& content = "data")
    {
        QFile f(hostOf(parent) + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return add(parent, name, false, QString());
    }
    qint32 link(qint32 parent, const QString& name, qint32 target)
    {
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent;
        row.m_Name = name;
        row.m_Directory = true;
        row.m_Link = target;
        row.update();
        return row.m_ID;
    }

    QString hostOf(qint32 directory)
    {
        data::CDBFile row(db());
        return row.openById(directory) ? row.m_Path : QString();
    }
    // Writes a host file without a row.
    void touch(const QString& relative, const QByteArray& content = {})
    {
        QFile f(host(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString host(const QString& relative) const { return m_host.filePath(relative); }
    bool onDisk(const QString& relative) const { return QFileInfo::exists(host(relative)); }
    bool rowExists(qint32 id) { return fs().entry(id) != nullptr; }
    int rows(const char* table)
    {
        return db().queryValue(QStringLiteral("select count(*) from ") + table)->toInt();
    }

    // Makes the data source refuse to write any Files row named "boom", so a test can
    // fail the second step of an operation after its first has succeeded.
    void refuseRowsNamedBoom()
    {
        const QStringList statements =
            m_database->backend() == TestBackend::SQLite
                ? QStringList{QStringLiteral("CREATE TRIGGER boom_i BEFORE INSERT ON Files WHEN "
                                             "NEW.Name='boom' BEGIN SELECT RAISE(ABORT, "
                                             "'refused'); END"),
                              QStringLiteral("CREATE TRIGGER boom_u BEFORE UPDATE ON Files WHEN "
                                             "NEW.Name='boom' BEGIN SELECT RAISE(ABORT, "
                                             "'refused'); END")}
                : QStringList{
                      QStringLiteral("CREATE FUNCTION refuse_boom() RETURNS trigger AS $$ BEGIN IF "
                                     "NEW.name = 'boom' THEN RAISE EXCEPTION 'refused'; END IF; "
                                     "RETURN NEW; END $$ LANGUAGE plpgsql"),
                      QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT OR UPDATE "
                                     "ON files FOR EACH ROW EXECUTE FUNCTION "
                                     "refuse_boom()")};
        for (const QString& sql : statements) {
            // Taken as it is: the dialect would not leave these texts alone.
            db().takeStatement(sql)->execute({});
        }
    }

    QTemporaryDir m_host;

private:
    qint32 add(qint32 parent, const QString& name, bool directory, const QString& path)
    {
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent;
        row.m_Name = name;
        row.m_Directory = directory;
        row.m_Path = path;
        row.m_UserRead = row.m_UserWrite = row.m_UserExecute = true;
        row.update();
        return row.m_ID;
    }
};

} // namespace wharfside::testing
