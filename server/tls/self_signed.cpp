/*
 * Generates a P-256 key and a self-signed server certificate for one host name, and writes both as
 * PEM files. makeCertificate fills in a random serial number, a validity that starts an hour ago
 * and runs ten years ahead, and the host as subject, issuer and DNS alternative name. It adds
 * non-CA server-auth extensions and signs with SHA-256. writeSelfSigned writes the key before the
 * certificate, each through createFile.
 */
#include "self_signed.h"

#include "tls_context.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace wharfside::tls {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Ten 365-day years in seconds, 315,360,000; leap days are not counted.
constexpr long kTenYears = 10L * 365 * 24 * 60 * 60;

// Builds the extension from its configuration text, with this certificate as both subject and
// issuer, and frees the built extension whether or not adding it succeeded.
bool addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

std::unique_ptr<X509, CertificateFree> makeCertificate(EVP_PKEY* key, const QString& hostName)
{
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509* x = certificate.get();
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x));
    BN_free(number);
    X509_set_version(x, X509_VERSION_3);
    // The validity starts an hour in the past, so a client whose clock runs a little behind still
    // sees the certificate as valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(x), kTenYears);
    X509_set_pubkey(x, key);
    const QByteArray name = hostName.toUtf8();
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.constData()), -1, -1, 0);
    // The issuer is the subject itself, and the certificate is signed with its own key below;
    // together these make it self-signed.
    X509_set_issuer_name(x, subject);
    const QByteArray altName = "DNS:" + name;
    // Any failed extension or signature discards the whole certificate, and the caller then
    // reports the OpenSSL error queue.
    if (!addExtension(x, NID_subject_alt_name, altName.constData()) ||
        !addExtension(x, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(x, NID_ext_key_usage, "serverAuth") || X509_sign(x, key, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

// Opens a new file for writing with `mode`, replacing an older one.
std::unique_ptr<FILE, FileClose> createFile(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // Removing the old file first lets O_EXCL succeed, and the new file is always created here
    // rather than reused with its old mode. When unlink or open fails, the caller reports the file
    // as unwritable.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, mode); // whatever the umask says
    return std::unique_ptr<FILE, FileClose>(::fdopen(fd, "w"));
}

} // namespace

bool writeSelfSigned(const QString& hostName, const QString& certificateFile,
                     const QString& keyFile, QString* error)
{
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertificateFree> certificate =
        key ? makeCertificate(key.get(), hostName) : nullptr;
    if (!certificate) {
        *error = QStringLiteral("the self-signed certificate could not be made: %1")
                     .arg(takeOpenSslErrors());
        return false;
    }
    {
        // The key is written first and in its own scope, so its FILE is closed before the
        // certificate file is opened; when the key fails, the certificate file is not touched.
        auto file = createFile(keyFile, 0600);
        if (!file || PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                          nullptr) != 1) {
            *error = QStringLiteral("the TLS key file %1 cannot be written").arg(keyFile);
            return false;
        }
    }
    // The certificate is readable by all (0644), unlike the key (0600).
    auto file = createFile(certificateFile, 0644);
    if (!file || PEM_write_X509(file.get(), certificate.get()) != 1) {
        *error =
            QStringLiteral("the TLS certificate file %1 cannot be written").arg(certificateFile);
        return false;
    }
    return true;
}

} // namespace wharfside::tls
