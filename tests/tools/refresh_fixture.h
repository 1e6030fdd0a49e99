#pragma once

#include "backend_fixture.h"
#include "directory_refresh.h"
#include "odbc_statement.h"
#include "records.h"
#include "refresh_progress.h"
#include "scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace wharfside::testing {

// A root row and the directory "pub" below it, whose host directory lies in a
// temporary folder; the refresh runs synchronously with a scripted prompter, and the
// texts its progress showed on the second line are recorded.
class RefreshTest : public BackendTest {
protected:
    static constexpr qint32 kOwner = 7, kGroup = 3, kDomain = 1;

    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(m_host.isValid());
        top = addRow(0, QString(), true, QString());
        QDir().mkpath(host("pub"));
        pub = addRow(top, "pub", true, host("pub"));
    }

    QString host(const QString& relative) const { return m_host.filePath(relative); }
    void write(const QString& relative, const QByteArray& content = "data")
    {
        QFile f(host(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    qint32 addRow(qint32 parent, const QString& name, bool directory, const QString& path)
    {
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Directory = directory;
        row.m_Path = path;
        row.m_UserID = kOwner, row.m_GroupID = kGroup, row.m_Domain = kDomain;
        row.update();
        return row.m_ID;
    }

    tools::RefreshOptions options(qint32 start)
    {
        tools::RefreshOptions o;
        o.startDirectory = start;
        o.domain = kDomain;
        return o;
    }

    // Runs a refresh as its worker would; the second lines it showed are kept in `shown`.
    tools::CDirectoryRefresh::Flow refresh(const tools::RefreshOptions& o)
    {
        progress.open();
        progress.setObserver([this] {
            const QString second = progress.text().second;
            if (!second.isEmpty() && (shown.empty() || shown.back() != second))
                shown.push_back(second);
        });
        const auto flow = tools::CDirectoryRefresh(db(), prompter, progress, o).run();
        progress.workerDone();
        return flow;
    }

    // The names of a directory's rows, with the row of each.
    std::map<QString, qint32> children(qint32 parent)
    {
        std::map<QString, qint32> names;
        data::CDBFile rows(db());
        rows.setFilter(QStringLiteral("parent=?"), {parent});
        for (rows.open(); !rows.isEOF(); rows.moveNext())
            names[rows.m_Name] = rows.m_ID;
        return names;
    }
    std::unique_ptr<data::CDBFile> row(qint32 id)
    {
        auto r = std::make_unique<data::CDBFile>(db());
        EXPECT_TRUE(r->openById(id));
        return r;
    }

    // From here on the data source refuses every insert, update and delete of Files.
    void refuseFileWrites()
    {
        const QStringList statements =
            m_database->backend() == TestBackend::SQLite
                ? QStringList{QStringLiteral("CREATE TRIGGER no_i BEFORE INSERT ON Files BEGIN "
                                             "SELECT RAISE(ABORT, 'written'); END"),
                              QStringLiteral("CREATE TRIGGER no_u BEFORE UPDATE ON Files BEGIN "
                                             "SELECT RAISE(ABORT, 'written'); END"),
                              QStringLiteral("CREATE TRIGGER no_d BEFORE DELETE ON Files BEGIN "
                                             "SELECT RAISE(ABORT, 'written'); END")}
                : QStringList{QStringLiteral("CREATE FUNCTION no_writes() RETURNS trigger AS $$ "
                                             "BEGIN RAISE EXCEPTION 'written'; END $$ LANGUAGE "
                                             "plpgsql"),
                              QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT OR UPDATE OR "
                                             "DELETE ON files FOR EACH ROW EXECUTE FUNCTION "
                                             "no_writes()")};
        for (const QString& sql : statements) {
            // Taken as it is: the dialect would not leave these texts alone.
            db().takeStatement(sql)->execute({});
        }
    }

    QTemporaryDir m_host;
    CScriptedPrompter prompter;
    tools::CRefreshProgress progress;
    std::vector<QString> shown;
    qint32 top = 0, pub = 0;
};

} // namespace wharfside::testing
