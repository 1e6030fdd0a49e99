#include "startup.h"

#include "domain_seeding.h"

#include <cstdio>

namespace wharfside::host {

void CStderrMessages::show(const QString& text)
{
    std::fprintf(stderr, "ftp: %s\n", qPrintable(text));
    std::fflush(stderr);
}

std::unique_ptr<data::CDataObjects> openDatabase(const settings::CSettingsStore& settings,
                                                 IOperatorMessages& messages)
{
    try {
        auto db = std::make_unique<data::CDatabase>();
        db->open(settings.read(settings::key::Database), settings.read(settings::key::DBLogin),
                 settings.read(settings::key::DBPassword));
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
