#include "data_objects.h"
#include "domain_seeding.h"
#include "settings_store.h"

#include <QCoreApplication>

#include <cstdio>

using namespace wharfside;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    host::CSettingsStore settings;
    auto db = std::make_unique<data::CDatabase>();
    try {
        db->open(settings.readText("Settings", "Database"), settings.readText("Settings", "DBLogin"),
                 settings.readText("Settings", "DBPassword"));
        admin::seeding::ensureDefaultDomain(*db);
    } catch (const data::CDBException& e) {
        std::fprintf(stderr, "Missing or invalid database\n%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("Database ready.\n");
    return 0;
}
