// The record pattern on real tables: add with a fresh key, find, edit, delete, and
// the program's direct statements.
#include "backend_fixture.h"
#include "odbc_statement.h"
#include "records.h"
#include "virtual_file_system.h"

#include <stdexcept>

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Each test runs once for every backend named by the macro at the end of the file. The helper
// below builds the file rows that the tests need through the same record object the program uses.
class RecordPattern : public BackendTest {
protected:
    // Sets the fields between addNew() and update() and reads m_ID only after update(), which is
    // when the backend has given the row its key. Callers pass 0 as the parent for a root row.
    qint32 addFile(qint32 parent, const QString& name, bool directory = false, qint64 size = 0,
                   qint32 owner = 0)
    {
        CDBFile f(db());
        f.addNew();
        f.m_Parent = parent;
        f.m_Name = name;
        f.m_Directory = directory;
        f.m_Size = size;
        f.m_UserID = owner;
        f.update();
        return f.m_ID;
    }
};

// Nothing is opened here, so these are the values the constructors give. A row added without
// setting these fields starts from them, as the check on m_RenameOwnFiles further down shows.
TEST_P(RecordPattern, NewObjectsHoldTheirInitialValues)
{
    CDBUser u(db());
    EXPECT_TRUE(u.m_DeleteOwnFiles && u.m_OverwriteOwnFiles && u.m_RenameOwnFiles);
    EXPECT_FALSE(u.m_Locked);
    EXPECT_EQ(u.m_MaxUsers, 0);
    EXPECT_TRUE(u.m_Login.isEmpty());
    CDBFile f(db());
    // The constructor stamps the current time, so the check allows two seconds either way instead
    // of an exact instant. m_Modified must carry the very same stamp.
    EXPECT_LE(qAbs(f.m_Created.secsTo(QDateTime::currentDateTime())), 2);
    EXPECT_EQ(f.m_Created, f.m_Modified);
    EXPECT_FALSE(f.m_Directory);
    CDBLog l(db());
    EXPECT_TRUE(l.m_TimeStamp.isValid());
}

// Keys come from the backend on update(). A valid key is above 0, and a row added later gets a
// larger key than one added before it.
TEST_P(RecordPattern, InsertAssignsFreshAscendingKeys)
{
    const qint32 a = addFile(0, "");
    const qint32 b = addFile(a, "b");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
}

// Writes values that plain handling would damage: non-Latin text, a leap-day time, the largest
// qint32, a quote inside a name and a 2048-character message. It then reads them back through a
// second object.
TEST_P(RecordPattern, ValuesRoundTrip)
{
    const QString description = QString::fromUtf8("Grüße, ½ and 日本");
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    CDBFile f(db());
    f.addNew();
    f.m_Name = "it's here";
    f.m_Description = description;
    f.m_Modified = when;
    f.m_Size = 2147483647;
    f.m_Directory = true;
    f.m_OtherWrite = true;
    f.update();

    // g is a separate object, so every value below comes from the stored row and not from f's
    // members.
    CDBFile g(db());
    ASSERT_TRUE(g.openById(f.m_ID));
    EXPECT_EQ(g.m_Name.toStdString(), "it's here");
    EXPECT_EQ(g.m_Description, description);
    EXPECT_EQ(g.m_Modified, when);
    EXPECT_EQ(g.m_Size, 2147483647);
    EXPECT_TRUE(g.m_Directory);
    EXPECT_TRUE(g.m_OtherWrite);
    // Only m_OtherWrite was set, so a false m_OtherRead shows that the two flags are stored apart.
    EXPECT_FALSE(g.m_OtherRead);

    CDBUser u(db());
    u.addNew();
    u.m_Login = "o'neil";
    u.m_Message = QString(2048, u'm');
    u.m_Ratio = 255;
    u.m_MaxUsers = 32767;
    u.update();
    CDBUser v(db());
    // Values bind to the '?' markers in order, so the quote in o'neil needs no escaping. Domain 0
    // matches because the user was added without a domain.
    v.setFilter("login=? and domain=?", {QString("o'neil"), 0});
    v.open();
    ASSERT_FALSE(v.isEOF());
    EXPECT_EQ(v.m_Message.size(), 2048);
    EXPECT_EQ(v.m_Ratio, 255);
    EXPECT_EQ(v.m_MaxUsers, 32767);
    // m_RenameOwnFiles was never set before update(), so true here is the constructor's default,
    // written to the row and read back.
    EXPECT_TRUE(v.m_RenameOwnFiles);
}

