#pragma once

#include "settings_store.h"

#include <QString>

#include <array>
#include <optional>

namespace wharfside::console {

// The values of the settings dialog's first three pages, as the operator edits them.
// Free of widgets, so that what the dialog reads, refuses and writes has tests of its own.
struct SettingsForm {
    // The logging switches in the order the Logging page shows them: the "Files" group
    // first, then "Other".
    static constexpr int kLogSwitches = 12;
    static const std::array<const settings::IntKey*, kLogSwitches>& logKeys();
    static constexpr int kFileSwitches = 7; // the first seven belong to "Files"

    QString mail;
    QString timeout; // as typed: checked when the General page is left
    bool lookup = false;
    // Passive mode, on the General page too, as typed: checked when it is left.
    QString passivePortMin;
    QString passivePortMax;
    QString passiveAddress;
    QString database;
    QString login;
    QString password;
    std::array<bool, kLogSwitches> log{};
    // What files and directories made by FTP clients start with, in the order of
    // settings::kNewEntryBitKeys.
    std::array<bool, 9> newEntryBits{};
    // FTP over TLS: the policy (the TLS setting's value, 0 to 3), the certificate and
    // key files, and the checks on data connections.
    int tlsPolicy = 1;
    QString tlsCertificate;
    QString tlsKey;
    bool tlsProtectData = true;
    bool tlsSessionReuse = true;

    static SettingsForm load(const settings::CSettingsStore& store);
    // Writes every value. Call only once timeoutProblem() and passiveProblem() have
    // nothing to say.
    void save(settings::CSettingsStore& store) const;
};

inline constexpr int kMinTimeout = 30;
inline constexpr int kMaxTimeout = 7200;

// Why the typed Default Timeout cannot be accepted, or nothing when it is a whole number
// from 30 to 7200.
std::optional<QString> timeoutProblem(const QString& typed);

// Which passive field cannot be accepted and why, or nothing. The ports are empty or 0
// (no limit at that end) or whole numbers from 1024 to 65535, the first not above the
// last; the address is empty or an IPv4 address (PASV can announce no other).
struct PassiveProblem {
    enum class Field { PortMin, PortMax, Address } field;
    QString text;
};
std::optional<PassiveProblem> passiveProblem(const SettingsForm& form);

} // namespace wharfside::console
