#include "startup.h"

#include "domain_seeding.h"

#include <cstdio>

namespace wharfside::host {

void CStderrMessages::show(const QString& text)
{
    std::fprintf(stderr, "ftp: %s\n", qPrintable(text));
    std::fflush(stderr);
}

std::unique_ptr<data::CDataObjects> openDatabase(const CSettingsStore& settings,
                                                 IOperatorMessages& messages)
{
    const QString section = QStringLiteral("Settings");
    try {
        auto db = std::make_unique<data::CDatabase>();
        db->open(settings.readText(section, QStringLiteral("Database")),
                 settings.readText(section, QStringLiteral("DBLogin")),
                 settings.readText(section, QStringLiteral("DBPassword")));
        auto objects = std::make_unique<data::CDataObjects>(std::move(db));
        admin::seeding::ensureDefaultDomain(objects->db());
        return objects;
    } catch (const data::CDBException& e) {
        messages.show(QStringLiteral("Missing or invalid database"));
        std::fprintf(stderr, "ftp: %s\n", qPrintable(e.message()));
        return nullptr;
    }
}

} // namespace wharfside::host
