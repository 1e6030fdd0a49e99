// Bringing Files rows into line with their host directories: what is added, updated,
// kept and deleted, the messages that end a run, and cancelling between rows.
#include "host_file_locks.h"
#include "refresh_fixture.h"

#include <QFileInfo>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace wharfside::tools;
using Flow = wharfside::tools::CDirectoryRefresh::Flow;
using Answer = wharfside::data::IPrompter::Answer;

namespace wharfside::testing {
namespace {

class DirectoryRefresh : public RefreshTest {};

// Pub starts with no child rows, so every host entry here is new and must be added, and the
// refresh is expected to descend into the subdirectory it has just created a row for.
TEST_P(DirectoryRefresh, AddsHostEntriesWithTheirFactsAndRefreshesNewSubdirectories)
{
    write("pub/b.txt", "12345");
    write("pub/a.txt", "x");
    write("pub/.hidden", "h");
    write("pub/locked.txt", "r");
    // With the host file made read-only, the row for locked.txt is expected to end up without the
    // owner's write bit, even though the options below grant that bit.
    ASSERT_EQ(::chmod(QFile::encodeName(host("pub/locked.txt")).constData(), 0444), 0);
    QDir().mkpath(host("pub/sub"));
    write("pub/sub/deep.txt", "deep");

    tools::RefreshOptions o = options(pub);
    // The row's permission fields checked below come from these nine flags: read and write for the
    // owner, read for the group and for others, and no execute bit anywhere.
    o.bits = {true, true, false, true, false, false, true, false, false};
    ASSERT_EQ(refresh(o), Flow::GoOn);
    EXPECT_TRUE(progress.treeChanged());
    EXPECT_FALSE(progress.cancelled());

    auto rows = children(pub);
    EXPECT_EQ(rows.size(), 4u); // the dotfile waits until hidden entries are asked for
    // The entries of pub come in name order, and the new subdirectory is refreshed only after all
    // of them, so deep.txt is shown last.
    EXPECT_EQ(shown, (std::vector<QString>{"Adding a.txt", "Adding b.txt", "Adding locked.txt",
                                           "Adding sub", "Adding deep.txt"}));
    const auto b = row(rows.at("b.txt"));
    const QFileInfo info(host("pub/b.txt"));
    // A file row gets 5 bytes for "12345" and an empty path. Its owner and group match the values
    // addRow gave pub. Downloads and link start at 0.
    EXPECT_EQ(std::tuple(b->m_Size, b->m_Directory, b->m_Path, b->m_Domain, b->m_UserID,
                         b->m_GroupID, b->m_Downloads, b->m_Link),
              std::tuple(qint64(5), false, QString(), kDomain, kOwner, kGroup, 0, 0));
    // The stored time keeps whole seconds only, so the host time is compared with its milliseconds
    // dropped; for example, 14:05:03.742 is expected as 14:05:03.000.
    EXPECT_EQ(b->m_Modified, info.lastModified().addMSecs(-info.lastModified().time().msec()));
    EXPECT_EQ(std::vector<bool>({b->m_UserRead, b->m_UserWrite, b->m_UserExecute, b->m_GroupRead,
                                 b->m_GroupWrite, b->m_OtherRead, b->m_OtherExecute}),
              std::vector<bool>({true, true, false, true, false, true, false}));
    // A read-only host file never gets the owner's write bit.
    EXPECT_FALSE(row(rows.at("locked.txt"))->m_UserWrite);

    // A directory row gets the host path it was made from, and a size of 0.
    const auto sub = row(rows.at("sub"));
    EXPECT_TRUE(sub->m_Directory);
    EXPECT_EQ(std::tuple(sub->m_Path, sub->m_Size), std::tuple(host("pub/sub"), qint64(0)));
    EXPECT_EQ(children(sub->m_ID).count("deep.txt"), 1u);

    // A second run over unchanged host files writes nothing at all.
    refuseFileWrites();
    // The triggers now make the data source reject any insert, update or delete of Files. So GoOn
    // with no progress lines and no messages shows that the run changed no row.
    shown.clear();
    EXPECT_EQ(refresh(o), Flow::GoOn);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_P(DirectoryRefresh, MatchesByExactNameAndUpdatesOnlyChangedRows)
{
    write("pub/report.txt", "one");
    write("pub/same.txt", "same");
    ASSERT_EQ(refresh(options(pub)), Flow::GoOn);
    // Both ids are kept so the second run can be checked for reusing one row and replacing the
    // other.
    const qint32 same = children(pub).at("same.txt");
    const qint32 report = children(pub).at("report.txt");

    // Renamed on disk, letter case only: the old row goes and a new one comes.
    ASSERT_TRUE(QFile::rename(host("pub/report.txt"), host("pub/Report.txt")));
    // "longer now" is 10 bytes, so the size check below can tell that this row was rewritten.
    write("pub/same.txt", "longer now");
    // Three days back is far enough from the first run's time for the run to see a changed
    // modification date.
    const QDateTime when = QDateTime::currentDateTime().addDays(-3);
    QFile same_file(host("pub/same.txt"));
    // The file has to be open before QFileDevice::setFileTime can change its time.
    ASSERT_TRUE(same_file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(same_file.setFileTime(when, QFileDevice::FileModificationTime));
    same_file.close();
    shown.clear();
    ASSERT_EQ(refresh(options(pub)), Flow::GoOn);

    // The stale row is deleted before the new entry is added, and same.txt shows no line of its
    // own.
    EXPECT_EQ(shown, (std::vector<QString>{"Deleting report.txt", "Adding Report.txt"}));
    const auto rows = children(pub);
    EXPECT_EQ(rows.count("report.txt"), 0u);
    EXPECT_NE(rows.at("Report.txt"), report);
    // A changed file keeps its row id and is updated in place.
    EXPECT_EQ(rows.at("same.txt"), same);
    const auto updated = row(same);
    EXPECT_EQ(updated->m_Size, 10);
    EXPECT_EQ(updated->m_Modified, when.addMSecs(-when.time().msec()));
    // Only same.txt counts as updated; Report.txt counts as an addition, not an update.
    EXPECT_EQ(progress.counts().updated, 1);
}

TEST_P(DirectoryRefresh, PurgesOnlyFilesAndDirectoriesThatLivedHere)
{
    write("pub/kept.txt");
    // A file row with no host file behind it, and no path.
    addRow(pub, "gone.txt", false, QString());
    // A directory that lived here: its row goes, the rows below it stay.
    const qint32 goneDir = addRow(pub, "old", true, host("pub/old"));
    const qint32 belowGone = addRow(goneDir, "inside.txt", false, QString());
    // Attached from elsewhere, or a link: they own no host directory here.
    QDir().mkpath(host("elsewhere"));
    // The host directory exists but lies outside pub, so the row is expected to outlive the purge.
    const qint32 attached = addRow(pub, "attached", true, host("elsewhere"));
    // The path lies two levels below pub, not directly in it, and the row is expected to survive
    // the purge.
    addRow(pub, "deeper", true, host("pub/x/deeper"));
    data::CDBFile link(db());
    link.addNew();
    // A directory row with no path that points at the attached row through m_Link.
    link.m_Parent = pub, link.m_Name = "link", link.m_Directory = true, link.m_Link = attached;
    link.update();

    tools::RefreshOptions keep = options(pub);
    keep.purgeMissing = false;
    // The run stays in pub, so none of the directory rows above is opened.
    keep.includeSubdirectories = false;
    ASSERT_EQ(refresh(keep), Flow::GoOn);
    // The run adds kept.txt to the five rows made above, and with purging off it deletes none of
    // them.
    EXPECT_EQ(children(pub).size(), 6u);

    tools::RefreshOptions purge = options(pub);
    purge.includeSubdirectories = false;
    ASSERT_EQ(refresh(purge), Flow::GoOn);
    const auto rows = children(pub);
    EXPECT_EQ(rows.count("gone.txt") + rows.count("old"), 0u);
    EXPECT_EQ(rows.count("attached") + rows.count("deeper") + rows.count("link") +
                  rows.count("kept.txt"),
              4u);
    // The rows below a purged directory are left in place, with their parent still pointing at the
    // deleted id.
    EXPECT_TRUE(children(goneDir).count("inside.txt"));
    EXPECT_EQ(row(belowGone)->m_Parent, goneDir);
}

TEST_P(DirectoryRefresh, HiddenSystemAndBusyEntriesOnlyAsAsked)
{
    write("pub/.profile");
    write("pub/target.txt");
    // A symbolic link and a FIFO are both expected to show up only once system entries are
    // included.
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(host("pub/alias")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(host("pub/pipe")).constData(), 0644), 0);
    write("pub/uploading.bin");
    // The held write lock marks the file as busy, and the refresh leaves it out in every case
    // below, whatever options are set.
    auto upload = data::CHostFileLocks::instance().tryWrite(host("pub/uploading.bin"));
    ASSERT_TRUE(upload);

    const struct {
        bool hidden, system;
        std::set<QString> names;
    } cases[] = {
        {false, false, {"target.txt"}},
        {true, false, {"target.txt", ".profile"}},
        {true, true, {"target.txt", ".profile", "alias", "pipe"}},
    };
    for (const auto& c : cases) {
        tools::RefreshOptions o = options(pub);
        o.includeHidden = c.hidden;
        o.includeSystem = c.system;
        // Each case runs over the rows the previous case left. Because the cases only widen what
        // is included, each expected set is the full list.
        ASSERT_EQ(refresh(o), Flow::GoOn);
        std::set<QString> names;
        for (const auto& [name, id] : children(pub))
            names.insert(name);
        EXPECT_EQ(names, c.names) << c.hidden << c.system;
    }
    // A system entry is a file row, however it leads elsewhere.
    EXPECT_FALSE(row(children(pub).at("alias"))->m_Directory);

    // After the handle is released, a run with plain options is expected to add the file it
    // skipped before.
    upload.release();
    ASSERT_EQ(refresh(options(pub)), Flow::GoOn);
    EXPECT_EQ(children(pub).count("uploading.bin"), 1u);
}

TEST_P(DirectoryRefresh, MessagesEndTheRunOrLetItGoOn)
{
    // pub/a is valid, pub/b's host directory is missing; a comes first by name.
    QDir().mkpath(host("pub/a"));
    write("pub/a/one.txt");
    const qint32 a = addRow(pub, "a", true, host("pub/a"));
    // The host directory gone/b is never created, so b is the invalid directory the refresh asks
    // about.
    const qint32 b = addRow(pub, "b", true, host("gone/b"));
    // C has a valid host directory under b. Whether two.txt gets a row shows whether the run went
    // on below b.
    const qint32 belowB = addRow(b, "c", true, host("pub/c"));
    QDir().mkpath(host("pub/c"));
    write("pub/c/two.txt");
    // A directory row with an empty path. It sorts after a and b, so the run reaches it last.
    addRow(pub, "empty", true, QString());

    struct Case {
        const char* what;
        qint32 start;
        std::vector<Answer> answers;
        Flow flow;
        QString message; // shown with OK only
        bool cAdded;
    };
    const Case cases[] = {
        {"missing row",
         999999,
         {},
         Flow::Stop,
         tools::CDirectoryRefresh::missingRecord(999999),
         false},
        {"root row", top, {}, Flow::Stop, tools::CDirectoryRefresh::emptyPath(), false},
        {"invalid, cancel", b, {Answer::Cancel}, Flow::Stop, QString(), false},
        {"invalid, ok", b, {Answer::Ok}, Flow::GoOn, QString(), true},
    };
    // A fresh prompter for each case, so its messages and questions belong to that case alone.
    for (const Case& c : cases) {
        CScriptedPrompter scripted;
        for (const Answer answer : c.answers)
            scripted.then(answer);
        // The run is made directly rather than through refresh(), so the progress window is opened
        // by hand.
        progress.open();
        const Flow flow =
            tools::CDirectoryRefresh(db(), scripted, progress, options(c.start)).run();
        EXPECT_EQ(flow, c.flow) << c.what;
        EXPECT_EQ(scripted.messages(),
                  c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message})
            << c.what;
        if (!c.answers.empty()) {
            ASSERT_EQ(scripted.questions().size(), 1u) << c.what;
            EXPECT_EQ(scripted.questions().front().text,
                      tools::CDirectoryRefresh::invalidDirectory(host("gone/b") + "/*"));
        }
        // Only the Ok answer lets the run go on into b's children, so only then does c get
        // two.txt.
        EXPECT_EQ(children(belowB).count("two.txt"), c.cAdded ? 1u : 0u) << c.what;
    }

    // An empty path below ends the whole run: the parent's later work is skipped.
    db().execute("delete from files where id=?", {b});
    // With b deleted, pub's directory rows are a and empty. The run finishes a first, then stops
    // at empty's blank path.
    CScriptedPrompter scripted;
    progress.open();
    EXPECT_EQ(tools::CDirectoryRefresh(db(), scripted, progress, options(pub)).run(), Flow::Stop);
    EXPECT_EQ(scripted.messages(), std::vector<QString>{tools::CDirectoryRefresh::emptyPath()});
    EXPECT_EQ(children(a).count("one.txt"), 1u);
}

TEST_P(DirectoryRefresh, ClosingTheWindowStopsBetweenRows)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(QString("pub/") + name);
    QDir().mkpath(host("pub/sub"));
    write("pub/sub/inner.txt");
    const qint32 sub = addRow(pub, "sub", true, host("pub/sub"));

    progress.open();
    // The observer closes the window the first time an "Adding" line is shown.
    progress.setObserver([this] {
        if (progress.text().second.startsWith("Adding"))
            progress.close();
    });
    EXPECT_EQ(tools::CDirectoryRefresh(db(), prompter, progress, options(pub)).run(), Flow::Stop);
    EXPECT_TRUE(progress.cancelled());
    // The window closed while a.txt was shown; the entry whose check found it closed is
    // still completed, and nothing after it.
    const auto rows = children(pub);
    // The three rows are sub, a.txt and b.txt. C.txt never gets a row.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.count("a.txt") + rows.count("b.txt"), 2u);
    // Because the run stops, it never descends into sub, even though inner.txt is on the host.
    EXPECT_TRUE(children(sub).empty());
}

WHARFSIDE_ON_EVERY_BACKEND(DirectoryRefresh);

} // namespace
} // namespace wharfside::testing
