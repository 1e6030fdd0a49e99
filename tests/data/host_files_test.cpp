// Host files are reached without following a link on the way or at their name: a link
// placed in a served directory must never carry a read or a write elsewhere.
#include "host_entries.h"
#include "host_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wharfside::data;
using namespace wharfside::data::disk;

namespace {

class HostFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary directories must exist before anything is written into them. Served is
        // the directory the code under test is attached to, and outside stands for everything
        // beyond it.
        ASSERT_TRUE(served.isValid() && outside.isValid());
        write(served.filePath("plain"), "mine");
        write(outside.filePath("secret"), "secret");
        ASSERT_TRUE(QDir(served.path()).mkdir("sub"));
        // Three links from served into outside: one to a file, one to a directory, and one to a
        // name that does not exist. The tests later check that outside is unchanged.
        link(outside.filePath("secret"), "to-file");
        link(outside.path(), "to-directory");
        link(outside.filePath("none"), "dangling");
        // A named pipe is an entry that is neither a regular file, a directory nor a link, so it
        // covers the remaining kind.
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0666), 0);
    }
    QString at(const char* name) const { return served.filePath(QString::fromLatin1(name)); }
    // This dereferences without a check because served.path() is absolute, and HostPath::attached
    // only rejects non-absolute text, as the PathsAreMadeOfSingleNames test shows.
    HostPath attached() const { return *HostPath::attached(served.path()); }
    // A single name below the attached directory. The dereference assumes the name is one that
    // child accepts.
    HostPath in(const char* name) const { return *attached().child(QString::fromLatin1(name)); }
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // Returning a marker for an unopenable file keeps a missing file distinct from an emptied
        // one, which matters for the check that compares with "".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void link(const QString& target, const char* name)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(at(name)).constData()),
                  0);
    }

    QTemporaryDir served, outside;
};

TEST_F(HostFiles, OnlyRegularFilesOpen)
{
    // Neither access opens anything but a regular file; a FIFO would block an open
    // for reading until a writer came.
    for (const char* name : {"to-file", "to-directory", "dangling", "fifo", "sub", "missing"})
        EXPECT_FALSE(openRegularFile(in(name), FileAccess::Read)) << name;
    // "missing" is left out here because Replace creates an absent regular file, as the
    // ReadingAndReplacingARegularFile test shows.
    for (const char* name : {"to-file", "to-directory", "dangling", "fifo", "sub"})
        EXPECT_FALSE(openRegularFile(in(name), FileAccess::Replace)) << name;
    // Nothing outside changed: no target emptied, none created through the dangling link.
    EXPECT_EQ(read(outside.filePath("secret")), "secret");
    EXPECT_FALSE(QFile::exists(outside.filePath("none")));
    // Outside still holds only "secret", so nothing was created through any link.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    // The attached directory itself is not a regular file, and an empty HostPath names nothing, so
    // neither opens.
    EXPECT_FALSE(openRegularFile(attached(), FileAccess::Read));
    EXPECT_FALSE(openRegularFile(HostPath(), FileAccess::Read));
}

TEST_F(HostFiles, ReadingAndReplacingARegularFile)
{
    const UniqueFd reading = openRegularFile(in("plain"), FileAccess::Read);
    ASSERT_TRUE(reading);
    char buffer[8] = {};
    // The 8-byte buffer is larger than the file, so exactly the 4 bytes of "mine" come back.
    EXPECT_EQ(::read(reading.get(), buffer, sizeof buffer), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "mine");

    const UniqueFd replacing = openRegularFile(in("plain"), FileAccess::Replace);
    ASSERT_TRUE(replacing);
    // Replace truncates when it opens, so the file is empty before anything is written.
    EXPECT_EQ(read(at("plain")), ""); // emptied
    EXPECT_EQ(::write(replacing.get(), "new", 3), 3);
    EXPECT_EQ(read(at("plain")), "new");

    // Replace on an absent name creates a regular file there.
    EXPECT_TRUE(openRegularFile(in("fresh"), FileAccess::Replace));
    EXPECT_TRUE(QFile::exists(at("fresh")));
}

TEST_F(HostFiles, ExaminingTakesALinkAsItIs)
{
    // The size is that of "mine", 4 bytes, and both timestamps are filled in for a regular file.
    const EntryFacts plain = examine(in("plain"));
    EXPECT_EQ(plain.kind, EntryKind::RegularFile);
    EXPECT_EQ(plain.size, 4);
    EXPECT_TRUE(plain.modified.isValid() && plain.created.isValid());
    EXPECT_EQ(examine(in("sub")).kind, EntryKind::Directory);
    EXPECT_EQ(examine(in("missing")).kind, EntryKind::Missing);
    // Each link is reported as itself, not as its target, so links of every kind and the FIFO are
    // all Other with size 0.
    for (const char* name : {"to-file", "to-directory", "dangling", "fifo"}) {
        const EntryFacts facts = examine(in(name));
        EXPECT_EQ(facts.kind, EntryKind::Other) << name;
        EXPECT_EQ(facts.size, 0) << name;
    }
}

TEST_F(HostFiles, PathsAreMadeOfSingleNames)
{
    EXPECT_EQ(HostPath::attached("/srv/pub")->child("a.txt")->text(), "/srv/pub/a.txt");
    // A trailing slash on the attached directory is dropped before a name is added, and "/" gives
    // "/a/b" rather than "//a/b".
    EXPECT_EQ(HostPath::attached("/srv/pub/")->child("a.txt")->text(), "/srv/pub/a.txt");
    EXPECT_EQ(HostPath::attached("/")->child("a")->child("b")->text(), "/a/b");
    // Only an absolute path can be attached: empty, relative and drive-letter text are refused.
    for (const char* dir : {"", "pub", "C:\\pub"})
        EXPECT_FALSE(HostPath::attached(QString::fromLatin1(dir))) << dir;
    // A child must be one real name, so no HostPath can climb with ".." or skip levels with a
    // slash.
    for (const char* name : {"", ".", "..", "../etc", "a/b"})
        EXPECT_FALSE(HostPath::attached("/srv/pub")->child(QString::fromLatin1(name))) << name;
}

