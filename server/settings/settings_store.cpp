/*
 * Builds the tables of every integer and text key from setting_keys.def and keeps the settings in
 * an INI file through QSettings. Every read and write takes the mutex, finds the stored spelling
 * of the value name ignoring case, and works on that spelling. Each write is saved at once, and
 * the file is set to mode 0600 again afterwards. The constructor creates the file with that mode
 * before QSettings opens it.
 */
#include "settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace wharfside::settings {
namespace {

// Each inclusion of the definition file expands one kind of entry only: here integer keys become
// pointers and text keys vanish, and the next table does the reverse.
#define WHARFSIDE_INT_SETTING(id, section, name, value) &key::id,
#define WHARFSIDE_TEXT_SETTING(id, section, name, value)
constexpr auto kIntKeys = std::to_array<const IntKey*>({
#include "setting_keys.def"
});
#undef WHARFSIDE_INT_SETTING
#undef WHARFSIDE_TEXT_SETTING

#define WHARFSIDE_INT_SETTING(id, section, name, value)
#define WHARFSIDE_TEXT_SETTING(id, section, name, value) &key::id,
constexpr auto kTextKeys = std::to_array<const TextKey*>({
#include "setting_keys.def"
});
#undef WHARFSIDE_INT_SETTING
#undef WHARFSIDE_TEXT_SETTING

} // namespace

std::span<const IntKey* const> intKeys()
{
    return kIntKeys;
}

std::span<const TextKey* const> textKeys()
{
    return kTextKeys;
}

const IntKey* findIntKey(const char* section, const QString& name)
{
    // The section must match exactly and the name in any case; the first key that matches wins.
    for (const IntKey* k : kIntKeys)
        if (qstrcmp(k->section, section) == 0 &&
            name.compare(QLatin1String(k->name), Qt::CaseInsensitive) == 0)
            return k;
    return nullptr;
}

std::array<bool, 9> readBits(const CSettingsStore& store, const std::array<const IntKey*, 9>& keys)
{
    std::array<bool, 9> bits{};
    // Any nonzero value counts as set, so 2 or -1 read as true, while a stored text that is not a
    // number reads as the key's default.
    for (size_t i = 0; i < keys.size(); ++i)
        bits[i] = store.read(*keys[i]) != 0;
    return bits;
}

QString CSettingsStore::defaultPath()
{
    // An empty XDG_CONFIG_HOME counts as unset and falls back to .config in the home folder.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Corvane/Wharfside.conf");
}

CSettingsStore::CSettingsStore(const QString& path)
{
    const QString file = path.isEmpty() ? defaultPath() : path;
    const QFileInfo info(file);
    // The folder is made when needed and limited to its owner before the file goes into it.
    QDir().mkpath(info.absolutePath());
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);
    // Create the file private before anything is written into it, so the password
    // never sits in a readable file, not even for a moment.
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // O_CREAT's mode applies only to a new file, so makePrivate also covers a file that already
    // existed with looser bits.
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    makePrivate();
}

CSettingsStore::~CSettingsStore()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    makePrivate();
}

QString CSettingsStore::path() const
{
    return m_settings->fileName();
}

void CSettingsStore::makePrivate() const
{
    ::chmod(QFile::encodeName(m_settings->fileName()).constData(), 0600);
}

QString CSettingsStore::actualKey(const char* section, const char* name) const
{
    // Value names are case-insensitive: find the stored spelling, if any.
    const QString group = QString::fromLatin1(section);
    // beginGroup changes the QSettings object's state, so this runs under the mutex that rawValue
    // and writeValue take before calling.
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    // Example: the file holds "port" where the key says "Port", so "<section>/port" is read and
    // written; with no stored spelling the key's own name is used.
    for (const QString& k : keys)
        if (k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return group + u'/' + k;
    return group + u'/' + QLatin1String(name);
}

QString CSettingsStore::rawValue(const char* section, const char* name, bool* present) const
{
    std::lock_guard lock(m_mutex);
    const QVariant v = m_settings->value(actualKey(section, name));
    *present = v.isValid();
    return v.toString();
}

int CSettingsStore::read(const IntKey& key) const
{
    bool present = false;
    const QString text = rawValue(key.section, key.name, &present);
    bool ok = false;
    // Surrounding spaces are allowed: " 21 " reads 21, while "abc" or an absent value gives the
    // default.
    const int n = text.trimmed().toInt(&ok);
    return present && ok ? n : key.defaultValue;
}

QString CSettingsStore::read(const TextKey& key) const
{
    bool present = false;
    const QString text = rawValue(key.section, key.name, &present);
    // A present but empty text is returned as it is, not replaced by the default.
    return present ? text : QString::fromUtf8(key.defaultValue);
}

bool CSettingsStore::contains(const IntKey& key) const
{
    bool present = false;
    rawValue(key.section, key.name, &present);
    return present;
}

std::optional<QString> CSettingsStore::stored(const IntKey& key) const
{
    bool present = false;
    const QString text = rawValue(key.section, key.name, &present);
    return present ? std::optional<QString>(text) : std::nullopt;
}

void CSettingsStore::writeValue(const char* section, const char* name, const QVariant& value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(actualKey(section, name), value);
    // Saving at once leaves reload nothing pending, and the chmod after each save keeps the file
    // at mode 0600.
    m_settings->sync();
    makePrivate();
}

void CSettingsStore::reload()
{
    std::lock_guard lock(m_mutex);
    // Writes go out at once, so there is nothing of ours to save: sync() reads the file
    // again when it has changed.
    m_settings->sync();
}

void CSettingsStore::write(const IntKey& key, int value)
{
    writeValue(key.section, key.name, value);
}

void CSettingsStore::write(const TextKey& key, const QString& value)
{
    writeValue(key.section, key.name, value);
}

} // namespace wharfside::settings