// Sizes and the space limit keep all 64 bits through every path: insert, edit, a
// bound filter value, the listing queries. The values have other bits set in both
// halves, so keeping only the low 32 bits, or a sign flip at 2^31, shows.
TEST_P(RecordPattern, SizesAndSpaceLimitKeepAll64Bits)
{
    constexpr qint64 big = 0x1'2345'6789;    // above 2^32
    // Its low 32 bits are 0x80000001, which as a signed 32-bit value is -2147483647. A path that
    // truncates would therefore give a negative size rather than a near miss.
    constexpr qint64 bigger = 0x2'8000'0001; // above 2^32 with bit 31 set
    // 3,000,000,000 fits in 32 unsigned bits but not in a signed qint32, where it would wrap to
    // -1,294,967,296.
    constexpr qint64 limit = 3'000'000'000;  // above 2^31
    const qint32 root = addFile(0, "", true);
    const qint32 id = addFile(root, "big.iso", false, big);

    CDBFile f(db());
    ASSERT_TRUE(f.openById(id));
    EXPECT_EQ(f.m_Size, big);
    // edit() followed by update() takes the update route, while addFile took the insert route, so
    // both write routes carry the wide value.
    f.edit();
    f.m_Size = bigger;
    f.update();

    CDBFile bySize(db());
    // The bound filter value is the wide one. A parameter bound as 32 bits would match no row, and
    // the ASSERT below would stop the test.
    bySize.setFilter("size=?", {bigger});
    bySize.open();
    ASSERT_FALSE(bySize.isEOF());
    EXPECT_EQ(bySize.m_ID, id);
    EXPECT_EQ(bySize.m_Size, bigger);

    // CDBDirectory and CDBCommentDir read through the saved listing queries rather than the files
    // table, so the size must also survive those joins.
    CDBDirectory listing(db());
    listing.setFilter("parent=?", {root});
    listing.open();
    ASSERT_FALSE(listing.isEOF());
    EXPECT_EQ(listing.m_Size, bigger);
    CDBCommentDir described(db());
    described.setFilter("parent=? and directory=NO", {root});
    described.open();
    ASSERT_FALSE(described.isEOF());
    EXPECT_EQ(described.m_Size, bigger);

    // The backend does this addition itself: 0x1'2345'6789 + 0x2'8000'0001 = 0x3'A345'678A. The
    // result needs both the full column width and the full bound value.
    db().execute("update files set size=size+? where id=?", {big, id});
    ASSERT_TRUE(f.openById(id));
    EXPECT_EQ(f.m_Size, bigger + big);

    CDBUser u(db());
    u.addNew();
    u.m_Login = "quota";
    u.m_SpaceLimit = limit;
    u.update();
    CDBUser v(db());
    v.setFilter("login=?", {QString("quota")});
    v.open();
    ASSERT_FALSE(v.isEOF());
    EXPECT_EQ(v.m_SpaceLimit, limit);
}

// The name is bound in the filter and checked by childExists three ways: as an exact match, as a
// prefix that must not match, and as text shaped like an added condition.
TEST_P(RecordPattern, NameWithQuoteIsFoundByFilterAndLookup)
{
    const qint32 root = addFile(0, "", true);
    const qint32 id = addFile(root, "o'neil's file.txt");
    CDBFile f(db());
    f.setFilter("parent=? and name=?", {root, QString("o'neil's file.txt")});
    f.open();
    ASSERT_FALSE(f.isEOF());
    EXPECT_EQ(f.m_ID, id);
    const CVirtualFileSystem fs(db());
    EXPECT_TRUE(fs.childExists(root, "o'neil's file.txt"));
    EXPECT_FALSE(fs.childExists(root, "o'neil"));
    // A value that would end the literal and add a condition is only ever a value.
    EXPECT_FALSE(fs.childExists(root, "x' or '1'='1"));
}

// mine still holds the old download count of 0 when it calls update(). The count of 1 surviving
// shows that only the size column was written.
TEST_P(RecordPattern, EditWritesOnlyChangedColumnsAndDeleteRemovesTheRow)
{
    const qint32 root = addFile(0, "", true);
    const qint32 id = addFile(root, "a", false, 10);

    CDBFile mine(db());
    ASSERT_TRUE(mine.openById(id));
    // Another session counts a download meanwhile.
    db().execute("update files set downloads=downloads+1 where id=?", {id});
    mine.edit();
    mine.m_Size = 20;
    mine.update();

    CDBFile check(db());
    ASSERT_TRUE(check.openById(id));
    EXPECT_EQ(check.m_Size, 20);
    EXPECT_EQ(check.m_Downloads, 1);

    // deleteRow() removes the row that check is on. A fresh object then fails openById, so the row
    // is gone from the table and not just from check.
    check.deleteRow();
    CDBFile gone(db());
    EXPECT_FALSE(gone.openById(id));
}