TEST_F(HostFiles, RowsContinueTheirParentsPathOrAreAttached)
{
    const auto pub = HostPath::attached("/srv/pub");
    // A directory made in pub continues pub's path: it is reached through pub.
    const auto sub = directoryOfRow(pub, "sub", "/srv/pub/sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->attachedDirectory(), "/srv/pub");
    EXPECT_EQ(sub->names(), QStringList{"sub"});
    // Any other Path is the administrator's, trusted as written.
    for (const char* path : {"/srv/elsewhere", "/srv/pub/other", "/srv/pub/sub/"}) {
        const auto row = directoryOfRow(pub, "sub", QString::fromLatin1(path));
        ASSERT_TRUE(row) << path;
        EXPECT_EQ(row->attachedDirectory(), QString::fromLatin1(path));
        EXPECT_TRUE(row->names().isEmpty()) << path;
    }
    // An empty Path gives no directory, and without a parent a relative Path gives none either.
    EXPECT_FALSE(directoryOfRow(pub, "sub", ""));
    EXPECT_FALSE(directoryOfRow(std::nullopt, "sub", "relative"));
}

// A directory below the attached one swapped for a link: nothing is done through it,
// whichever way the directories are walked, and whatever the operation.
TEST_F(HostFiles, NoLinkIsFollowedBelowTheAttachedDirectory)
{
    // Outside gets a real subdirectory and file, so that deep and deep/inner would name real
    // entries if the link were followed.
    ASSERT_TRUE(QDir(outside.path()).mkdir("deeper"));
    write(outside.filePath("deeper/inner"), "inner");
    const HostPath swapped = in("to-directory");
    const HostPath deep = *swapped.child("deeper");
    for (const Walk walk : {Walk::Best, Walk::NameByName}) {
        EXPECT_FALSE(reachDirectory(swapped, walk));
        EXPECT_FALSE(reachDirectory(deep, walk));
        // The real subdirectory and the attached directory are reached by both walks, so the
        // refusals above come from the link and not from walking itself.
        EXPECT_TRUE(reachDirectory(in("sub"), walk));
        EXPECT_TRUE(reachDirectory(attached(), walk));
    }
    EXPECT_FALSE(openDirectoryForListing(swapped));
    EXPECT_FALSE(openDirectoryForListing(deep));
    // Beyond a link the entry is not seen at all: examine reports Missing rather than Other.
    EXPECT_EQ(examine(*swapped.child("secret")).kind, EntryKind::Missing);
    EXPECT_FALSE(openRegularFile(*swapped.child("secret"), FileAccess::Read));
    EXPECT_FALSE(openRegularFile(*deep.child("inner"), FileAccess::Read));
    EXPECT_FALSE(openRegularFile(*swapped.child("planted"), FileAccess::Replace));
    EXPECT_FALSE(removeFile(*swapped.child("secret")));
    EXPECT_FALSE(makeDirectory(*swapped.child("made")));
    EXPECT_FALSE(removeDirectory(deep));
    // Renaming is refused both out of the linked directory and into it.
    EXPECT_FALSE(renameNoReplace(*swapped.child("secret"), in("taken")));
    EXPECT_FALSE(renameNoReplace(in("plain"), *swapped.child("plain")));
    EXPECT_EQ(read(outside.filePath("secret")), "secret");
    EXPECT_EQ(read(outside.filePath("deeper/inner")), "inner");
    // Outside lists exactly its two entries, so nothing was planted, made, moved or removed there.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"deeper", "secret"}));
    EXPECT_EQ(read(at("plain")), "mine");
}

// The attached directory is the administrator's choice: a link in its own path is
// followed, and so the directories below it are reached.
TEST_F(HostFiles, TheAttachedPathMayHoldLinks)
{
    ASSERT_TRUE(QDir(outside.path()).mkdir("tree"));
    // The link "chosen" points at outside, so the attached path below passes through a link.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(at("chosen")).constData()),
              0);
    const auto viaLink = HostPath::attached(at("chosen") + "/tree");
    ASSERT_TRUE(viaLink);
    // Each step below works inside outside's tree through the link: make a directory, create a
    // file, rename, remove the file, then remove the directory.
    EXPECT_TRUE(makeDirectory(*viaLink->child("made")));
    const HostPath file = *viaLink->child("made")->child("f.txt");
    EXPECT_TRUE(openRegularFile(file, FileAccess::Replace));
    EXPECT_EQ(examine(file).kind, EntryKind::RegularFile);
    EXPECT_TRUE(renameNoReplace(file, *viaLink->child("made")->child("g.txt")));
    // The renamed file really lies in outside, which proves the link in the attached path was
    // followed.
    EXPECT_TRUE(QFile::exists(outside.filePath("tree/made/g.txt")));
    EXPECT_TRUE(removeFile(*viaLink->child("made")->child("g.txt")));
    EXPECT_TRUE(removeDirectory(*viaLink->child("made")));
    // After made is removed, the attached directory itself is still there and examined as a
    // directory.
    EXPECT_EQ(examine(*viaLink).kind, EntryKind::Directory);
}

} // namespace
