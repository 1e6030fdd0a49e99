// Address patterns as the administrator types them: whatever is accepted has ordered
// octet ranges, survives its row's columns, and reads back the same from its written form.
#include "rule_lines.h"

#include <cstdint>
#include <cstdlib>

using namespace wharfside::admin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<AddressPattern> pattern = parseAddressPattern(text);
    if (!pattern)
        return 0;
    for (const OctetRange& range : pattern->octets)
        if (range.low < 0 || range.high > 255 || range.low > range.high)
            std::abort();
    if (AddressPattern::fromColumns(pattern->columns()) != *pattern)
        std::abort();
    if (parseAddressPattern(formatAddressPattern(*pattern)) != pattern)
        std::abort();
    return 0;
}
