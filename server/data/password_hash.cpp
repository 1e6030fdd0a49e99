#include "password_hash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace wharfside::data::passwords {

QString fold(const QString& typed)
{
    QString out = typed;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

QString hash(const QString& typed)
{
    const QByteArray folded = fold(typed).toUtf8();
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt))
        return {};
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_r(folded.constData(), salt, data.get());
    if (!result || result[0] == '*')
        return {};
    return QString::fromLatin1(result);
}

namespace {

// A hash of a password nobody knows, made once with the parameters of every real hash,
// so that checking against it costs what checking a real account costs.
const QString& dummyHash()
{
    static const QString dummy = hash(QStringLiteral("no account has this password"));
    return dummy;
}

bool matches(const QString& typed, const QString& stored)
{
    const QByteArray folded = fold(typed).toUtf8();
    const QByteArray setting = stored.toLatin1();
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_r(folded.constData(), setting.constData(), data.get());
    if (!result || result[0] == '*')
        return false;
    // Compare every byte whatever the first difference, so timing tells nothing.
    const size_t n = std::strlen(result);
    if (n != static_cast<size_t>(setting.size()))
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(result[i] ^ setting[static_cast<qsizetype>(i)]);
    return diff == 0;
}

} // namespace

bool verify(const QString& typed, const QString& stored)
{
    if (stored.isEmpty() || !stored.startsWith(u'$')) {
        verifyUnknown(typed);
        return false;
    }
    return matches(typed, stored);
}

bool verifyUnknown(const QString& typed)
{
    matches(typed, dummyHash());
    return false;
}

} // namespace wharfside::data::passwords