// Rows are inserted as c, a, b, so the a,b,c order can only come from setSort().
TEST_P(RecordPattern, WalksRowsInSortOrderAndRequeries)
{
    const qint32 root = addFile(0, "", true);
    for (const char* n : {"c", "a", "b"})
        addFile(root, n);
    CDBFile f(db());
    f.setFilter("parent=?", {root});
    f.setSort("name");
    f.open();
    QStringList names;
    for (; !f.isEOF(); f.moveNext())
        names << f.m_Name;
    EXPECT_EQ(names.join(u','), "a,b,c");
    addFile(root, "d");
    // requery() runs the statement again with the current filter and sort, so the row added after
    // open() is counted. With a filter that matches nothing, the object is at both EOF and BOF.
    f.requery();
    EXPECT_EQ(f.resultSize(), 4);
    f.setFilter("parent=?", {-1});
    f.requery();
    EXPECT_TRUE(f.isEOF() && f.isBOF());

    // The streaming walk sees the same rows in the same order and keeps none of them;
    // the object opens normally afterwards with the same prepared text.
    f.setFilter("parent=?", {root});
    names.clear();
    // forEachRow() leaves the object closed, so a plain open() must follow before the fields can
    // be read again.
    f.forEachRow([&] { names << f.m_Name; });
    EXPECT_EQ(names.join(u','), "a,b,c,d");
    EXPECT_FALSE(f.isOpen());
    f.open();
    EXPECT_EQ(f.resultSize(), 4);
    EXPECT_EQ(f.m_Name, "a");
}

// With five rows, batch sizes 1, 2, 5 and 6 end a batch before the last row, exactly on it and
// past it. Each size must give the same order as a single walk.
TEST_P(RecordPattern, BatchedWalksKeepTheOrderAcrossBatchesAndCleanUp)
{
    const qint32 root = addFile(0, "", true);
    for (const char* n : {"e", "c", "a", "d", "b"})
        addFile(root, n);
    CDBFile f(db());
    f.setFilter("parent=?", {root});
    f.setSort("name");
    QStringList names;
    // Batch sizes that end on, before and after the last row.
    for (const int batch : {1, 2, 5, 6}) {
        names.clear();
        // The same object runs every size in turn, so each walk must start again from the first
        // row.
        f.forEachRowInBatches([&] { names << f.m_Name; }, batch);
        EXPECT_EQ(names.join(u','), "a,b,c,d,e") << batch;
    }
    // A walk that ends early leaves nothing held behind, and the next one starts anew.
    names.clear();
    // The callback throws on the third row, which is the first row of the second batch of two. The
    // walk is therefore left partway through the rows.
    EXPECT_THROW(f.forEachRowInBatches(
                     [&] {
                         names << f.m_Name;
                         if (names.size() == 3)
                             throw std::runtime_error("stop");
                     },
                     2),
                 std::runtime_error);
    // What a walk holds differs by backend: a temporary table on SQLite, and a cursor whose name
    // starts with wharfside_walk on PostgreSQL. A count of 0 after the throw means nothing was
    // left open.
    const char* held = GetParam() == ::wharfside::testing::TestBackend::SQLite
                           ? "select count(*) from sqlite_temp_master where type='table'"
                           : "select count(*) from pg_cursors where name like 'wharfside_walk%'";
    EXPECT_EQ(db().queryValue(held)->toInt(), 0);
    names.clear();
    f.forEachRowInBatches([&] { names << f.m_Name; }, 2);
    EXPECT_EQ(names.join(u','), "a,b,c,d,e");
}

