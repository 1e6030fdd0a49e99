// index.txt files byte for byte, and descriptions taken from the files next to the
// host files.
#include "fixed_time.h"
#include "index_files.h"
#include "refresh_fixture.h"

#include <unistd.h>

using namespace wharfside::tools;

namespace wharfside::testing {
namespace {

class IndexFiles : public RefreshTest {
protected:
    void SetUp() override
    {
        RefreshTest::SetUp();
        data::CDBHome home(db());
        home.addNew();
        home.m_Name = "Archive";
        home.m_TextHeader = "Welcome to the archive"; // no line break: runs into "**"
        home.m_TextFooter = "Thanks for visiting.\r\n";
        home.update();
        db().execute("update files set domain=?, title='Public files' where id=?",
                     {home.m_ID, pub});
    }
    // A file row with its title and modification date; its host file is not needed.
    qint32 entry(qint32 parent, const QString& name, const QString& title, const QDate& modified,
                 const QString& description = {})
    {
        data::CDBFile row(db());
        row.addNew();
        row.m_Parent = parent, row.m_Name = name, row.m_Title = title;
        row.m_Description = description;
        row.m_Modified = QDateTime(modified, QTime(9, 30));
        row.update();
        return row.m_ID;
    }
    QString titleOf(qint32 id) { return row(id)->m_Title; }
    QString descriptionOf(qint32 id) { return row(id)->m_Description; }
};

TEST_P(IndexFiles, IndexListsTheEntriesBetweenTheDomainsHeaderAndFooter)
{
    const CFixedTime fixed;
    entry(pub, "catalogue-of-everything.txt", "Pushed to the right", QDate(2023, 12, 25));
    entry(pub, "blank.txt", QString(), QDate(2024, 3, 1));
    entry(pub, "alpha.txt", "First file", QDate(2024, 3, 1));
    QDir().mkpath(host("pub/sub"));
    const qint32 sub = addRow(pub, "sub", true, host("pub/sub"));
    db().execute("update files set title='Below', modified=? where id=?",
                 {QDateTime(QDate(2024, 3, 2), QTime(8, 0)), sub});
    entry(sub, "inner.txt", "Inside", QDate(2024, 3, 3));

    // From the root: it has no host directory, so only the directories below get one.
    EXPECT_EQ(CIndexFiles(db()).createIndex(top, {true, false}), 2);
    const QByteArray full = expected("index.txt");
    EXPECT_EQ(bytesOf(host("pub/index.txt")), full);
    EXPECT_TRUE(
        bytesOf(host("pub/sub/index.txt")).contains("inner.txt          240303 Inside\r\n"));

    // Without blank entries, and rewritten whole.
    EXPECT_EQ(CIndexFiles(db()).createIndex(pub, {false, true}), 1);
    QByteArray withoutBlank = full;
    withoutBlank.replace("blank.txt          240301 \r\n", "");
    EXPECT_EQ(bytesOf(host("pub/index.txt")), withoutBlank);
}

TEST_P(IndexFiles, ALinkInThePlaceOfIndexTxtIsNotWrittenThrough)
{
    write("outside.txt", "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(host("outside.txt")).constData(),
                        QFile::encodeName(host("pub/index.txt")).constData()),
              0);
    QDir().mkpath(host("pub/sub"));
    addRow(pub, "sub", true, host("pub/sub"));
    EXPECT_EQ(CIndexFiles(db()).createIndex(pub, {true, false}), 1); // sub's only
    EXPECT_EQ(bytesOf(host("outside.txt")), "keep me");
    EXPECT_TRUE(QFileInfo::exists(host("pub/sub/index.txt")));
}

TEST(DescriptIon, LookUp)
{
    const QString text = "README   Read this first\r\n"
                         "readme.txt The long one\n"
                         "photo.jpg\tHoliday\tphoto\r\n"
                         "\"quoted name.txt\" Quoted\n"
                         "song.mp3 " +
                         QString(200, u'x') + "\n";
    const struct {
        const char* name;
        QString title;
    } cases[] = {
        {"README", "  Read this first"},  // the character after the name is skipped
        {"readme", "  Read this first"},  // letter case aside
        {"readme.txt", "The long one"},   // an earlier line for a shorter name wins
        {"READ", "E   Read this first"},  // a line for a longer name answers too
        {"photo.jpg", "Holiday"},         // ends at the first control character
        {"song.mp3", QString(127, u'x')}, // at most 127 characters
        {"missing.txt", QString()},       {"quoted name.txt", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CIndexFiles::lookUpDescription(text, c.name), c.title) << c.name;
}

TEST_P(IndexFiles, DescriptionsComeFromTheSourcesChosen)
{
    write("pub/photo.txt", "  \r\n  Our holiday\r\nin the hills");
    write("pub/song.doc", "Recorded live");
    write("pub/both.txt", "From the txt");
    write("pub/both.doc", "From the doc");
    write("pub/descript.ion", "photo.jpg From descript.ion\r\nsong.mp3 A song\r\n");
    const qint32 photo = entry(pub, "photo.jpg", {}, {});
    const qint32 song = entry(pub, "song.mp3", {}, {});
    const qint32 both = entry(pub, "both.zip", {}, {});
    const qint32 kept = entry(pub, "photo.txt", "Kept", {}, "Kept too");

    DescriptionOptions none;
    EXPECT_EQ(CIndexFiles(db()).addDescriptions(pub, none, prompter), -1);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{CIndexFiles::nothingToSearch()});

    DescriptionOptions sources;
    sources.txtFile = sources.docFile = sources.descriptIon = true;
    EXPECT_EQ(CIndexFiles(db()).addDescriptions(pub, sources, prompter), 3);
    EXPECT_EQ(descriptionOf(photo), "Our holiday\r\nin the hills");
    EXPECT_EQ(titleOf(photo), "From descript.ion");
    EXPECT_EQ(std::pair(titleOf(song), descriptionOf(song)),
              std::pair(QString("A song"), QString("Recorded live")));
    EXPECT_EQ(descriptionOf(both), "From the txt");
    EXPECT_EQ(std::pair(titleOf(kept), descriptionOf(kept)),
              std::pair(QString("Kept"), QString("Kept too")));

    // The first line of the long description wins over descript.ion, and with "only
    // blank" off filled titles are replaced too.
    sources.firstLine = true;
    sources.onlyBlank = false;
    sources.txtFile = sources.docFile = false;
    CIndexFiles(db()).addDescriptions(pub, sources, prompter);
    EXPECT_EQ(titleOf(photo), "Our holiday");
    EXPECT_EQ(titleOf(kept), "Kept too");
    EXPECT_EQ(titleOf(both), "From the txt");
}

WHARFSIDE_ON_EVERY_BACKEND(IndexFiles);

} // namespace
} // namespace wharfside::testing
