// The four reports byte for byte against small expected files, their selections, and
// clearing the log.
#include "backend_fixture.h"
#include "fixed_time.h"
#include "records.h"
#include "reports.h"
#include "scripted_prompter.h"

#include <QTemporaryDir>

using namespace wharfside::tools;
using Answer = wharfside::data::IPrompter::Answer;

namespace wharfside::testing {
namespace {

// Two domains: "Default" with the groups staff and guests, the users alice (who owns
// a directory with two files, and a link that carol made), bob (locked, owns nothing) and carol;
// and "Harbour" with dave. The log holds actions of alice, of the public account from two
// addresses, and of a session that never logged in.
class Reports : public BackendTest {
protected:
    // The order of the steps matters. Domains come before their groups, and groups before users.
    // Alice's root row must exist before her Root Directory column can name it, and the files must
    // exist before the log refers to one by id.
    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        home = domain("Default");
        harbour = domain("Harbour");
        staff = group("staff", home);
        guests = group("guests", home);
        alice = user("alice", home, staff, "Alice Archer");
        bob = user("bob", home, guests, "Bob Bright");
        carol = user("carol", home, staff, "Carol Cole");
        anonymous = user("anonymous", home, guests, "Public");
        dave = user("dave", harbour, group("crew", harbour), "Dave Dock");
        // Only alice gets an address, a last-on time and counts, so these fields show up only in
        // her block of the user report.
        db().execute("update users set [Address 1]='1 Quay Street', [Address 2]='Harbour Side', "
                     "city='Portsmouth', state='Hants', postal='PO1 3AB', country='UK', "
                     "[Last On]=?, [Max Users]=2, downloads=3, uploads=14 where id=?",
                     {QDateTime(QDate(2024, 3, 6), QTime(9, 15)), alice});
        db().execute("update users set locked=? where id=?", {true, bob});

        // A row with parent 0 and no name. Linking it through Root Directory makes it alice's root
        // in the reports.
        aliceRoot = entry(0, QString(), alice, true, 0, home);
        db().execute("update users set [Root Directory]=? where id=?", {aliceRoot, alice});
        pub = entry(aliceRoot, "pub", alice, true, 0, home, "/srv/ftp/alice/pub");
        entry(pub, "notes.txt", alice, false, 2500, home);
        // The only file with a date other than the default of 2024-02-29.
        entry(pub, "old.zip", alice, false, 100, home, QString(), QDate(2019, 5, 1));
        deep = entry(pub, "deep", alice, true, 0, home, "/srv/ftp/alice/pub/deep");
        // carol's link in alice's root: it sorts after alice's own directories.
        db().execute("insert into files (parent, name, directory, link, userid, groupid, domain) "
                     "values (?, 'to-deep', ?, ?, ?, ?, ?)",
                     {aliceRoot, true, deep, carol, staff, home});

        log(0, "10.0.0.9", 4, 0, QString(), 0);           // a session that never logged in
        log(alice, "10.0.0.1", 3, 0, QString(), 1);       // login: the address
        // Pub + 1 is the id of notes.txt, the row inserted right after pub. This holds only when
        // ids are handed out one after another.
        log(alice, "10.0.0.1", 2, pub + 1, QString(), 2); // download: the file
        // This action carries a host path in m_More instead of a file id.
        log(alice, "10.0.0.1", 12, 0, "/srv/ftp/alice/pub/gone.txt", 3);
        log(anonymous, "10.0.0.7", 3, 0, QString(), 4);
        log(anonymous, "10.0.0.8", 3, 0, QString(), 5); // another address: another heading
        // Dave's entry is the only one in Harbour, so "Hello console" marks the domain-limited
        // log.
        log(dave, "10.0.0.5", 9, 0, "Hello console", 6);
    }

