/*
 * Keeps the server's settings in an INI file through QSettings, next to a fixed table of known
 * values and their defaults. The constructor creates the folder and the file with owner-only modes
 * before QSettings opens it, and every write syncs to disk and then sets mode 0600 again. Reads
 * and writes hold m_mutex and pass through actualKey, which maps a name given in any letter case
 * onto the spelling already stored, so one value never appears twice under different cases. The
 * reads without a default take theirs from the table through find.
 */
#include "settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

namespace wharfside::host {
namespace {

// clang-format off
const SettingDef kSettings[] = {
    {"Settings", "Port", 21, nullptr},
    {"Settings", "Timeout", 600, nullptr},
    {"Settings", "Lookup", 0, nullptr},
    {"Settings", "Mail", 0, CSettingsStore::kDefaultMail},
    {"Settings", "Database", 0, "Wharfside"},
    {"Settings", "DBLogin", 0, "Admin"},
    {"Settings", "DBPassword", 0, ""},
    {"Settings", "LogUPLOAD", 0, nullptr},
    {"Settings", "LogDOWNLOAD", 0, nullptr},
    {"Settings", "LogLOGIN", 0, nullptr},
    {"Settings", "LogLOGOUT", 0, nullptr},
    {"Settings", "LogCHMOD", 0, nullptr},
    {"Settings", "LogCHGRP", 0, nullptr},
    {"Settings", "LogCHOWN", 0, nullptr},
    {"Settings", "LogKICK", 0, nullptr},
    {"Settings", "LogCONSOLE", 0, nullptr},
    {"Settings", "LogUMSG", 0, nullptr},
    {"Settings", "LogRENAME", 0, nullptr},
    {"Settings", "LogDELETE", 0, nullptr},
    {"Settings", "RefRate", 0, nullptr},
    {"Settings", "RefNewOwner", 1, nullptr},
    {"Settings", "RefPurge", 1, nullptr},
    {"Settings", "RefAddNew", 1, nullptr},
    {"Settings", "RefHidden", 0, nullptr},
    {"Settings", "RefSystem", 0, nullptr},
    {"Settings", "RefUserRead", 1, nullptr},
    {"Settings", "RefUserWrite", 1, nullptr},
    {"Settings", "RefUserExecute", 1, nullptr},
    {"Settings", "RefGroupRead", 1, nullptr},
    {"Settings", "RefGroupWrite", 1, nullptr},
    {"Settings", "RefGroupExecute", 1, nullptr},
    {"Settings", "RefOtherRead", 1, nullptr},
    {"Settings", "RefOtherWrite", 0, nullptr},
    {"Settings", "RefOtherExecute", 1, nullptr},
    {"Position", "VSplit", 200, nullptr},
    {"Position", "FileInfo0", 110, nullptr},
    {"Position", "FileInfo1", 60, nullptr},
    {"Position", "FileInfo2", 100, nullptr},
    {"Position", "FileInfo3", 50, nullptr},
    {"Position", "FileInfo4", 70, nullptr},
    {"Position", "FileInfo5", 70, nullptr},
    {"Position", "FileInfo6", 200, nullptr},
    {"Position", "GroupInfo0", 80, nullptr},
    {"Position", "GroupInfo1", 80, nullptr},
    {"Position", "GroupInfo2", 80, nullptr},
    {"Position", "UserInfo0", 80, nullptr},
    {"Position", "UserInfo1", 80, nullptr},
    {"Position", "UserInfo2", 80, nullptr},
};
// clang-format on

} // namespace

const SettingDef* CSettingsStore::table(int* count)
{
    // The count pointer may be null when the caller wants only the table.
    if (count)
        *count = static_cast<int>(std::size(kSettings));
    return kSettings;
}

const SettingDef* CSettingsStore::find(const QString& section, const QString& name)
{
    // Linear scan, first match wins; the returned pointer points into the static table and stays
    // valid for the whole run.
    for (const SettingDef& d : kSettings)
        if (section.compare(QLatin1String(d.section), Qt::CaseInsensitive) == 0 &&
            name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

QString CSettingsStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Unset and empty are treated alike; with HOME=/home/a the file becomes
    // /home/a/.config/Corvane/Wharfside.conf.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Corvane/Wharfside.conf");
}

CSettingsStore::CSettingsStore(const QString& path)
{
    const QString file = path.isEmpty() ? defaultPath() : path;
    const QFileInfo info(file);
    // The folder is made private even when it already existed.
    QDir().mkpath(info.absolutePath());
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);
    // Create the file private before anything is written into it, so the password
    // never sits in a readable file, not even for a moment.
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // The descriptor serves only to create the file, so it is closed at once.
    if (fd >= 0)
        ::close(fd);
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // O_CREAT leaves the mode of an existing file alone, so a file created earlier is made private
    // here.
    makePrivate();
}

CSettingsStore::~CSettingsStore()
{
    // The final sync must not interleave with a write from another thread.
    std::lock_guard lock(m_mutex);
    // A sync may rewrite the file, hence the chmod after it.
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

QString CSettingsStore::actualKey(const QString& section, const QString& name) const
{
    // Value names are case-insensitive: find the stored spelling, if any.
    m_settings->beginGroup(section);
    // beginGroup/endGroup change the shared QSettings group state, which is why every caller
    // already holds m_mutex. With "port" stored under Settings, asking for "Port" yields
    // "Settings/port".
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString& k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return section + u'/' + k;
    // With no stored match, a first write creates the key in the caller's spelling.
    return section + u'/' + name;
}

int CSettingsStore::readInt(const QString& section, const QString& name, int defaultValue) const
{
    std::lock_guard lock(m_mutex);
    const QVariant v = m_settings->value(actualKey(section, name));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Going through text lets " 21 " read as 21, while "abc" falls back to the default.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString CSettingsStore::readText(const QString& section, const QString& name,
                                 const QString& defaultValue) const
{
    std::lock_guard lock(m_mutex);
    const QVariant v = m_settings->value(actualKey(section, name));
    // A stored empty string is valid and returns empty, not the default.
    return v.isValid() ? v.toString() : defaultValue;
}

void CSettingsStore::writeInt(const QString& section, const QString& name, int value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(actualKey(section, name), value);
    // Each write reaches disk at once; the mode is reset because sync may replace the file.
    m_settings->sync();
    makePrivate();
}

void CSettingsStore::writeText(const QString& section, const QString& name, const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(actualKey(section, name), value);
    m_settings->sync();
    makePrivate();
}

int CSettingsStore::readInt(const QString& section, const QString& name) const
{
    const SettingDef* d = find(section, name);
    // find needs no lock because the table is static, and this overload takes none itself, so the
    // non-recursive mutex is locked only once, inside readInt.
    return readInt(section, name, d ? d->intDefault : 0);
}

QString CSettingsStore::readText(const QString& section, const QString& name) const
{
    const SettingDef* d = find(section, name);
    // Integer entries have a null textDefault and therefore read as an empty string.
    return readText(section, name,
                    d && d->textDefault ? QString::fromUtf8(d->textDefault) : QString());
}

} // namespace wharfside::host
