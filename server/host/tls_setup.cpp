#include "tls_setup.h"

#include "self_signed.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace wharfside::host {

QString defaultCertificateFile(const settings::CSettingsStore& settings)
{
    return QFileInfo(settings.path()).absoluteDir().filePath(QStringLiteral("tls-certificate.pem"));
}

QString defaultKeyFile(const settings::CSettingsStore& settings)
{
    return QFileInfo(settings.path()).absoluteDir().filePath(QStringLiteral("tls-key.pem"));
}

TlsSetup setUpTls(const settings::CSettingsStore& settings, IOperatorMessages& messages)
{
    TlsSetup setup;
    const int policy = settings.read(settings::key::TLS);
    if (policy <= 0)
        return setup;
    QString certificate = settings.read(settings::key::TLSCertificate);
    QString key = settings.read(settings::key::TLSKey);
    QString error;
    if (certificate.isEmpty() && key.isEmpty()) {
        certificate = defaultCertificateFile(settings);
        key = defaultKeyFile(settings);
        if (!QFileInfo::exists(certificate) || !QFileInfo::exists(key)) {
            const QString host = QSysInfo::machineHostName();
            QDir().mkpath(QFileInfo(certificate).absolutePath());
            if (!tls::writeSelfSigned(host, certificate, key, &error)) {
                messages.show(QStringLiteral("TLS cannot be offered: %1").arg(error));
                setup.unusable = true;
                return setup;
            }
            setup.notes << QStringLiteral("made a self-signed TLS certificate for %1 in %2")
                               .arg(host, certificate);
        }
    }
    setup.context = tls::CTlsContext::load(certificate, key, &error);
    if (!setup.context) {
        messages.show(QStringLiteral("TLS cannot be offered: %1").arg(error));
        setup.unusable = true;
        return setup;
    }
    setup.notes << QStringLiteral("TLS certificate %1, SHA-256 fingerprint %2")
                       .arg(certificate, setup.context->fingerprint());
    return setup;
}

} // namespace wharfside::host
