/*
 * Reads and changes how the Wharfside systemd service starts and which account it runs as. read
 * checks that systemd is present, installs and masks the shipped unit when none exists, maps the
 * is-enabled state to a start mode and reads the User= line from a drop-in file. Only a read that
 * gets that far sets m_mayApply, which apply needs before it writes the drop-in and runs
 * systemctl. With Options::root set, every path lies under that root and systemctl gets --root, so
 * all work happens on files in that tree.
 */
#include "systemd_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <unistd.h>

namespace wharfside::console {

namespace {

const QString kUnit = QStringLiteral("wharfside.service");
// The unit itself is written under the vendor folder, the User= drop-in under the admin folder.
const QString kVendorFolder = QStringLiteral("/usr/local/lib/systemd/system");
const QString kAdminFolder = QStringLiteral("/etc/systemd/system");

// Creates missing parent folders, then writes through QSaveFile, so the target is replaced only
// when commit succeeds; a failed write makes commit fail too.
bool writeFile(const QString& path, const QByteArray& contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(contents);
    return file.commit();
}

// The unit shipped with the program, started as this program with "-s".
QByteArray unitText(const QString& executable)
{
    QFile shipped(QStringLiteral(":/console/wharfside.service"));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(shipped.readAll());
    static const QRegularExpression execStart(QStringLiteral("^ExecStart=.*$"),
                                              QRegularExpression::MultilineOption);
    // Every ExecStart line is replaced with this program's path plus -s; an unreadable resource
    // yields empty text, which install treats as failure.
    text.replace(execStart, QStringLiteral("ExecStart=%1 -s").arg(executable));
    return text.toUtf8();
}

} // namespace

// Empty options fall back to systemctl looked up on PATH and to this program's own path.
CSystemdService::CSystemdService(Options options) : m_options(std::move(options))
{
    if (m_options.systemctl.isEmpty())
        m_options.systemctl = QStringLiteral("systemctl");
    if (m_options.executable.isEmpty())
        m_options.executable = QCoreApplication::applicationFilePath();
}

QString CSystemdService::underRoot(const QString& path) const
{
    // Root and path are joined and cleaned, so root /tmp/r gives /tmp/r/etc/systemd/system for the
    // admin folder.
    return m_options.root.isEmpty() ? path : QDir::cleanPath(m_options.root + path);
}

QString CSystemdService::unitPath() const
{
    return underRoot(kVendorFolder + u'/' + kUnit);
}

QString CSystemdService::dropInPath() const
{
    return underRoot(kAdminFolder + u'/' + kUnit + QStringLiteral(".d/user.conf"));
}

QString CSystemdService::noSystemdText()
{
    return QStringLiteral(
        "Warning: systemd is not running on this machine.  Service changes will not be applied.");
}

QString CSystemdService::missingAndNoRightsText()
{
    return QStringLiteral("Warning: Installing the Wharfside service needs administrator rights "
                          "and the service doesn't exist.  Service changes will not be applied.");
}

QString CSystemdService::noRightsText()
{
    return QStringLiteral(
        "Changing the Wharfside service needs administrator rights.  Service changes not applied.");
}

QString CSystemdService::writeErrorText()
{
    return QStringLiteral("Error writing the service configuration.  Service changes not applied.");
}

QString CSystemdService::badUserText()
{
    return QStringLiteral("Invalid user name.  Service changes not applied.");
}

QString CSystemdService::notFoundText()
{
    return QStringLiteral("Service not found.  Service changes not applied.");
}

// Returns systemctl's exit code, or -1 when it fails to start, runs past 30 seconds or crashes;
// output, when asked for, receives trimmed standard output.
int CSystemdService::systemctl(const QStringList& args, QString* output) const
{
    QStringList all;
    if (!m_options.root.isEmpty())
        all << QStringLiteral("--root=") + m_options.root;
    all << args;
    QProcess process;
    process.start(m_options.systemctl, all);
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool CSystemdService::systemdPresent() const
{
    QString version;
    if (systemctl({QStringLiteral("--version")}, &version) != 0)
        return false;
    // On the machine itself the manager must be running; a scratch root needs none.
    return !m_options.root.isEmpty() || QFileInfo::exists(QStringLiteral("/run/systemd/system"));
}

bool CSystemdService::mayWrite() const
{
    // The nearest folder that exists decides: what is missing below it is created.
    for (QString path = underRoot(kAdminFolder);; path = QFileInfo(path).absolutePath()) {
        if (QFileInfo::exists(path))
            return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
        // At the filesystem root a folder is its own parent, so reaching it without finding any
        // existing folder ends the walk with no rights.
        if (path == QFileInfo(path).absolutePath())
            return false;
    }
}

bool CSystemdService::unitExists() const
{
    QString state;
    // Only the printed state counts, not the exit code; empty output means systemctl reports no
    // such unit.
    systemctl({QStringLiteral("is-enabled"), kUnit}, &state);
    return !state.isEmpty();
}

// Writes the unit, reloads the manager only on the real machine, then masks the unit so it cannot
// start before a start mode is chosen; the result is that of the mask step.
bool CSystemdService::install()
{
    const QByteArray text = unitText(m_options.executable);
    if (text.isEmpty() || !writeFile(unitPath(), text))
        return false;
    if (m_options.root.isEmpty())
        systemctl({QStringLiteral("daemon-reload")});
    return systemctl({QStringLiteral("mask"), kUnit}) == 0;
}

CSystemdService::Reading CSystemdService::read()
{
    Reading reading;
    // Cleared first, so every early return below leaves apply refusing to act.
    m_mayApply = false;
    if (!systemdPresent()) {
        reading.warning = noSystemdText();
        return reading;
    }
    QString state;
    systemctl({QStringLiteral("is-enabled"), kUnit}, &state);
    if (state.isEmpty()) {
        // A new installation: the service exists from now on, but never starts until
        // the operator chooses a start mode.
        if (!mayWrite()) {
            reading.warning = missingAndNoRightsText();
            return reading;
        }
        if (!install()) {
            reading.warning = writeErrorText();
            return reading;
        }
        reading.config.start = StartMode::Disabled;
    } else if (state.startsWith(QStringLiteral("masked"))) {
        reading.config.start = StartMode::Disabled;
    } else if (state == QStringLiteral("disabled")) {
        reading.config.start = StartMode::Manual;
    } else {
        reading.config.start = StartMode::Automatic;
    }
    // A missing or unreadable drop-in leaves the user empty; only the first User= line counts,
    // trimmed.
    QFile dropIn(dropInPath());
    if (dropIn.open(QIODevice::ReadOnly)) {
        static const QRegularExpression user(QStringLiteral("^User=(.*)$"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = user.match(QString::fromUtf8(dropIn.readAll()));
        if (m.hasMatch())
            reading.config.user = m.captured(1).trimmed();
    }
    m_mayApply = true;
    return reading;
}

std::optional<QString> CSystemdService::apply(const ServiceConfig& config)
{
    if (!m_mayApply)
        return std::nullopt; // the reason was shown when the page opened
    // Rights and the unit are checked again here rather than taken from read.
    if (!mayWrite())
        return noRightsText();
    if (!unitExists())
        return notFoundText();

    const QString user = config.user.trimmed();
    // The name goes into a unit file: anything but an account name could add settings.
    static const QRegularExpression accountName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,31}$"));
    if (!user.isEmpty() && !accountName.match(user).hasMatch())
        return badUserText();
    // An empty user removes the drop-in so no User= override remains; a non-empty one rewrites it
    // with a single User= line.
    if (user.isEmpty()) {
        if (QFileInfo::exists(dropInPath()) && !QFile::remove(dropInPath()))
            return writeErrorText();
    } else if (!writeFile(dropInPath(),
                          QStringLiteral("[Service]\nUser=%1\n").arg(user).toUtf8())) {
        return writeErrorText();
    }

    const QString unmask = QStringLiteral("unmask");
    const QString enable = QStringLiteral("enable");
    const QString disable = QStringLiteral("disable");
    const QString mask = QStringLiteral("mask");
    QList<QStringList> steps;
    // Disabled disables before masking; the other modes unmask first, since a masked unit cannot
    // be enabled.
    switch (config.start) {
    case StartMode::Automatic:
        steps = {{unmask, kUnit}, {enable, kUnit}};
        break;
    case StartMode::Manual:
        steps = {{unmask, kUnit}, {disable, kUnit}};
        break;
    case StartMode::Disabled:
        steps = {{disable, kUnit}, {mask, kUnit}};
        break;
    }
    // Steps stop at the first non-zero exit, so a failed unmask never reaches enable; the drop-in
    // written above stays in place either way.
    for (const QStringList& step : steps)
        if (systemctl(step) != 0)
            return writeErrorText();
    if (m_options.root.isEmpty())
        systemctl({QStringLiteral("daemon-reload")});
    return std::nullopt;
}

} // namespace wharfside::console
