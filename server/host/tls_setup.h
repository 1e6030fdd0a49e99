#pragma once

#include "certificate_cache.h"
#include "server_host.h"
#include "settings_store.h"
#include "tls_context.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::host {

// What start-up made of the TLS settings.
struct TlsSetup {
    std::unique_ptr<tls::CTlsContext> context; // none: sessions get no AUTH TLS
    // The settings ask for TLS and it cannot be had: the server must not serve.
    bool unusable = false;
    // Lines for the operator once the server listens: the certificate and its
    // fingerprint, and whether it was just made.
    QStringList notes;
};

// Where a server keeps the self-signed pair it makes for itself: beside its settings.
QString defaultCertificateFile(const settings::CSettingsStore& settings);
QString defaultKeyFile(const settings::CSettingsStore& settings);

// Loads the configured certificate and key when the TLS setting is not off. Without a
// configured pair the server uses its own self-signed one in the settings folder,
// making it on the first start for this machine's host name and printing its
// fingerprint. Every problem goes to the operator in words that name the file.
TlsSetup setUpTls(const settings::CSettingsStore& settings, IOperatorMessages& messages);

// Loads the certificate of every domain that names its own into `cache`: a line for the
// operator per domain with its fingerprint, or with the problem and that its sessions
// get the server's certificate. A domain changed later is loaded again at its next AUTH.
QStringList loadDomainCertificates(data::CDatabase& db, tls::CCertificateCache& cache);

} // namespace wharfside::host
