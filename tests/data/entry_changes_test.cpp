// Rows and host entries changed together: rename, delete, make directory. The tests
// look at both sides, and at what is left when the second step fails.
#include "file_system_fixture.h"
#include "host_file_locks.h"

using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Each test starts with a root, pub beneath it, sub inside pub and the file a.txt in pub, all made
// through FileSystemTest's helpers.
class EntryChanges : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        top = root();
        pub = dir(top, "pub");
        sub = dir(pub, "sub");
        a = file(pub, "a.txt");
    }
    // Looks the row up again by id, so it shows what the database holds after an operation.
    QString nameOf(qint32 id) { return fs().entry(id)->m_Name; }

    qint32 top = 0, pub = 0, sub = 0, a = 0;
};

// Expected outcomes: NameTaken when a row with that name exists, HostFailed when only a host file
// has it, InUse while a read lock is held, NoHostEntry for the root. None of these moves either
// the row or the host file.
TEST_P(EntryChanges, RenameMovesHostEntryAndRowOrNeither)
{
    auto entry = fs().entry(a);
    EXPECT_EQ(fs().rename(*entry, "b.txt"), RenameResult::Renamed);
    EXPECT_EQ(nameOf(a), "b.txt");
    EXPECT_TRUE(onDisk("pub/b.txt") && !onDisk("pub/a.txt"));

    file(pub, "taken.txt");
    touch("pub/stray.txt"); // on disk, no row
    entry = fs().entry(a);
    EXPECT_EQ(fs().rename(*entry, "taken.txt"), RenameResult::NameTaken);
    EXPECT_EQ(fs().rename(*entry, "stray.txt"), RenameResult::HostFailed);
    {
        // The lock lasts until the end of this block, so only the InUse rename meets it.
        const auto reading = CHostFileLocks::instance().tryRead(host("pub/b.txt"));
        EXPECT_EQ(fs().rename(*entry, "c.txt"), RenameResult::InUse);
    }
    auto rootEntry = fs().entry(top);
    EXPECT_EQ(fs().rename(*rootEntry, "x"), RenameResult::NoHostEntry);
    EXPECT_EQ(nameOf(a), "b.txt");
    EXPECT_TRUE(onDisk("pub/b.txt") && !onDisk("pub/c.txt"));

    // The row cannot follow: the host file is put back.
    refuseRowsNamedBoom();
    // The host rename succeeds but the row update is refused, so the host file must be renamed
    // back and b.txt stays.
    EXPECT_EQ(fs().rename(*entry, "boom"), RenameResult::RowFailed);
    EXPECT_EQ(nameOf(a), "b.txt");
    EXPECT_TRUE(onDisk("pub/b.txt") && !onDisk("pub/boom"));
}

// Renaming sub must change the stored host path of every row beneath it, two levels down, and not
// just sub's own.
TEST_P(EntryChanges, RenamedDirectoryTakesTheHostPathsBelowIt)
{
    const qint32 deeper = dir(sub, "deeper");
    const qint32 inside = file(deeper, "in.txt");
    auto entry = fs().entry(sub);
    EXPECT_EQ(fs().rename(*entry, "moved"), RenameResult::Renamed);
    EXPECT_EQ(hostOf(sub).toStdString(), host("pub/moved").toStdString());
    EXPECT_EQ(hostOf(deeper).toStdString(), host("pub/moved/deeper").toStdString());
    EXPECT_EQ(fs().hostFileOf(*fs().entry(inside)).value_or(disk::HostPath()).text().toStdString(),
              host("pub/moved/deeper/in.txt").toStdString());
    EXPECT_TRUE(onDisk("pub/moved/deeper/in.txt"));
    // Directly below a root there is no host directory to rename in.
    entry = fs().entry(pub);
    EXPECT_EQ(fs().rename(*entry, "public"), RenameResult::NoHostEntry);
}