// returnStatement() keeps a prepared statement, and a later takeStatement() for the same text
// hands that same object out again instead of preparing a new one.
TEST_P(RecordPattern, PreparedStatementsServeAgainWithFreshResults)
{
    const QString count = db().dialect().translate("select count(*) from files");
    auto first = db().takeStatement(count);
    const COdbcStatement* kept = first.get();
    db().returnStatement(std::move(first));
    auto again = db().takeStatement(count);
    EXPECT_EQ(again.get(), kept);
    db().returnStatement(std::move(again));

    // Kept statements read what was written since their last use, through direct
    // queries and through record objects alike.
    const qint32 root = addFile(0, "", true);
    // count was prepared and run before the root row existed, yet it now sees 1 row. A kept
    // statement therefore runs again rather than replaying an old result.
    EXPECT_EQ(db().queryValue("select count(*) from files")->toInt(), 1);
    for (const char* name : {"a", "b"}) {
        addFile(root, name);
        CDBFile children(db());
        children.setFilter("parent=?", {root});
        children.open();
        // The expected count grows by one each time round: 1 after a, 2 after b.
        EXPECT_EQ(children.resultSize(), name[0] == 'a' ? 1 : 2);
    }
    EXPECT_EQ(db().queryValue("select count(*) from files")->toInt(), 3);

    // A statement that failed is not kept, and the same text runs afterwards.
    const QString insert = "insert into files (id, name) values (?, ?)";
    // The key root is already taken, so the insert fails. The same text with the free key root +
    // 100 then inserts 1 row.
    EXPECT_THROW(db().execute(insert, {root, "duplicate key"}), CDBException);
    EXPECT_EQ(db().execute(insert, {root + 100, "fresh key"}), 1);

    // Statements of an earlier connection are never handed out on a later one.
    auto old = db().takeStatement(count);
    // old was taken before close(), so it belongs to the earlier connection. Returning it
    // afterwards must not put it back into use, as the generation check on the next take confirms.
    db().close();
    db().open(m_database->dsn(), m_database->login(), m_database->password());
    db().returnStatement(std::move(old));
    auto current = db().takeStatement(count);
    EXPECT_EQ(current->generation(), db().generation());
    db().returnStatement(std::move(current));
    // Four rows: the root, a, b and the row with key root + 100.
    EXPECT_EQ(db().queryValue("select count(*) from files")->toInt(), 4);
}

// The statements keep the program's own spellings, such as delete *, YES and backquoted names with
// spaces. Each must run on every backend.
TEST_P(RecordPattern, DirectStatementsOfTheProgramRun)
{
    const qint32 root = addFile(0, "", true);
    addFile(root, "x");
    CDBUser u(db());
    u.addNew();
    u.m_Login = "anonymous";
    u.m_Domain = 7;
    u.m_Group = 3;
    u.update();
    CDBSiteList s(db());
    s.addNew();
    s.m_GroupID = 3;
    s.m_SiteID = 4;
    s.update();
    CTempDirUsage t(db());
    t.addNew();
    t.m_ID = root;
    t.m_Deletion = "k";
    t.update();

    // params bind in order to the '?' markers. An empty vector is for a statement without markers.
    const struct {
        const char* sql;
        std::vector<SqlValue> params;
    } statements[] = {
        {"update users set downloads=downloads+1 where id=?", {u.m_ID}},
        {"update users set uploads=uploads+1 where id=?", {u.m_ID}},
        {"update files set downloads=downloads+1 where id=?", {root}},
        {"update users set locked=YES where login='anonymous' and domain=?", {7}},
        {"UPDATE users SET `group`=? WHERE `group`=?", {4, 3}},
        {"UPDATE files SET groupid=? WHERE groupid=?", {4, 3}},
        {"update files set parent=? where id=?", {root, root}},
        {"delete * from `site list` where `group id`=?", {3}},
        {"delete from `site list` where `domain id`=?", {0}},
        {"delete from block where domain=?", {7}},
        {"DELETE FROM Files WHERE link IN (SELECT id FROM TempDirUsage WHERE deletion=?)", {"k"}},
        {"delete from files where id in (select id from tempdirusage where deletion=?)", {"k"}},
        {"DELETE FROM TempDirUsage WHERE deletion=?", {"k"}},
        {"delete * from files where id=?", {root}},
        {"delete from log", {}},
        {"delete from groups where id=?", {1}},
        {"delete from users where domain=?", {7}},
    };
    // EXPECT rather than ASSERT lets the loop go on after a failure, and the SQL text names the
    // statement that failed.
    for (const auto& st : statements)
        EXPECT_NO_THROW(db().execute(st.sql, st.params)) << st.sql;

    // The site-list row, group 3, goes with the `group id`=3 delete, because the later group
    // renumbering touched only users and files. The anonymous user goes with the domain 7 delete.
    CDBSiteList left(db());
    left.open();
    EXPECT_TRUE(left.isEOF());
    CDBUser anon(db());
    anon.setFilter("login='anonymous'");
    anon.open();
    EXPECT_TRUE(anon.isEOF());
}

// CDBDirectory reads a saved query, so addNew() throws CDBException instead of starting a new row.
TEST_P(RecordPattern, SavedQueriesCannotBeChanged)
{
    CDBDirectory d(db());
    EXPECT_THROW(d.addNew(), CDBException);
}

WHARFSIDE_ON_EVERY_BACKEND(RecordPattern);

} // namespace
} // namespace wharfside::testing
