/*
 * Checks loading a certificate and private key into a CTlsContext: a pair written by
 * writeSelfSigned loads, its key file is readable by its owner only, and a second pair written
 * over it loads with a different fingerprint. Each kind of unusable input fails, with a message
 * naming the file and what is wrong with it. The fixture writes every file into a temporary folder
 * of its own for each test.
 */
#include "self_signed.h"
#include "tls_context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using wharfside::tls::CTlsContext;
using wharfside::tls::writeSelfSigned;

namespace {

class TlsContext : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void makePair(const char* certificate, const char* key)
    {
        QString error;
        // A failed ASSERT inside this void helper returns only from makePair, not from the test.
        ASSERT_TRUE(
            writeSelfSigned(QStringLiteral("ftp.example"), path(certificate), path(key), &error))
            << error.toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(TlsContext, SelfSignedPairLoadsWithAPrivateKeyFile)
{
    makePair("cert.pem", "key.pem");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path("key.pem")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QString error;
    const auto context = CTlsContext::load(path("cert.pem"), path("key.pem"), &error);
    ASSERT_TRUE(context) << error.toStdString();
    // SHA-256: 32 bytes as colon-separated pairs.
    EXPECT_EQ(context->fingerprint().size(), 32 * 3 - 1);

    // A second pair replaces the first: the files are written anew, not appended to.
    makePair("cert.pem", "key.pem");
    const auto again = CTlsContext::load(path("cert.pem"), path("key.pem"), &error);
    ASSERT_TRUE(again) << error.toStdString();
    // The second pair is a new certificate, so its fingerprint differs from the first.
    EXPECT_NE(again->fingerprint(), context->fingerprint());
}

TEST_F(TlsContext, UnusableFilesAreNamedInTheMessage)
{
    makePair("cert.pem", "key.pem");
    // The second pair supplies a key that does not match cert.pem, for the last case.
    makePair("other-cert.pem", "other-key.pem");
    QFile garbage(path("garbage.pem"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a certificate\n");
    garbage.close();
    // A folder exists but cannot be read as a file.
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));

    const struct {
        const char* certificate;
        const char* key;
        const char* says;
    } cases[] = {
        {"missing.pem", "key.pem", "missing.pem does not exist"},
        {"cert.pem", "missing.pem", "missing.pem does not exist"},
        {"folder", "key.pem", "folder cannot be read"},
        {"garbage.pem", "key.pem", "garbage.pem holds no usable PEM certificate"},
        {"cert.pem", "garbage.pem", "garbage.pem holds no usable PEM private key"},
        {"cert.pem", "other-key.pem", "does not belong to the certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " " + c.key);
        QString error;
        EXPECT_FALSE(CTlsContext::load(path(c.certificate), path(c.key), &error));
        // The message is only required to contain the phrase, so it may also carry the full path.
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(CTlsContext::load({}, path("key.pem"), &error));
    // An empty certificate path gives this fixed message.
    EXPECT_EQ(error, QStringLiteral("no TLS certificate file is configured"));
}

} // namespace