// The host file is deleted first. While a read lock holds a.txt the host delete fails and the row
// stays as well. Unlocked, both go, and the result reports the removed host path.
TEST_P(EntryChanges, DeleteFileRemovesHostFileThenRow)
{
    {
        const auto reading = CHostFileLocks::instance().tryRead(host("pub/a.txt"));
        auto entry = fs().entry(a);
        EXPECT_EQ(fs().deleteFile(*entry).outcome, DeleteResult::Outcome::HostFailed);
    }
    EXPECT_TRUE(rowExists(a) && onDisk("pub/a.txt"));
    auto entry = fs().entry(a);
    const DeleteResult deleted = fs().deleteFile(*entry);
    EXPECT_EQ(deleted.outcome, DeleteResult::Outcome::Deleted);
    EXPECT_EQ(deleted.hostPath, host("pub/a.txt"));
    EXPECT_FALSE(rowExists(a) || onDisk("pub/a.txt"));

    // A row whose host file is already gone stays.
    const qint32 ghost = file(pub, "ghost.txt");
    QFile::remove(host("pub/ghost.txt"));
    entry = fs().entry(ghost);
    // A host file that is already missing counts as a host failure, so the row is not dropped on
    // its own.
    EXPECT_EQ(fs().deleteFile(*entry).outcome, DeleteResult::Outcome::HostFailed);
    EXPECT_TRUE(rowExists(ghost));
}

// pub holds sub and a.txt, so it is NotEmpty, and a file is NotADirectory. Keep removes only the
// row; Remove also removes the host directory and reports its path.
TEST_P(EntryChanges, EmptyDirectoriesGoWithOrWithoutTheirHostDirectory)
{
    auto parent = fs().entry(pub);
    EXPECT_EQ(fs().deleteEmptyDirectory(*parent, HostDirectory::Remove).outcome,
              DeleteResult::Outcome::NotEmpty);
    auto aFile = fs().entry(a);
    EXPECT_EQ(fs().deleteEmptyDirectory(*aFile, HostDirectory::Remove).outcome,
              DeleteResult::Outcome::NotADirectory);

    const qint32 kept = dir(pub, "kept");
    auto entry = fs().entry(kept);
    EXPECT_EQ(fs().deleteEmptyDirectory(*entry, HostDirectory::Keep).outcome,
              DeleteResult::Outcome::Deleted);
    EXPECT_FALSE(rowExists(kept));
    EXPECT_TRUE(onDisk("pub/kept"));

    entry = fs().entry(sub);
    const DeleteResult removed = fs().deleteEmptyDirectory(*entry, HostDirectory::Remove);
    EXPECT_EQ(removed.outcome, DeleteResult::Outcome::Deleted);
    EXPECT_EQ(removed.hostPath, host("pub/sub"));
    EXPECT_FALSE(rowExists(sub) || onDisk("pub/sub"));
    EXPECT_TRUE(parent->m_Directory);
}

