#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data
namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::admin {

// An administrator's ban of a client address, from the command line or the console's
// Connections window: the same table the server fills after failed logins, so every
// server on the database turns the address away at its next look (within seconds).
// Sessions from the address that are open already go on; Kill ends them.
class CBanAdmin {
public:
    static QString question(const QString& address, int minutes)
    {
        return QStringLiteral("Ban %1 for %2 minutes?  New connections from the address are "
                              "refused until then.")
            .arg(address)
            .arg(minutes);
    }

    CBanAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    // How long a ban lasts when no length is given: BanMinutes, or its default where
    // the server's own bans are off.
    static int defaultMinutes(const settings::CSettingsStore& settings);

    // Bans the address (as the server writes it) for `minutes` from now, replacing any
    // ban it had; returns when the ban ends.
    QDateTime ban(const QString& address, int minutes);
    // The same after asking; nothing when the administrator says no.
    std::optional<QDateTime> banAsking(const QString& address, int minutes);

private:
    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

} // namespace wharfside::admin