    qint32 domain(const QString& name)
    {
        data::CDBHome row(db());
        row.addNew();
        row.m_Name = name;
        row.update();
        return row.m_ID;
    }
    qint32 group(const QString& name, qint32 domain)
    {
        data::CDBGroup row(db());
        row.addNew();
        row.m_Name = name, row.m_Domain = domain;
        row.update();
        return row.m_ID;
    }
    qint32 user(const QString& login, qint32 domain, qint32 group, const QString& name)
    {
        data::CDBUser row(db());
        row.addNew();
        row.m_Login = login, row.m_Domain = domain, row.m_Group = group, row.m_Name = name;
        row.update();
        return row.m_ID;
    }
    // Every row is put in the staff group and is readable by owner, group and others. Execute goes
    // to directories only. Files get 7 downloads and directories 0.
    qint32 entry(qint32 parent, const QString& name, qint32 owner, bool directory, qint64 size,
                 qint32 domain, const QString& path = {}, const QDate& modified = {2024, 2, 29})
    {
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_UserID = owner;
        row.m_GroupID = staff, row.m_Domain = domain, row.m_Directory = directory;
        row.m_Size = size, row.m_Path = path;
        row.m_Modified = QDateTime(modified, QTime(16, 45));
        row.m_UserRead = row.m_UserWrite = row.m_GroupRead = row.m_OtherRead = true;
        row.m_UserExecute = directory;
        row.m_Downloads = directory ? 0 : 7;
        row.update();
        return row.m_ID;
    }
    void log(qint32 userId, const QString& ip, int action, qint32 fileId, const QString& more,
             int minute)
    {
        data::CDBLog row(db());
        row.addNew();
        row.m_UserID = userId, row.m_IP = ip, row.m_ActionID = action, row.m_FileID = fileId;
        row.m_More = more;
        // Every entry falls on the same day, so the minute alone sets their order.
        row.m_TimeStamp = QDateTime(QDate(2024, 3, 5), QTime(10, minute));
        row.update();
    }

    // Writes the report and returns its bytes.
    QByteArray report(ReportKind kind, const ReportSelection& selection = {},
                      bool summariesOnly = false)
    {
        ReportRequest request;
        request.kind = kind;
        request.output = m_dir.filePath("report.txt");
        // With selectedOnly set, the selection limits the report. A failed write shows up as the
        // "<missing ...>" text from bytesOf.
        request.selectedOnly = true;
        request.selection = selection;
        request.summariesOnly = summariesOnly;
        EXPECT_TRUE(CReports(db(), prompter).write(request));
        return bytesOf(request.output);
    }

