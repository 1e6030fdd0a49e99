/*
 * Turns the TLS settings into a loaded server context, and each domain's own certificate into a
 * cache entry, with lines for the operator. setUpTls reads the policy, uses a self-signed pair
 * beside the settings file when no pair is configured, and loads whichever pair applies; a failure
 * marks the setup unusable and goes to the given messages. loadDomainCertificates walks the
 * domains in the database and reports on each one, so that one bad domain does not stop the start.
 */
#include "tls_setup.h"

#include "account_store.h"
#include "db_exception.h"
#include "records.h"
#include "self_signed.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace wharfside::host {

QString defaultCertificateFile(const settings::CSettingsStore& settings)
{
    // Both default files sit in the settings file's folder: settings at /srv/w/wharfside.ini give
    // /srv/w/tls-certificate.pem and /srv/w/tls-key.pem.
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
    // Zero or below means off: the setup has no context and is not unusable, so the server serves
    // without AUTH TLS.
    if (policy <= 0)
        return setup;
    QString certificate = settings.read(settings::key::TLSCertificate);
    QString key = settings.read(settings::key::TLSKey);
    QString error;
    // The defaults apply only when both settings are empty; a half-configured pair goes to the
    // load as it stands and fails there.
    if (certificate.isEmpty() && key.isEmpty()) {
        certificate = defaultCertificateFile(settings);
        key = defaultKeyFile(settings);
        // If either default file is missing, a new pair is written to both paths.
        if (!QFileInfo::exists(certificate) || !QFileInfo::exists(key)) {
            const QString host = QSysInfo::machineHostName();
            // mkpath also succeeds when the folder exists already.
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
    // The configured pair and the default pair both end here, and a failed load is reported with
    // whatever the load put in error.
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

QStringList loadDomainCertificates(data::CDatabase& db, tls::CCertificateCache& cache)
{
    QStringList lines;
    try {
        data::CAccountStore(db).forEachDomain([&](const data::CDBHome& home) {
            const QString certificate = home.m_TLSCertificate.trimmed();
            const QString key = home.m_TLSKey.trimmed();
            // Trimmed first, so a domain whose fields hold only spaces counts as having none and
            // is skipped.
            if (certificate.isEmpty() && key.isEmpty())
                return;
            const tls::CCertificateCache::Lookup own = cache.get(certificate, key);
            if (own.context)
                lines << QStringLiteral("domain %1: TLS certificate %2, SHA-256 fingerprint %3")
                             .arg(home.m_Name, certificate, own.context->fingerprint());
            else
                lines << QStringLiteral("domain %1: %2; its sessions get the server's certificate")
                             .arg(home.m_Name, own.problem);
        });
    } catch (const data::CDBException& e) {
        // A database error ends the walk, but the lines already gathered are kept and this one is
        // added.
        lines << QStringLiteral("the domains' certificates were not read: %1").arg(e.message());
    }
    return lines;
}

} // namespace wharfside::host
