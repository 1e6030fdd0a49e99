// Single entries and the file list: the rename rules with the host file following,
// properties per kind of entry, batch changes, deletion with and without host files,
// the sort keys and the link target text.
#include "entry_admin.h"
#include "tree_fixture.h"

#include <QFileInfo>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Each test starts with ann's root holding pub, which in turn holds a.txt with three bytes and
// b.txt with one byte. Both files also exist on the host, under the paths that host() returns.
class EntryAdmin : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        root = userRoot("ann");
        pub = dir(root, "pub");
        a = file(pub, "a.txt", "aaa");
        b = file(pub, "b.txt", "b");
    }
    CEntryAdmin entries() { return CEntryAdmin(db(), prompter); }
    EntrySheet sheetOf(qint32 id) { return entries().view(id)->sheet; }
    QStringList names(const std::vector<FileListRow>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out << r.name;
        return out;
    }

    qint32 root = 0, pub = 0, a = 0, b = 0;
};

// Each refusal rejects the whole sheet, so the title sent with it is not stored and the host file
// keeps its old name. Refused names are a name already taken in the same directory, a "?" or "/"
// in the name, and an empty name.
TEST_P(EntryAdmin, RenamingChecksTheNameAndTakesTheHostFileAlong)
{
    const struct {
        const char* name;
        QString message;
    } refusals[] = {
        {"b.txt", "Unable to rename.  An entry by this name exists."},
        {"what?.txt", "Invalid file name"},
        {"a/b", "Invalid file name"},
        {"", "Invalid file name"},
    };
    for (const auto& r : refusals) {
        EntrySheet s = sheetOf(a);
        s.name = r.name;
        s.title = "not stored";
        EXPECT_FALSE(entries().setProperties(a, s)) << r.name;
        EXPECT_EQ(lastMessage(), r.message) << r.name;
    }
    EXPECT_EQ(sheetOf(a).title, "");
    EXPECT_TRUE(QFileInfo::exists(host("pub/a.txt")));

    // The host file is gone: the row keeps its name.
    QFile::remove(host("pub/b.txt"));
    EntrySheet lost = sheetOf(b);
    lost.name = "c.txt";
    EXPECT_FALSE(entries().setProperties(b, lost));
    EXPECT_EQ(lastMessage(), "Unable to rename the file.");
    EXPECT_EQ(sheetOf(b).name, "b.txt");

    EntrySheet renamed = sheetOf(a);
    renamed.name = "final.txt";
    renamed.title = "The final one";
    renamed.bits[7] = true; // others may write
    // On success the new name is returned, and the host file is moved to that name.
    EXPECT_EQ(entries().setProperties(a, renamed), QString("final.txt"));
    EXPECT_FALSE(QFileInfo::exists(host("pub/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(host("pub/final.txt")));
    EXPECT_EQ(sheetOf(a).title, "The final one");
    EXPECT_TRUE(sheetOf(a).bits[7]);

    // A directory or a link is renamed in its row only; the host directory stays.
    EntrySheet directory = sheetOf(pub);
    directory.name = "public";
    EXPECT_TRUE(entries().setProperties(pub, directory));
    EXPECT_TRUE(QFileInfo(host("pub")).isDir());
}

// view reports the kind of each entry, and a link's target is shown as the owner's login, a colon
// and the target's path.
TEST_P(EntryAdmin, TheSheetShowsEachKindAndKeepsWhatItCannotEdit)
{
    const qint32 inner = dir(pub, "inner");
    const qint32 bob = userRoot("bob");
    const qint32 link = *tree().addLink(bob, "shared", inner);

    const EntryView rootView = *entries().view(root);
    EXPECT_EQ(std::tuple(rootView.type, rootView.caption, rootView.ownerLogin),
              std::tuple("Root Directory", "Root (/)", "ann"));
    EXPECT_EQ(entries().view(pub)->type, "Directory");
    EXPECT_EQ(entries().view(a)->type, "File");
    const EntryView linkView = *entries().view(link);
    EXPECT_EQ(std::tuple(linkView.type, linkView.linkTarget), std::tuple("Link", "ann:/pub/inner"));

    // A root keeps its empty name and title; a link keeps no path; a directory's path is
    // stored as typed.
    EntrySheet rootSheet = rootView.sheet;
    // For a root, the name is kept empty, so "" is returned, and the title is reset to "Root
    // Directory". Only the description is stored.
    rootSheet.name = "renamed";
    rootSheet.title = "changed";
    rootSheet.description = "the top";
    EXPECT_EQ(entries().setProperties(root, rootSheet), QString(""));
    EXPECT_EQ(std::tuple(sheetOf(root).title, sheetOf(root).description),
              std::tuple("Root Directory", "the top"));
    EntrySheet linkSheet = linkView.sheet;
    // A link's path is dropped and stored empty, while a directory's path is kept as typed.
    linkSheet.path = "/somewhere";
    EXPECT_TRUE(entries().setProperties(link, linkSheet));
    EXPECT_EQ(db().queryValue("select path from files where id=?", {link})->toText(), "");
    EntrySheet moved = sheetOf(pub);
    moved.path = "/elsewhere/pub";
    EXPECT_TRUE(entries().setProperties(pub, moved));
    EXPECT_EQ(sheetOf(pub).path, "/elsewhere/pub");

    // The title is limited to 100 characters, and an owner from another domain is refused.
    EntrySheet longTitle = sheetOf(a);
    longTitle.title = QString(101, u't');
    EXPECT_FALSE(entries().setProperties(a, longTitle));
    EXPECT_EQ(lastMessage(), "Please enter no more than 100 characters.");
    EntrySheet stranger = sheetOf(a);
    stranger.userId = userId("anonymous", otherDomain("Other"));
    EXPECT_FALSE(entries().setProperties(a, stranger));
    EXPECT_EQ(lastMessage(), CEntryAdmin::ownerOfOtherDomain());
}

TEST_P(EntryAdmin, BatchChangesTouchOnlyTheSelectedFiles)
{
    const qint32 c = file(pub, "c.txt");
    // Keep leaves a bit as it is and On sets it, so only bit 7 changes on a and c, while b is left
    // as it was.
    BitChoices otherWrite;
    otherWrite.fill(BitChoice::Keep);
    otherWrite[7] = BitChoice::On;
    const PermissionBits before = sheetOf(a).bits;
    EXPECT_TRUE(entries().setSecurity(pub, {a, c}, otherWrite));
    PermissionBits expected = before;
    expected[7] = true;
    EXPECT_EQ(sheetOf(a).bits, expected);
    EXPECT_EQ(sheetOf(b).bits, before);

    userRoot("carl");
    const qint32 carl = userId("carl", defaultDomain);
    // pub is skipped because it is not a file in pub, so only b changes owner. An owner id of 0
    // returns false and changes nothing.
    EXPECT_TRUE(entries().setOwner(pub, {b, pub /* not a file of pub */}, carl));
    EXPECT_EQ(sheetOf(b).userId, carl);
    EXPECT_NE(sheetOf(a).userId, carl);
    EXPECT_FALSE(entries().setOwner(pub, {a}, 0)); // nobody chosen: nothing changes

    // Deleting asks, with the box for the host files.
    prompter.then(Answer::Cancel).then(Answer::Ok, false).then(Answer::Ok, true);
    EXPECT_FALSE(entries().deleteFiles(pub, {a}));
    EXPECT_TRUE(rowExists(a));
    const auto& question = prompter.questions().back();
    EXPECT_EQ(std::tuple(question.text, question.detail, question.checkBox),
              std::tuple("Delete file(s).", "Are you really sure?", "&Delete physical files"));
    EXPECT_TRUE(entries().deleteFiles(pub, {a}));
    EXPECT_FALSE(rowExists(a));
    EXPECT_TRUE(QFileInfo::exists(host("pub/a.txt")));
    EXPECT_TRUE(entries().deleteFiles(pub, {b, c}));
    EXPECT_FALSE(rowExists(b) || rowExists(c));
    EXPECT_FALSE(QFileInfo::exists(host("pub/b.txt")) || QFileInfo::exists(host("pub/c.txt")));
}

// Name compares without case, so "Alpha" sorts first. Group treats "ops" and "Ops" as equal,
// Comment puts the empty comment first, and reversing flips the whole order, as Name and Group
// show here.
TEST(FileListSort, EachKeyWithItsTieBreaksAndReverse)
{
    const auto at = [](int second) { return QDateTime::fromSecsSinceEpoch(1700000000 + second); };
    const std::vector<FileListRow> rows = {
        {1, "beta", 30, at(2), "", "web", "zed", "x"},
        {2, "Alpha", 10, at(3), "", "ops", "amy", "x"},
        {3, "gamma", 20, at(1), "", "web", "amy", ""},
        {4, "delta", 20, at(4), "", "Ops", "amy", "y"},
    };
    const struct {
        FileSortKey key;
        bool reverse;
        std::vector<qint32> ids;
    } cases[] = {
        {FileSortKey::Name, false, {2, 1, 4, 3}},  {FileSortKey::Name, true, {3, 4, 1, 2}},
        {FileSortKey::Size, false, {2, 3, 4, 1}},  {FileSortKey::Date, false, {3, 1, 2, 4}},
        {FileSortKey::Group, false, {2, 4, 3, 1}}, {FileSortKey::Group, true, {1, 3, 4, 2}},
        {FileSortKey::Owner, false, {2, 4, 3, 1}}, {FileSortKey::Comment, false, {3, 2, 1, 4}},
    };
    for (const auto& c : cases) {
        std::vector<FileListRow> sorted = rows;
        CEntryAdmin::sort(sorted, c.key, c.reverse);
        std::vector<qint32> ids;
        for (const auto& r : sorted)
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << int(c.key) << c.reverse;
    }
}

// The nine bits print as three groups joined by "/". Sorting by size in reverse puts a.txt (3
// bytes) before b.txt (1 byte). The root holds only the directory pub, so it lists no files.
TEST_P(EntryAdmin, TheFileListShowsFlagsOwnersAndGroups)
{
    EntrySheet s = sheetOf(b);
    s.bits = {true, false, false, true, true, false, false, true, false};
    s.title = "second";
    ASSERT_TRUE(entries().setProperties(b, s));
    const auto rows = entries().files(pub, FileSortKey::Size, true);
    ASSERT_EQ(names(rows), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(std::tuple(rows[1].flags, rows[1].ownerLogin, rows[1].groupName, rows[1].title,
                         rows[1].size),
              std::tuple("r-/rw/-w", "ann", "system", "second", qint64(1)));
    EXPECT_TRUE(entries().files(root).empty()); // directories are not listed as files
}

WHARFSIDE_ON_EVERY_BACKEND(EntryAdmin);

} // namespace
} // namespace wharfside::testing
