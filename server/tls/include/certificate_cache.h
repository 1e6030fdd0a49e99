#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace wharfside::tls {

class CTlsContext;

// TLS contexts for the certificate chains and keys the domains name, each loaded on
// first use and again once either of its files has changed, so that an operator who
// renews a certificate or points a domain at another one needs no restart.
// Thread-safe: sessions of every thread ask it when a client sends AUTH.
class CCertificateCache {
public:
    struct Lookup {
        std::shared_ptr<const CTlsContext> context; // none: the files are unusable
        QString problem;                            // why, naming the file
        bool firstReport = false; // the problem is new for these files as they are now
    };

    Lookup get(const QString& certificateFile, const QString& keyFile);

private:
    struct Entry {
        QByteArray stamp; // both files' identity, size and time of change
        std::shared_ptr<const CTlsContext> context;
        QString problem;
    };

    std::mutex m_mutex;
    std::map<std::pair<QString, QString>, Entry> m_entries;
};

} // namespace wharfside::tls
