#pragma once

#include "ban_store.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace wharfside::engine {

// The server's memory of hostile client addresses: the bans in force, copied from their
// table so that turning a banned client away costs no database work, and the recent
// failed logins of each address. Thread-safe: the accepting thread asks, sessions
// record failures, the host's timer refreshes the bans.
class CAddressGuard {
public:
    // A banned address's connection gets this line after 421, and is closed.
    static constexpr char kBannedText[] = "Access denied.";
    // The pause before each wrong password is answered grows by this much with every
    // earlier failure from the same address, up to kLongestDelay.
    static constexpr std::chrono::milliseconds kDelayStep{500};
    static constexpr std::chrono::milliseconds kLongestDelay{5000};

    struct Policy {
        int banAfter = 10; // failures within the window that ban the address
        int windowMinutes = 10;
        int banMinutes = 30; // 0: no bans
    };
    struct Failure {
        std::chrono::milliseconds delay{0}; // before the refusal goes out
        QDateTime bannedUntil;              // valid when this failure banned the address
    };

    // Counts a failed login from `address` at `now`.
    Failure recordFailure(const QString& address, const QDateTime& now, const Policy& policy);

    bool isBanned(const QString& address, const QDateTime& now) const;
    // Puts the bans read from the table in place of those held.
    void replaceBans(const std::vector<data::AddressBan>& bans);
    void ban(const QString& address, const QDateTime& until);

private:
    // Addresses whose failures are all older than the window are forgotten once this
    // many are remembered, so a scan from many addresses cannot grow the memory.
    static constexpr size_t kPruneAbove = 4096;
    void forgetStale(const QDateTime& windowStart);

    mutable std::mutex m_mutex;
    std::unordered_map<QString, QDateTime> m_bans;
    std::unordered_map<QString, std::deque<QDateTime>> m_failures;
};

} // namespace wharfside::engine
