// How fast the "Users" window is on a large installation: opening it over DOMAINS
// domains of USERS users each, and sorting it by each column and back.
//   users_window_timing [DOMAINS=100] [USERS=1000]
// Run offscreen (bench/users_window.sh does). Prints the figures; exit status 0 when
// opening took at most 2 s and every sort at most 0.5 s.
#include "account_list_windows.h"
#include "message_box_prompter.h"
#include "records.h"
#include "temporary_settings.h"
#include "test_database.h"
#include "transaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include <cstdio>
#include <ctime>

using namespace wharfside;

namespace {

// The process's own CPU time: on a shared machine the wall clock also counts the time
// other processes held the cores.
qint64 cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int argument(int argc, char* argv[], int at, int fallback)
{
    return argc > at ? std::atoi(argv[at]) : fallback;
}

// Domains with a group each and their users, logged on at scattered times, written in
// one transaction.
void seed(data::CDatabase& db, int domains, int users)
{
    data::CTransaction transaction(db);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int d = 0; d < domains; ++d) {
        data::CDBHome home(db);
        home.addNew();
        home.m_Name = QStringLiteral("Domain%1").arg((d * 37) % domains, 3, 10, QLatin1Char('0'));
        home.update();
        data::CDBGroup group(db);
        group.addNew();
        group.m_Name = QStringLiteral("system");
        group.m_Domain = home.m_ID;
        group.update();
        for (int u = 0; u < users; ++u) {
            data::CDBUser user(db);
            user.addNew();
            user.m_Login =
                QStringLiteral("user%1").arg((u * 7919) % users, 5, 10, QLatin1Char('0'));
            user.m_Domain = home.m_ID;
            user.m_Group = group.m_ID;
            user.m_LastOn = base.addSecs(-((d * users + u) * 104729L) % 31536000);
            user.update();
        }
    }
    transaction.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int domains = argument(argc, argv, 1, 100);
    const int users = argument(argc, argv, 2, 1000);

    testing::TestDatabase database(testing::TestBackend::SQLite);
    QElapsedTimer clock;
    clock.start();
    seed(*database.connect(), domains, users);
    std::printf("seeded %d domains x %d users in %lld ms\n", domains, users,
                static_cast<long long>(clock.elapsed()));

    testing::CTemporarySettings settings;
    console::CMessageBoxPrompter prompter;
    prompter.setScripted();

    clock.restart();
    qint64 cpuStart = cpuMs();
    console::CUsersWindow window(database.connect(), settings.store(), prompter);
    window.show();
    QApplication::processEvents();
    const qint64 openMs = clock.elapsed();
    std::printf("open: %lld ms, %lld ms of CPU (%d rows)\n", static_cast<long long>(openMs),
                static_cast<long long>(cpuMs() - cpuStart), window.model().rowCount());

    bool ok = openMs <= 2000 && window.model().rowCount() == domains * users;
    window.view()->setCurrentIndex(window.model().index(window.model().rowCount() / 2, 0));
    const char* const names[] = {"Name", "Domain", "Last On"};
    for (const int column : {0, 0, 1, 1, 2, 2}) {
        const bool reverse = window.model().sortColumn() == column;
        clock.restart();
        cpuStart = cpuMs();
        window.view()->header()->sectionClicked(column);
        QApplication::processEvents();
        const qint64 sortMs = clock.elapsed();
        std::printf("sort by %s%s: %lld ms, %lld ms of CPU\n", names[column],
                    reverse ? " (reversed)" : "", static_cast<long long>(sortMs),
                    static_cast<long long>(cpuMs() - cpuStart));
        ok = ok && sortMs <= 500;
    }
    return ok ? 0 : 1;
}
