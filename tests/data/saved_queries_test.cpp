// Every saved query answers with each filter and sort the program uses.
#include "backend_fixture.h"
#include "records.h"

#include <functional>

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// One case for the table below. what names the query in failure messages, make builds a fresh
// record object on the connection under test, and filter and sort are applied before open().
struct QueryCase {
    const char* what;
    std::function<std::unique_ptr<CRecordset>(CDatabase&)> make;
    const char* filter; // '?' markers take the value 1
    const char* sort;
};

// Turns a record type into the factory that QueryCase stores.
template <typename T> std::unique_ptr<CRecordset> make(CDatabase& db)
{
    return std::make_unique<T>(db);
}

const QueryCase kQueries[] = {
    {"Files", make<CDBFile>, "ID=?", ""},
    {"Files", make<CDBFile>, "parent=? and directory=no", "name"},
    {"Files", make<CDBFile>, "parent=? and directory=yes", "directory,name"},
    {"Files", make<CDBFile>, "path=?", "id"},
    {"Files", make<CDBFile>,
     "directory=YES and parent in (select id from files where directory=yes and parent=0)", ""},
    {"Files path find", make<CDBPathFind>, "parent=? and name=? and directory=YES", "name"},
    {"Users", make<CDBUser>, "`group`=?", "login"},
    {"Users", make<CDBUser>, "domain=? and login='anonymous'", ""},
    {"Groups", make<CDBGroup>, "domain=? and name='system'", "name"},
    {"Home", make<CDBHome>, "name='Default'", ""},
    {"Block", make<CDBBlock>, "domain=?", "sequence"},
    {"Site List", make<CDBSiteList>, "`group id`=?", ""},
    {"Site Commands", make<CDBSite>, "", ""},
    {"TempDirUsage", make<CTempDirUsage>, "", ""},
    {"Log", make<CDBLog>, "", ""},
    {"Directory", make<CDBDirectory>, "ID=?", ""},
    {"Directory", make<CDBDirectory>, "parent=?", "files.name"},
    {"Directory", make<CDBDirectory>, "parent=? and directory=yes", "directory,files.name"},
    {"Directory", make<CDBDirectory>, "domain=? and directory=yes", "domain,userid,parent"},
    {"Directory", make<CDBDirectory>, "directory=yes", ""},
    {"Comment Dir", make<CDBCommentDir>, "parent=? and directory=NO", "files.name"},
    {"Directory List", make<CDBDirList>, "parent=?", ""},
    {"Directory List", make<CDBDirList>, "id=?", ""},
    {"DirsToDelete", make<CDBDirsToKill>, "deletion=?", "depth desc, id desc"},
    {"DirUsage", make<CDBDirUse>, "deletion=?", ""},
    {"FileUsage", make<CDBFileUsage>, "userid=?", ""},
    {"Group Query", make<CDBGroupQuery>, "`groups`.`id`=?", ""},
    {"User and Group", make<CDBUserGroup>, "domain=?", ""},
    {"UserList", make<CDBUserShort>, "users.id=?", ""},
    {"User Report", make<CDBUserReport>, "domain=?", "domain,login"},
    {"Log Report", make<CDBReportLog>, "userid=?", "id"},
    {"Log Report", make<CDBReportLog>, "domain=?", "domain,login,id"},
    {"Log Report", make<CDBReportLog>, "", "domain,users_1.login,id"},
};

class SavedQueries : public BackendTest {};

TEST_P(SavedQueries, AnswerEveryFilterAndSort)
{
    for (const QueryCase& q : kQueries) {
        auto rs = q.make(db());
        const QString filter = QString::fromUtf8(q.filter);
        // One value per '?', all 1 at first. Keys, parents and domains may point at no row, since
        // only whether the statement runs is checked.
        std::vector<SqlValue> params(static_cast<size_t>(filter.count(u'?')), SqlValue(1));
        // Text columns get text values. In the name filters, name=? is the last marker, so back()
        // is replaced. The path= and deletion= filters have a single marker, so front() is that
        // marker. The deletion value carries a quote on purpose.
        if (filter.contains(QLatin1String("name=?")))
            params.back() = SqlValue("x");
        if (filter.startsWith(QLatin1String("path=")))
            params.front() = SqlValue("/srv");
        if (filter.startsWith(QLatin1String("deletion=")))
            params.front() = SqlValue("a deletion's key");
        rs->setFilter(filter, params);
        rs->setSort(QString::fromUtf8(q.sort));
        // The message names the query, the filter and the sort, so a failing combination can be
        // told apart from the others of the same query.
        EXPECT_NO_THROW(rs->open()) << q.what << " | " << q.filter << " | " << q.sort;
    }
}

// The test adds no rows here, so these are the rows already present in the database. Read by id,
// they must come in this order, and each must have help text.
TEST_P(SavedQueries, ActionAndSiteCommandRowsArePresent)
{
    CDBSite site(db());
    site.setSort("id");
    site.open();
    QStringList names;
    for (; !site.isEOF(); site.moveNext()) {
        names << site.m_Name;
        EXPECT_FALSE(site.m_Help.isEmpty());
    }
    EXPECT_EQ(names.join(u' ').toStdString(),
              "ALLOW ANON CHGRP CHMOD CHOWN DENY IDLE KICK MSG UMSG WHO");
}

// The exception's message must be the backend's own. SQLite says no such table and PostgreSQL says
// does not exist, so either wording is accepted.
TEST_P(SavedQueries, MissingSourceRaisesTheDataSourceMessage)
{
    struct Missing : CRecordset {
        // initialise() runs in the derived constructor, where virtual calls reach the overrides
        // below.
        explicit Missing(CDatabase& db) : CRecordset(db) { initialise(); }
        QString defaultSQL() const override { return "[No Such Table]"; }
        qint32 m_ID = 0;
        void doFieldExchange(CFieldExchange& fx) override { fx.field("ID", m_ID); }
    } rs(db());
    try {
        rs.open();
        FAIL() << "open of a missing table succeeded";
    } catch (const CDBException& e) {
        EXPECT_TRUE(e.message().contains("no such table", Qt::CaseInsensitive) ||
                    e.message().contains("does not exist", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
}

WHARFSIDE_ON_EVERY_BACKEND(SavedQueries);

} // namespace
} // namespace wharfside::testing
