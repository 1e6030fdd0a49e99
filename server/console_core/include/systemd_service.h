#pragma once

#include <QString>

#include <optional>

namespace wharfside::console {

// How the service starts: enabled (with the system), not enabled (only on request) or
// masked (never, not even on request).
enum class StartMode { Automatic, Manual, Disabled };

struct ServiceConfig {
    StartMode start = StartMode::Disabled;
    // Empty: the unit's own account (the dedicated user "wharfside"); otherwise the
    // user named in the drop-in.
    QString user;
};

// The Wharfside server as the systemd unit "wharfside.service", read and changed
// through systemctl. Free of widgets: the settings dialog's Service page shows what it
// reads and the messages it gives.
//
// Every systemctl call carries --root when a root folder is given, so tests work on a
// scratch tree and never on the machine's own units. The unit goes to
// usr/local/lib/systemd/system under the root (a vendor folder, so that masking can
// put its link into etc/systemd/system), the account to the drop-in
// etc/systemd/system/wharfside.service.d/user.conf.
class CSystemdService {
public:
    struct Options {
        QString root;       // empty: the machine itself
        QString systemctl;  // empty: "systemctl" on the PATH
        QString executable; // for ExecStart; empty: this program
    };
    explicit CSystemdService(Options options);

    // Reads the configuration for the page. When the unit is missing it is installed
    // here, masked and with its own account. A problem that keeps the page's changes
    // from being applied is returned as the message to show (the page is shown anyway);
    // applying is then refused.
    struct Reading {
        ServiceConfig config;
        std::optional<QString> warning;
    };
    Reading read();

    // Applies the page's choice. Returns the message to show when nothing or not all
    // could be changed, nothing on success.
    std::optional<QString> apply(const ServiceConfig& config);

    bool mayApply() const { return m_mayApply; }

    QString unitPath() const;
    QString dropInPath() const;

    // The messages, in the manner of the program's others.
    static QString noSystemdText();
    static QString missingAndNoRightsText();
    static QString noRightsText();
    static QString writeErrorText();
    static QString notFoundText();
    static QString badUserText();

private:
    bool systemdPresent() const;
    bool mayWrite() const;
    bool unitExists() const;
    bool install();
    // Runs systemctl with --root when set; returns its exit status (-1 when it did not
    // run) and its standard output.
    int systemctl(const QStringList& args, QString* output = nullptr) const;
    QString underRoot(const QString& path) const;

    Options m_options;
    bool m_mayApply = false;
};

} // namespace wharfside::console