    // Declared as a member so the fixed clock and UTC zone last for the whole test. The date lines
    // then match the expected files.
    CFixedTime fixed;
    QTemporaryDir m_dir;
    CScriptedPrompter prompter;
    qint32 home = 0, harbour = 0, staff = 0, guests = 0;
    qint32 alice = 0, bob = 0, carol = 0, anonymous = 0, dave = 0;
    qint32 aliceRoot = 0, pub = 0, deep = 0;
};

TEST_P(Reports, EachReportMatchesItsExpectedFile)
{
    EXPECT_EQ(report(ReportKind::Users), expected("user_report.txt"));
    EXPECT_EQ(report(ReportKind::Files), expected("file_report.txt"));
    EXPECT_EQ(report(ReportKind::Tree), expected("tree_report.txt"));
    EXPECT_EQ(report(ReportKind::Log), expected("log_report.txt"));

    // With the check box clear, a selection limits nothing.
    ReportRequest unchecked;
    unchecked.kind = ReportKind::Users;
    unchecked.output = m_dir.filePath("all.txt");
    // The fields are domain, group, user and directory, in that order. Unlike report(), this
    // request never sets selectedOnly, and the Harbour-only selection still gives the full report.
    unchecked.selection = {harbour, 0, 0, 0};
    ASSERT_TRUE(CReports(db(), prompter).write(unchecked));
    EXPECT_EQ(bytesOf(unchecked.output), expected("user_report.txt"));
}

TEST_P(Reports, SelectionsLimitEachReportAsItsTableSays)
{
    // Thirty directories nested in pub: indentation stops at 54 blanks.
    qint32 parent = deep;
    // In the tree rooted at pub, each level adds 2 blanks: deep at 2, n0 at 4, n25 at 54. N26 to
    // n29 would need 56 to 62 blanks but stay at 54.
    for (int level = 0; level < 30; ++level)
        parent = entry(parent, QStringLiteral("n%1").arg(level), alice, true, 0, home);
    const QByteArray tree = expected("tree_report.txt");
    // Everything before the first domain line, so a limited tree is checked to begin right after
    // the same heading.
    const QByteArray heading = tree.left(tree.indexOf("D Default"));

    const struct {
        const char* what;
        ReportKind kind;
        ReportSelection selection;
        bool summariesOnly;
        std::vector<QByteArray> present, absent;
    } cases[] = {
        {"users of one domain",
         ReportKind::Users,
         {harbour, 0, 0, 0},
         false,
         {"dave ", "Domain Summary:"},
         {"alice", "System Summary"}},
        {"files of a user: the directories in the root",
         ReportKind::Files,
         {0, 0, alice, 0},
         false,
         {"pub\r\n  Path: /srv/ftp/alice/pub\r\n", "to-deep\r\n"},
         {"root directory", "\r\ndeep\r\n  Path"}},
        {"files of a domain, summaries only",
         ReportKind::Files,
         {home, 0, 0, 0},
         true,
         {"alice root directory\r\n  Path: \r\n    2 files, 0 bytes\r\n", "n29\r\n"},
         {"    drwx", "Harbour"}},
        {"tree of a user",
         ReportKind::Tree,
         {home, staff, alice, pub},
         false,
         {heading + "U alice (Alice Archer)\r\n  P pub\r\n    P deep\r\n", "  L to-deep\r\n"},
         {"G staff", "D Default"}},
        {"tree of a group",
         ReportKind::Tree,
         {home, staff, 0, 0},
         false,
         {heading + "G staff\r\n  U alice", "  U carol (Carol Cole)\r\n"},
         {"guests"}},
        {"tree of a directory, deepest indented by 54",
         ReportKind::Tree,
         {0, 0, 0, pub},
         false,
         {heading + "P pub\r\n  P deep\r\n", "\r\n" + QByteArray(54, ' ') + "P n29\r\n"},
         {QByteArray(55, ' ') + "P"}},
        {"log of a user",
         ReportKind::Log,
         {home, guests, alice, 0},
         false,
         {"  alice\r\n", "Download           notes.txt\r\n"},
         {"anonymous", "dave", "Log Out"}},
        {"log of a domain",
         ReportKind::Log,
         {harbour, 0, 0, 0},
         false,
         {"Domain: Harbour", "Hello console"},
         {"alice", "Domain: <Unknown>"}},
    };
    for (const auto& c : cases) {
        // Each report is checked by pieces it must contain and pieces it must not, rather than
        // against a whole expected file.
        const QByteArray text = report(c.kind, c.selection, c.summariesOnly);
        for (const QByteArray& piece : c.present)
            EXPECT_TRUE(text.contains(piece)) << c.what << ": " << piece.toStdString();
        for (const QByteArray& piece : c.absent)
            EXPECT_FALSE(text.contains(piece)) << c.what << ": " << piece.toStdString();
    }
    // A selected group does not limit the log.
    EXPECT_EQ(report(ReportKind::Log, {0, staff, 0, 0}), expected("log_report.txt"));
}

TEST_P(Reports, ClearLogAsksAndLeavesOnlyTheHeading)
{
    // The first clearLog gets Cancel and the second gets Ok, in that order.
    prompter.then(Answer::Cancel).then(Answer::Ok);
    // A cancelled clear returns false and leaves the log report unchanged.
    EXPECT_FALSE(CReports(db(), prompter).clearLog());
    EXPECT_EQ(report(ReportKind::Log), expected("log_report.txt"));
    EXPECT_TRUE(CReports(db(), prompter).clearLog());
    EXPECT_EQ(prompter.questions().back().text, CReports::clearLogQuestion());
    const QByteArray emptied = report(ReportKind::Log);
    // The emptied report is a prefix of the full one: its heading without any entries.
    EXPECT_EQ(emptied, expected("log_report.txt").left(emptied.size()));
    // The title (after a blank line), the underline and the date line (before one).
    EXPECT_EQ(emptied.count("\r\n"), 5);
}

TEST_P(Reports, OutputAndViewerFailuresAreReported)
{
    ReportRequest request;
    request.kind = ReportKind::Tree;
    // The "missing" folder is never created, so the output file cannot be opened.
    request.output = m_dir.filePath("missing/report.txt");
    EXPECT_FALSE(CReports(db(), prompter).write(request));
    EXPECT_EQ(prompter.messages(), std::vector<QString>{CReports::cannotWrite()});

    const QByteArray saved = qgetenv("VISUAL");
    // The viewer program does not exist. The message is expected to name the program without its
    // arguments.
    qputenv("VISUAL", "/nonexistent/viewer --wait");
    EXPECT_FALSE(CReports(db(), prompter).view(m_dir.filePath("report.txt")));
    EXPECT_EQ(prompter.messages().back(), CReports::cannotView("/nonexistent/viewer"));
    qputenv("VISUAL", saved);
}

WHARFSIDE_ON_EVERY_BACKEND(Reports);

} // namespace
} // namespace wharfside::testing
