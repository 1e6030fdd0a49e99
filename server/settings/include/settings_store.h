#pragma once

#include "setting_keys.h"

#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace wharfside::settings {

// The server's settings: sections of named integer and text values in the INI file
// $XDG_CONFIG_HOME/Corvane/Wharfside.conf, private to its owner (mode 0600: it holds
// the database password). Value names are compared without letter case. Reads never
// fail: an absent or unreadable value yields the key's default.
// Thread-safe: sessions read while the main thread writes.
class CSettingsStore {
public:
    // Opens the store at the standard place, or at `path` when given.
    explicit CSettingsStore(const QString& path = {});
    ~CSettingsStore();

    static QString defaultPath();
    QString path() const;

    int read(const IntKey& key) const;
    QString read(const TextKey& key) const;
    // Whether the store holds a value for the key (a default does not count).
    bool contains(const IntKey& key) const;
    // The value as the store holds it, for messages that quote a bad one; nullopt when
    // the store has none.
    std::optional<QString> stored(const IntKey& key) const;
    void write(const IntKey& key, int value);
    // Takes in what another process (the command line) wrote to the file since.
    void reload();
    void write(const TextKey& key, const QString& value);

private:
    QString actualKey(const char* section, const char* name) const;
    QString rawValue(const char* section, const char* name, bool* present) const;
    void writeValue(const char* section, const char* name, const QVariant& value);
    void makePrivate() const;

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

// The nine bits of keys such as kNewEntryBitKeys: set where the stored value is not 0.
std::array<bool, 9> readBits(const CSettingsStore& store, const std::array<const IntKey*, 9>& keys);

} // namespace wharfside::settings
