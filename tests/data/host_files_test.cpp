// Host files are reached without following a link at their name: a link placed in a
// served directory must never carry a read or a write elsewhere.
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
        ASSERT_TRUE(served.isValid() && outside.isValid());
        write(served.filePath("plain"), "mine");
        write(outside.filePath("secret"), "secret");
        ASSERT_TRUE(QDir(served.path()).mkdir("sub"));
        link(outside.filePath("secret"), "to-file");
        link(outside.path(), "to-directory");
        link(outside.filePath("none"), "dangling");
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0666), 0);
    }
    QString at(const char* name) const { return served.filePath(QString::fromLatin1(name)); }
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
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
        EXPECT_FALSE(openRegularFile(at(name), FileAccess::Read)) << name;
    for (const char* name : {"to-file", "to-directory", "dangling", "fifo", "sub"})
        EXPECT_FALSE(openRegularFile(at(name), FileAccess::Replace)) << name;
    // Nothing outside changed: no target emptied, none created through the dangling link.
    EXPECT_EQ(read(outside.filePath("secret")), "secret");
    EXPECT_FALSE(QFile::exists(outside.filePath("none")));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    for (const char* path : {"", "relative/name", "/", "/tmp/.."})
        EXPECT_FALSE(openRegularFile(QString::fromLatin1(path), FileAccess::Read)) << path;
}

TEST_F(HostFiles, ReadingAndReplacingARegularFile)
{
    const UniqueFd reading = openRegularFile(at("plain"), FileAccess::Read);
    ASSERT_TRUE(reading);
    char buffer[8] = {};
    EXPECT_EQ(::read(reading.get(), buffer, sizeof buffer), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "mine");

    const UniqueFd replacing = openRegularFile(at("plain"), FileAccess::Replace);
    ASSERT_TRUE(replacing);
    EXPECT_EQ(read(at("plain")), ""); // emptied
    EXPECT_EQ(::write(replacing.get(), "new", 3), 3);
    EXPECT_EQ(read(at("plain")), "new");

    EXPECT_TRUE(openRegularFile(at("fresh"), FileAccess::Replace));
    EXPECT_TRUE(QFile::exists(at("fresh")));
}

TEST_F(HostFiles, ExaminingTakesALinkAsItIs)
{
    const EntryFacts plain = examine(at("plain"));
    EXPECT_EQ(plain.kind, EntryKind::RegularFile);
    EXPECT_EQ(plain.size, 4);
    EXPECT_TRUE(plain.modified.isValid() && plain.created.isValid());
    EXPECT_EQ(examine(at("sub")).kind, EntryKind::Directory);
    EXPECT_EQ(examine(at("missing")).kind, EntryKind::Missing);
    for (const char* name : {"to-file", "to-directory", "dangling", "fifo"}) {
        const EntryFacts facts = examine(at(name));
        EXPECT_EQ(facts.kind, EntryKind::Other) << name;
        EXPECT_EQ(facts.size, 0) << name;
    }
}

} // namespace
