/*
 * Tests the holds that transfers, deletes and renames take on host files. CHostFileLocks is one
 * shared instance handing out shared read holds or a single write hold per file; a hold lasts as
 * long as the object returned for it and moves with that object. `openForDownload`,
 * `openForUpload`, `openToAppend` and `openToResume` take those holds when they open the file. The
 * tests also show that these open helpers refuse, and are seen by, whole-file
 * open-file-description locks that another holder sets on the file. OtherHolder plays that other
 * holder.
 */
#include "transfer_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <vector>

using namespace wharfside::engine;

TEST(HostFileLocks, ManyReadersOrOneWriter)
{
    // The instance is shared by every test, so each test uses paths of its own.
    CHostFileLocks& locks = CHostFileLocks::instance();
    const QString path = QStringLiteral("/srv/locks-test/a.bin");
    {
        auto r1 = locks.tryRead(path);
        // A path with `//` and `.` names the same file, so both readers count on one entry. The
        // file need not exist for a hold.
        auto r2 = locks.tryRead(QStringLiteral("/srv/locks-test//./a.bin")); // the same file
        ASSERT_TRUE(r1 && r2);
        EXPECT_FALSE(locks.tryWrite(path));
        r1.release();
        // One reader left is still enough to refuse a writer.
        EXPECT_FALSE(locks.tryWrite(path));
    }
    auto w = locks.tryWrite(path);
    ASSERT_TRUE(w);
    EXPECT_FALSE(locks.tryWrite(path));
    EXPECT_FALSE(locks.tryRead(path));
    EXPECT_TRUE(locks.tryRead(QStringLiteral("/srv/locks-test/b.bin")));
    auto moved = std::move(w);
    EXPECT_FALSE(locks.tryRead(path));
    // Clearing the moved-to hold releases it. The moved-from `w` holds nothing.
    moved = {};
    EXPECT_TRUE(locks.tryRead(path));
}

TEST(HostFileLocks, OpeningForTransfers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = *wharfside::data::disk::HostPath::attached(dir.path())->child("f.bin");
    EXPECT_FALSE(openForDownload(path)); // missing
    HostFile upload = openForUpload(path);
    ASSERT_TRUE(upload);
    // A second upload of the same file is refused while the first is open.
    EXPECT_FALSE(openForUpload(path));
    EXPECT_FALSE(openForDownload(path));
    upload = {};
    HostFile download = openForDownload(path);
    ASSERT_TRUE(download);
    EXPECT_TRUE(openForDownload(path));
    EXPECT_FALSE(openForUpload(path));
    // A directory cannot be opened for download.
    EXPECT_FALSE(openForDownload(*wharfside::data::disk::HostPath::attached(dir.path())));
}

namespace {

// Another node's session on the same shared file: an open file description of its own
// with a lock on the whole file.
class OtherHolder {
public:
    // The file is opened for writing only when a write lock is wanted, since fcntl takes a write
    // lock only on a descriptor open for writing. OFD locks belong to the open description, so
    // they conflict even with this same process's other descriptors.
    OtherHolder(const QString& path, short type)
        : m_fd(::open(QFile::encodeName(path).constData(),
                      (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC))
    {
        // A zeroed range with SEEK_SET covers the whole file: start 0, length 0.
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        m_held = m_fd.valid() && ::fcntl(m_fd.get(), F_OFD_SETLK, &range) == 0;
    }
    bool held() const { return m_held; }

private:
    wharfside::data::UniqueFd m_fd;
    bool m_held = false;
};

} // namespace

TEST(HostFileLocks, AnotherNodesHoldersAreMetOnTheFileItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto attached = *wharfside::data::disk::HostPath::attached(dir.path());
    const auto path = *attached.child("shared.bin");
    QFile seed(path.text());
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly) && seed.write("contents") == 8);
    seed.close();
    CHostFileLocks& locks = CHostFileLocks::instance();

    struct Case {
        const char* what;
        short otherHolds;
        std::function<bool()> tryHere;
    };
    const std::vector<Case> cases = {
        {"download while the other uploads", F_WRLCK, [&] { return bool(openForDownload(path)); }},
        {"upload while the other downloads", F_RDLCK, [&] { return bool(openForUpload(path)); }},
        {"upload while the other uploads", F_WRLCK, [&] { return bool(openForUpload(path)); }},
        {"append while the other downloads", F_RDLCK,
         [&] { return bool(openToAppend(path).file); }},
        {"delete or rename while the other downloads", F_RDLCK,
         [&] { return bool(locks.tryWrite(path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherHolder other(path.text(), c.otherHolds);
        ASSERT_TRUE(other.held());
        EXPECT_FALSE(c.tryHere());
        // Refused without a trace: the file is whole and this process holds nothing.
        EXPECT_EQ(QFileInfo(path.text()).size(), 8);
        // A read hold still succeeds, so the refused attempt left no in-process hold behind.
        EXPECT_TRUE(locks.tryRead(path.text()));
    }
    // Readers on both sides share the file.
    {
        OtherHolder reader(path.text(), F_RDLCK);
        EXPECT_TRUE(openForDownload(path));
    }
    EXPECT_FALSE(locks.isBeingWritten(path.text()));
    {
        OtherHolder writer(path.text(), F_WRLCK);
        // A write lock held elsewhere on the file counts as the file being written.
        EXPECT_TRUE(locks.isBeingWritten(path.text()));
    }

    // A new file is locked from the moment it exists, and the lock ends with the upload.
    const auto fresh = *attached.child("fresh.bin");
    HostFile upload = openForUpload(fresh);
    ASSERT_TRUE(upload);
    // While the upload is open, another description cannot take even a read lock on the new file.
    EXPECT_FALSE(OtherHolder(fresh.text(), F_RDLCK).held());
    upload = {};
    EXPECT_TRUE(OtherHolder(fresh.text(), F_WRLCK).held());
    // A resumed upload of a missing file creates nothing, so no delete finds a stray.
    EXPECT_TRUE(openToResume(*attached.child("absent.bin"), 0).beyondEnd);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("absent.bin")));
}
