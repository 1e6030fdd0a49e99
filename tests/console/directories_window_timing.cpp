// How fast the Directories window is on a large installation: opening it over DOMAINS
// domains of USERS users each, showing a directory of FILES files in the file list, and
// sorting that list again.
//   directories_window_timing [DOMAINS=100] [USERS=100] [FILES=100000]
// Run offscreen (bench/directories_window.sh does). Prints the figures; exit status 0
// when opening took at most 300 ms, showing at most 2 s and re-sorting at most 0.5 s.
#include "directories_window.h"
#include "directory_tree_model.h"
#include "file_list_model.h"
#include "message_box_prompter.h"
#include "records.h"
#include "temporary_settings.h"
#include "test_database.h"
#include "transaction.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace wharfside;

namespace {

// std::atoi reads a leading number, so "250" gives 250, while text with no leading digits gives 0
// rather than the fallback. Only a missing argument falls back.
int argument(int argc, char* argv[], int at, int fallback)
{
    return argc > at ? std::atoi(argv[at]) : fallback;
}

// Domains with their groups and users, and one directory of many files, written in one
// transaction.
qint32 seed(data::CDatabase& db, int domains, int users, int files)
{
    // Every row below goes through this one transaction. Nothing is committed until the end, after
    // the last file is written.
    data::CTransaction transaction(db);
    // Stays 0 until the first user is written. When DOMAINS or USERS is 0 it stays 0, and the
    // directory and files are written with user 0.
    qint32 firstUser = 0;
    for (int d = 0; d < domains; ++d) {
        data::CDBHome home(db);
        home.addNew();
        // The number is zero-padded to three digits, so d = 7 gives "domain007". From 1000 up the
        // field simply grows wider, as in "domain1000".
        home.m_Name = QStringLiteral("domain%1").arg(d, 3, 10, QLatin1Char('0'));
        home.update();
        data::CDBGroup group(db);
        group.addNew();
        group.m_Name = QStringLiteral("system");
        group.m_Domain = home.m_ID;
        group.update();
        for (int u = 0; u < users; ++u) {
            data::CDBUser user(db);
            user.addNew();
            user.m_Login = QStringLiteral("user%1").arg(u, 3, 10, QLatin1Char('0'));
            user.m_Domain = home.m_ID;
            user.m_Group = group.m_ID;
            user.update();
            // Only the first user written is kept. That user owns the big directory and every file
            // in it.
            if (firstUser == 0)
                firstUser = user.m_ID;
        }
    }
    data::CDBFile directory(db);
    directory.addNew();
    directory.m_Name = QStringLiteral("big");
    directory.m_Parent = 1;
    directory.m_Directory = true;
    directory.m_UserID = firstUser;
    directory.update();
    // One base time for all files, so each file's timestamp depends only on f.
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int f = 0; f < files; ++f) {
        data::CDBFile file(db);
        file.addNew();
        file.m_Parent = directory.m_ID;
        // The index is scrambled so that files are not written in name order. With FILES = 100000,
        // f = 1 gives "file007919.dat" and f = 2 gives "file015838.dat".
        file.m_Name = QStringLiteral("file%1.dat").arg((f * 7919) % files, 6, 10, QLatin1Char('0'));
        // Spreads the sizes so that sorting by size reorders the rows. For example, f = 10 gives
        // 1047290 % 1000003 = 47287.
        file.m_Size = (f * 104729) % 1000003;
        // Each file is one second older than the one before, so modification time runs opposite to
        // write order.
        file.m_Modified = base.addSecs(-f);
        file.m_UserID = firstUser;
        file.update();
    }
    transaction.commit();
    // The ID of the "big" directory, which main later hands to showDirectory.
    return directory.m_ID;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int domains = argument(argc, argv, 1, 100);
    const int users = argument(argc, argv, 2, 100);
    const int files = argument(argc, argv, 3, 100000);

    // The seed runs over its own connection, while the window opens fresh ones through
    // database.connect(). The lambda below captures database by reference; it is declared before
    // window, so it outlives it.
    testing::TestDatabase database(testing::TestBackend::SQLite);
    const std::unique_ptr<data::CDatabase> seeding = database.connect();
    QElapsedTimer clock;
    clock.start();
    const qint32 big = seed(*seeding, domains, users, files);
    std::printf("seeded %d domains x %d users and %d files in %lld ms\n", domains, users, files,
                static_cast<long long>(clock.elapsed()));

    testing::CTemporarySettings settings;
    console::CMessageBoxPrompter prompter;
    prompter.setScripted();

    // The open time covers building the window, showing it and one pass of pending events.
    clock.restart();
    console::CDirectoriesWindow window(
        database.connect(), [&database] { return database.connect(); }, settings.store(), prompter);
    window.show();
    // Lets the events posted so far run before the clock is read, so work the window queues for
    // later is counted too.
    QApplication::processEvents();
    const qint64 openMs = clock.elapsed();

    clock.restart();
    // Timed the same way: the call itself, then one pass of events.
    window.fileModel().showDirectory(big);
    QApplication::processEvents();
    const qint64 showMs = clock.elapsed();

    clock.restart();
    // Re-sorting the same rows by size, with no change of directory.
    window.fileModel().setSortKey(admin::FileSortKey::Size);
    QApplication::processEvents();
    const qint64 sortMs = clock.elapsed();

    clock.restart();
    // Reverses the current size order. It is timed apart from the sort and checked against the
    // same 500 ms limit.
    window.fileModel().toggleReverse();
    QApplication::processEvents();
    const qint64 reverseMs = clock.elapsed();

    std::printf("open: %lld ms (%d top-level nodes)\n", static_cast<long long>(openMs),
                window.treeModel().rowCount());
    std::printf("show %d files: %lld ms (%d rows)\n", files, static_cast<long long>(showMs),
                window.fileModel().rowCount());
    std::printf("re-sort by size: %lld ms, reverse: %lld ms\n", static_cast<long long>(sortMs),
                static_cast<long long>(reverseMs));
    // Besides the four time limits, the list must show exactly FILES rows. A fast listing that
    // lost rows still fails with status 1.
    const bool ok = openMs <= 300 && showMs <= 2000 && sortMs <= 500 && reverseMs <= 500 &&
                    window.fileModel().rowCount() == files;
    return ok ? 0 : 1;
}
