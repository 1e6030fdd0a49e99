// The argument readers of PORT, EPRT, REST, LIST/NLST options and new names, each with the
// rule it promises checked on whatever it accepts.
#include "transfer_arguments.h"

#include <QHostAddress>

#include <cstdint>
#include <cstdlib>

using namespace wharfside::engine;

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const std::optional<PortTarget> port = parsePortArgument(text)) {
        require(port->port >= kLowestDataPort);
        QHostAddress address;
        require(address.setAddress(port->address));
        require(address.protocol() == QAbstractSocket::IPv4Protocol);
    }

    if (const std::optional<EprtArgument> eprt = parseEprtArgument(text)) {
        // A target only for the two protocols, of the family it names, never mapped.
        require(eprt->target.has_value() == (eprt->protocol == 1 || eprt->protocol == 2));
        if (eprt->target) {
            QHostAddress address;
            require(address.setAddress(eprt->target->address));
            require(eprt->target->port > 0);
            // Mapped addresses come out as the IPv4 they carry (text such as
            // "::ffff:10:a00:1" is a plain IPv6 address and stays one).
            if (address.protocol() == QAbstractSocket::IPv6Protocol) {
                const Q_IPV6ADDR bytes = address.toIPv6Address();
                bool mapped = bytes[10] == 0xff && bytes[11] == 0xff;
                for (int i = 0; i < 10; ++i)
                    mapped = mapped && bytes[i] == 0;
                require(!mapped);
            }
            if (eprt->protocol == 1)
                require(address.protocol() == QAbstractSocket::IPv4Protocol);
        }
    }

    const qint64 offset = parseRestartOffset(text);
    // Digits are what make an offset: text without any gives 0.
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        require(offset == 0);

    if (const std::optional<QString> rest = withoutListOptions(text)) {
        require(rest->size() < text.size());
        require(text.endsWith(*rest));
    }

    const QString name = storeFileName(text);
    require(!name.contains(u'/'));
    if (isValidNewName(name)) {
        require(!isForbiddenStoreName(name));
        require(name != QLatin1String(".") && name != QLatin1String(".."));
        for (const QChar c : name)
            require(c.unicode() >= 32 && c.unicode() != 127 && c != u'\\');
    }
    return 0;
}
