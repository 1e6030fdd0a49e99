#pragma once

#include <QString>

#include <memory>
#include <mutex>

class QSettings;

namespace wharfside::host {

// Every setting the program reads, with its section and default, in one table.
struct SettingDef {
    const char* section;
    const char* name;
    int intDefault;
    const char* textDefault; // nullptr for integer values
};

// The server's settings: sections of named integer and text values in the INI file
// $XDG_CONFIG_HOME/Corvane/Wharfside.conf, private to its owner (mode 0600: it holds
// the database password). Value names are compared without letter case. Reads never
// fail: an absent or unreadable value yields the default given at the point of use.
// Thread-safe: sessions read while the main thread writes.
class CSettingsStore {
public:
    // Opens the store at the standard place, or at `path` when given (tests).
    explicit CSettingsStore(const QString& path = {});
    ~CSettingsStore();

    static QString defaultPath();
    QString path() const;

    int readInt(const QString& section, const QString& name, int defaultValue) const;
    QString readText(const QString& section, const QString& name,
                     const QString& defaultValue) const;
    void writeInt(const QString& section, const QString& name, int value);
    void writeText(const QString& section, const QString& name, const QString& value);

    // Reads with the default from the settings table (a name missing from the table
    // reads as 0 / empty).
    int readInt(const QString& section, const QString& name) const;
    QString readText(const QString& section, const QString& name) const;

    static const SettingDef* find(const QString& section, const QString& name);
    static const SettingDef* table(int* count);

    // The default of the Mail setting.
    static constexpr const char* kDefaultMail = "ftpadmin@localhost";

private:
    QString actualKey(const QString& section, const QString& name) const;
    void makePrivate() const;

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace wharfside::host
