#include "transfer_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wharfside::engine;

TEST(HostFileLocks, ManyReadersOrOneWriter)
{
    CHostFileLocks& locks = CHostFileLocks::instance();
    const QString path = QStringLiteral("/srv/locks-test/a.bin");
    {
        auto r1 = locks.tryRead(path);
        auto r2 = locks.tryRead(QStringLiteral("/srv/locks-test//./a.bin")); // the same file
        ASSERT_TRUE(r1 && r2);
        EXPECT_FALSE(locks.tryWrite(path));
        r1.release();
        EXPECT_FALSE(locks.tryWrite(path));
    }
    auto w = locks.tryWrite(path);
    ASSERT_TRUE(w);
    EXPECT_FALSE(locks.tryWrite(path));
    EXPECT_FALSE(locks.tryRead(path));
    EXPECT_TRUE(locks.tryRead(QStringLiteral("/srv/locks-test/b.bin")));
    auto moved = std::move(w);
    EXPECT_FALSE(locks.tryRead(path));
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
    EXPECT_FALSE(openForUpload(path));
    EXPECT_FALSE(openForDownload(path));
    upload = {};
    HostFile download = openForDownload(path);
    ASSERT_TRUE(download);
    EXPECT_TRUE(openForDownload(path));
    EXPECT_FALSE(openForUpload(path));
    EXPECT_FALSE(openForDownload(*wharfside::data::disk::HostPath::attached(dir.path())));
}
