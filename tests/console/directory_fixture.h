/*
 * Builds, for each test, a fresh SQLite database and a temporary host folder, then seeds them
 * through the admin classes. The seed holds the default domain and "Harbour", users ann and bob in
 * the default domain and carl in Harbour, directories pub, pub/sub and docs under ann's root, a
 * link from bob's root to pub, and three files in pub. Members are initialised in declaration
 * order before the constructor body runs, so db, settings, hostDir and silent all exist when
 * seeding starts. Every admin call is given silent, whose ask answers Ok. The public fields keep
 * the IDs tests compare against, and the query helpers read the database back one value at a time.
 */
#pragma once

// A small installation for the Directories window's tests: two domains, users with
// nested directories attached to host folders, a link and a few files with host files.
#include "database.h"
#include "domain_seeding.h"
#include "prompter.h"
#include "records.h"
#include "temporary_settings.h"
#include "test_database.h"
#include "tree_admin.h"
#include "user_admin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace wharfside::testing {

class CDirectoryFixture {
public:
    // Answers nothing: the fixture builds only what needs no question.
    class CSilentPrompter : public data::IPrompter {
    public:
        void showMessage(const QString&, const QString&) override {}
        // Every question is answered Ok, so admin calls that ask for confirmation go ahead.
        Reply ask(const Question&) override { return {Answer::Ok, false}; }
    };

    CDirectoryFixture()
    {
        admin::seeding::ensureDefaultDomain(*db);
        // The default domain's ID is looked up by name only after ensureDefaultDomain has made
        // sure the row exists.
        defaultDomain = valueOf("select id from home where name='Default'");
        harbour = addDomain("Harbour");
        // The default domain's group named 'system'. groupOf gives 0 when no such group exists.
        system = groupOf(defaultDomain);
        ann = addUser(defaultDomain, "ann");
        bob = addUser(defaultDomain, "bob");
        carl = addUser(harbour, "carl");
        // The roots are read only after their users exist. pub and docs are built under annRoot,
        // and the link under bobRoot.
        annRoot = admin::CTreeAdmin(*db, silent).rootOf(ann);
        bobRoot = admin::CTreeAdmin(*db, silent).rootOf(bob);
        pub = dir(annRoot, "pub");
        sub = dir(pub, "sub");
        docs = dir(annRoot, "docs");
        // A link named "to-pub" under bob's root, pointing at ann's pub directory.
        toPub = *admin::CTreeAdmin(*db, silent).addLink(bobRoot, "to-pub", pub);
        // The three files differ in size, date and title, and one name starts with a capital.
        // notes.txt has an empty title.
        readme = file(pub, "readme.txt", 300, "2024-03-01T10:00:00", "Read me first");
        archive = file(pub, "Archive.zip", 90000, "2023-01-15T08:30:00", "all of it");
        notes = file(pub, "notes.txt", 12, "2025-06-30T18:00:00", "");
    }

    std::unique_ptr<data::CDatabase> connect() const { return database.connect(); }
    QString host(const QString& relative) const { return hostDir.filePath(relative); }

    int valueOf(const QString& sql, const std::vector<data::SqlValue>& params = {}) const
    {
        const auto value = db->queryValue(sql, params);
        // A query that yields no value reads as 0. A missing row therefore looks the same as an ID
        // or count of 0.
        return value ? value->toInt() : 0;
    }
    int count(const QString& where, const std::vector<data::SqlValue>& params = {}) const
    {
        // `where` is pasted into the SQL as text; only the values in params are bound to its ?
        // placeholders.
        return valueOf(QStringLiteral("select count(*) from files where ") + where, params);
    }
    qint32 idOf(qint32 parent, const QString& name) const
    {
        return valueOf(QStringLiteral("select id from files where parent=? and name=?"),
                       {parent, name});
    }
    qint32 groupOf(qint32 domain) const
    {
        return valueOf(QStringLiteral("select id from groups where name='system' and domain=?"),
                       {domain});
    }

    qint32 addDomain(const QString& name)
    {
        data::CDBHome home(*db);
        home.addNew();
        home.m_Name = name;
        home.update();
        // The domain is seeded only after update has given the Home row its ID.
        admin::seeding::seedDomain(*db, home.m_ID);
        return home.m_ID;
    }
    qint32 addUser(qint32 domain, const QString& login)
    {
        // The sheet starts from the domain's 'system' group. That group ID is 0 if the domain has
        // none.
        admin::UserSheet sheet = admin::CUserAdmin::newUser(groupOf(domain));
        sheet.login = login;
        return *admin::CUserAdmin(*db, silent).add(domain, sheet);
    }
    // A directory below `parent` for a host folder made first.
    qint32 dir(qint32 parent, const QString& name)
    {
        // The parent's ID is part of the host folder's name, so parent 5 and "pub" give "d5-pub".
        // Directories with the same name under different parents get different folders.
        const QString path = host(QStringLiteral("d%1-%2").arg(parent).arg(name));
        QDir().mkpath(path);
        return *admin::CTreeAdmin(*db, silent).addDirectory(parent, name, path);
    }
    // A file row with its host file.
    qint32 file(qint32 parent, const QString& name, qint64 size, const char* modified,
                const QString& title)
    {
        data::CDBFile directory(*db);
        directory.openById(parent);
        // The host file goes into the parent row's m_Path, so the parent must be a directory that
        // has a host folder, as dir() makes.
        QFile onDisk(directory.m_Path + u'/' + name);
        onDisk.open(QIODevice::WriteOnly);
        // At most 64 bytes are written, so size 300 gives 64 'x' bytes and size 12 gives 12. Above
        // 64, the row's m_Size and the length on disk differ.
        onDisk.write(QByteArray(static_cast<int>(std::min<qint64>(size, 64)), 'x'));
        data::CDBFile row(*db);
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Size = size, row.m_Title = title;
        // Needs an ISO date string; a string of another form gives an invalid QDateTime.
        row.m_Modified = QDateTime::fromString(QString::fromLatin1(modified), Qt::ISODate);
        // Domain, owner and group are copied from the parent directory's row.
        row.m_Domain = directory.m_Domain, row.m_UserID = directory.m_UserID;
        row.m_GroupID = directory.m_GroupID;
        // The chained assignment sets all three flags to true. The other permission flags keep
        // whatever defaults the record has.
        row.m_UserRead = row.m_UserWrite = row.m_GroupRead = true;
        row.update();
        return row.m_ID;
    }
    QString hostPathOf(qint32 id) const
    {
        data::CDBFile row(*db);
        // An empty QString when no row has this ID.
        return row.openById(id) ? row.m_Path : QString();
    }

    TestDatabase database{TestBackend::SQLite};
    std::unique_ptr<data::CDatabase> db = database.connect();
    CTemporarySettings settings;
    QTemporaryDir hostDir;
    CSilentPrompter silent;
    qint32 defaultDomain = 0, harbour = 0, system = 0;
    qint32 ann = 0, bob = 0, carl = 0, annRoot = 0, bobRoot = 0;
    qint32 pub = 0, sub = 0, docs = 0, toPub = 0;
    qint32 readme = 0, archive = 0, notes = 0;
};

} // namespace wharfside::testing
