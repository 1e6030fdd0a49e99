/*
 * CSettingsStore keeps integer and text values under a group and a name in one file at the path it
 * is given. These tests cover the built-in defaults for known names, names that ignore letter case
 * and persist across instances, the owner-only file mode, falling back when a stored value cannot
 * be parsed, and the default path under XDG_CONFIG_HOME.
 */
#include "settings_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using wharfside::host::CSettingsStore;

namespace {

TEST(SettingsStore, EmptyStoreGivesTheDefaults)
{
    QTemporaryDir dir;
    CSettingsStore s(dir.path() + "/Wharfside.conf");
    // No file exists at the path, so each known name gives its built-in default. For Mail, the
    // test only checks that the default is not empty.
    EXPECT_EQ(s.readInt("Settings", "Port"), 21);
    EXPECT_EQ(s.readInt("Settings", "Timeout"), 600);
    EXPECT_EQ(s.readInt("Settings", "lookup"), 0);
    EXPECT_EQ(s.readText("Settings", "Database"), "Wharfside");
    EXPECT_EQ(s.readText("Settings", "DBLogin"), "Admin");
    EXPECT_EQ(s.readText("Settings", "DBPassword"), "");
    EXPECT_FALSE(s.readText("Settings", "Mail").isEmpty());
    EXPECT_EQ(s.readInt("Settings", "RefRate"), 0);
    EXPECT_EQ(s.readInt("Settings", "RefOtherWrite"), 0);
    EXPECT_EQ(s.readInt("Settings", "RefOtherRead"), 1);
    EXPECT_EQ(s.readInt("Position", "FileInfo6"), 200);
    EXPECT_EQ(s.readInt("Settings", "LogUPLOAD"), 0);
    // A default given at the point of use wins for a value that is absent.
    EXPECT_EQ(s.readInt("Settings", "Timeout", 42), 42);
}

TEST(SettingsStore, ValueNamesIgnoreLetterCaseAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Wharfside.conf";
    {
        CSettingsStore s(path);
        s.writeInt("Settings", "Lookup", 1);
        // The semicolon checks that a text value containing a separator character comes back whole
        // after the file is written and read again.
        s.writeText("Settings", "DBPassword", "se;cret");
        EXPECT_EQ(s.readInt("Settings", "lookup"), 1);
        // Writing with another letter case replaces the existing value. The file check at the end
        // counts "lookup" only once, in any case.
        s.writeInt("Settings", "LOOKUP", 0); // one value, not two
        EXPECT_EQ(s.readInt("Settings", "Lookup"), 0);
    }
    CSettingsStore again(path);
    // A default of 5 makes a value missing after reopening show as 5 rather than passing as 0.
    EXPECT_EQ(again.readInt("Settings", "lookup", 5), 0);
    EXPECT_EQ(again.readText("Settings", "dbpassword"), "se;cret");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toLower().count("lookup"), 1);
}

TEST(SettingsStore, FileIsPrivateToItsOwner)
{
    QTemporaryDir dir;
    // The Corvane folder does not exist yet, so the stat succeeding shows that writing also
    // created the parent folder.
    const QString path = dir.path() + "/Corvane/Wharfside.conf";
    CSettingsStore s(path);
    s.writeText("Settings", "DBPassword", "pw");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for the group
    // or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsStore, UnreadableValueYieldsTheDefault)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Wharfside.conf";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is written by hand in the INI layout, with a Port that is not a number.
        f.write("[Settings]\nPort=not-a-number\nTimeout=30\n");
    }
    CSettingsStore s(path);
    // The unparsable Port falls back to 21, while Timeout in the same group still reads 30 through
    // a lower-case name.
    EXPECT_EQ(s.readInt("Settings", "Port"), 21);
    EXPECT_EQ(s.readInt("Settings", "timeout"), 30);
}

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome)
{
    // The variable is not unset afterwards, so later tests in this process see it too.
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test-home");
    EXPECT_EQ(CSettingsStore::defaultPath(), "/tmp/xdg-test-home/Corvane/Wharfside.conf");
}

} // namespace
