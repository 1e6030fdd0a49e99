/*
 * Checks the settings store against a file on disk: values that are absent or cannot be parsed
 * read as their defaults, the typed key table holds each section/name pair once, value names match
 * regardless of letter case and keep their values across reopening, the file is readable by its
 * owner only, and the default path sits under XDG_CONFIG_HOME. Tests either take a store in a
 * temporary folder from CTemporarySettings or write the file themselves before opening a
 * CSettingsStore on it.
 */
#include "settings_store.h"
#include "temporary_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

using namespace wharfside::settings;
using wharfside::testing::CTemporarySettings;

namespace {

TEST(SettingsStore, EmptyStoreGivesTheDefaults)
{
    CTemporarySettings temporary;
    const CSettingsStore& s = temporary.store();
    EXPECT_EQ(s.read(key::Port), 21);
    EXPECT_EQ(s.read(key::Timeout), 600);
    EXPECT_EQ(s.read(key::Lookup), 0);
    EXPECT_EQ(s.read(key::Database), "Wharfside");
    EXPECT_EQ(s.read(key::DBLogin), "Admin");
    EXPECT_EQ(s.read(key::DBPassword), "");
    EXPECT_EQ(s.read(key::Mail), "ftpadmin@localhost");
    EXPECT_EQ(s.read(key::RefOtherWrite), 0);
    EXPECT_EQ(s.read(key::RefOtherRead), 1);
    EXPECT_EQ(s.read(key::FileInfo6), 200);
    // Reading a default does not store it: the key is still absent afterwards.
    EXPECT_FALSE(s.contains(key::Port));
}

TEST(SettingsStore, TableNamesEachValueOnce)
{
    std::set<std::string> seen;
    for (const IntKey* k : intKeys())
        EXPECT_TRUE(seen.insert(std::string(k->section) + '/' + k->name).second) << k->name;
    for (const TextKey* k : textKeys())
        EXPECT_TRUE(seen.insert(std::string(k->section) + '/' + k->name).second) << k->name;
    // The lookup ignores letter case, so "logupload" finds LogUPLOAD; Database is a text key, so
    // the integer lookup finds nothing.
    EXPECT_EQ(findIntKey("Settings", QStringLiteral("logupload")), &key::LogUPLOAD);
    EXPECT_EQ(findIntKey("Settings", QStringLiteral("Database")), nullptr);
}

TEST(SettingsStore, ValueNamesIgnoreLetterCaseAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Wharfside.conf";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name is written in capitals so the store has to match it without regard to case.
        f.write("[Settings]\nLOOKUP=1\n");
    }
    {
        CSettingsStore s(path);
        EXPECT_EQ(s.read(key::Lookup), 1);
        s.write(key::Lookup, 0); // one value, not two
        // A semicolon inside a text value has to survive being written and read back.
        s.write(key::DBPassword, "se;cret");
    }
    CSettingsStore again(path);
    EXPECT_EQ(again.read(key::Lookup), 0);
    EXPECT_EQ(again.read(key::DBPassword), "se;cret");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lower-casing the whole file before counting proves the write at 428 replaced LOOKUP instead
    // of adding a second "Lookup" entry.
    EXPECT_EQ(f.readAll().toLower().count("lookup"), 1);
}

TEST(SettingsStore, FileIsPrivateToItsOwner)
{
    CTemporarySettings temporary;
    temporary.store().write(key::DBPassword, "pw");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(temporary.filePath()).constData(), &st), 0);
    // Only the permission bits are compared: 0600 means the owner can read and write, and nobody
    // else can do either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsStore, UnreadableValueYieldsTheDefault)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Wharfside.conf";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nPort=not-a-number\nTimeout=30\n");
    }
    CSettingsStore s(path);
    // The unparseable Port falls back to 21 while the valid Timeout in the same section is still
    // read.
    EXPECT_EQ(s.read(key::Port), 21);
    EXPECT_EQ(s.read(key::Timeout), 30);
}

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome)
{
    // qputenv changes the environment for the rest of this process, not only for this test.
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test-home");
    EXPECT_EQ(CSettingsStore::defaultPath(), "/tmp/xdg-test-home/Corvane/Wharfside.conf");
}

} // namespace