// The triple passed to makeDirectory is expected as owner, group and domain ids. The new row gets
// m_Link 0, its host path, and bits rw-, rw-, rwx in user, group, other order.
TEST_P(EntryChanges, MakeDirectoryCreatesHostDirectoryAndOwnedRow)
{
    auto target = fs().entry(pub);
    const MakeDirectoryResult made = fs().makeDirectory(*target, "new", {7, 8, 9});
    ASSERT_EQ(made.outcome, MakeDirectoryResult::Outcome::Made);
    EXPECT_TRUE(QFileInfo(host("pub/new")).isDir());
    const auto row = fs().entry(made.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(fs().childId(pub, "new"), made.id);
    EXPECT_EQ(row->m_Path, host("pub/new"));
    EXPECT_TRUE(row->m_Directory);
    EXPECT_EQ(row->m_Link, 0);
    EXPECT_EQ(std::tuple(row->m_UserID, row->m_GroupID, row->m_Domain), std::tuple(7, 8, 9));
    const PermissionBits bits = {row->m_UserRead,  row->m_UserWrite,  row->m_UserExecute,
                                 row->m_GroupRead, row->m_GroupWrite, row->m_GroupExecute,
                                 row->m_OtherRead, row->m_OtherWrite, row->m_OtherExecute};
    EXPECT_EQ(bits, (PermissionBits{true, true, false, true, true, false, true, true, true}));

    QDir().mkdir(host("pub/exists"));
    // An existing host directory makes the create fail instead of being adopted.
    EXPECT_EQ(fs().makeDirectory(*target, "exists", {}).outcome,
              MakeDirectoryResult::Outcome::HostFailed);
    auto rootEntry = fs().entry(top); // no host directory of its own
    EXPECT_EQ(fs().makeDirectory(*rootEntry, "x", {}).outcome,
              MakeDirectoryResult::Outcome::NoHostDirectory);

    // Without its row the new host directory would be unreachable: it goes again.
    refuseRowsNamedBoom();
    // The host directory is made, but its row is refused, so the directory is removed again.
    EXPECT_EQ(fs().makeDirectory(*target, "boom", {}).outcome,
              MakeDirectoryResult::Outcome::RowFailed);
    EXPECT_FALSE(onDisk("pub/boom"));
    EXPECT_FALSE(fs().childExists(pub, "boom"));
}

// Each setter returns false for an id that has no row, tested here with a+1000.
TEST_P(EntryChanges, OwnerGroupAndBitsChangeOnlyExistingEntries)
{
    EXPECT_TRUE(fs().setOwner(a, 41));
    EXPECT_TRUE(fs().setGroup(a, 42));
    EXPECT_TRUE(
        fs().setPermissions(a, {false, false, false, false, false, false, true, true, true}));
    const auto row = fs().entry(a);
    EXPECT_EQ(std::tuple(row->m_UserID, row->m_GroupID), std::tuple(41, 42));
    EXPECT_FALSE(row->m_UserRead);
    EXPECT_TRUE(row->m_OtherExecute);
    EXPECT_FALSE(fs().setOwner(a + 1000, 1));
    EXPECT_FALSE(fs().setPermissions(a + 1000, {}));
}

TEST_P(EntryChanges, UploadsAndDownloadsAreRecordedAndCounted)
{
    CDBUser user(db());
    user.addNew();
    user.m_Login = "up";
    user.update();
    touch("pub/new.bin", QByteArray(3000, 'x'));
    // Recording a new file creates a row sized from the host file (3000 bytes) and owned by the
    // uploader. The host path is found as a sibling of a.txt.
    const RecordedUpload added =
        fs().recordUpload({pub,
                           "new.bin",
                           0,
                           *fs().hostFileOf(*fs().entry(a))->parent()->child("new.bin"),
                           {user.m_ID, 5, 6}});
    EXPECT_EQ(added.size, 3000);
    auto row = fs().entry(added.fileId);
    EXPECT_EQ(std::tuple(row->m_Name, row->m_Size, row->m_UserID, row->m_Parent),
              std::tuple(QString("new.bin"), 3000, user.m_ID, pub));

    // Overwriting refreshes the row the upload replaced; owner and name stay.
    touch("pub/a.txt");
    const RecordedUpload replaced =
        fs().recordUpload({pub, "a.txt", a, *fs().hostFileOf(*fs().entry(a)), {user.m_ID, 5, 6}});
    EXPECT_EQ(replaced.fileId, a);
    row = fs().entry(a);
    EXPECT_EQ(std::tuple(row->m_Size, row->m_UserID), std::tuple(0, 0));

    // Each download raises the file row's count. The user row is expected to count both uploads
    // and both downloads.
    fs().recordDownload(user.m_ID, a);
    fs().recordDownload(user.m_ID, a);
    EXPECT_EQ(fs().entry(a)->m_Downloads, 2);
    CDBUser counted(db());
    counted.setFilter("id=?", {user.m_ID});
    counted.open();
    EXPECT_EQ(std::tuple(counted.m_Uploads, counted.m_Downloads), std::tuple(2, 2));
}

// Runs every EntryChanges test on both backends.
WHARFSIDE_ON_EVERY_BACKEND(EntryChanges);

} // namespace
} // namespace wharfside::testing
