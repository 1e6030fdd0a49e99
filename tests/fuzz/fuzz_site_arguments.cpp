// The SITE sub-command table and its argument readers over any text after "SITE ".
#include "site_arguments.h"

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

    const site::Match match = site::match(text);
    require(match.argument.size() <= text.size());
    if (match.command != site::Command::Unknown)
        require(text.endsWith(match.argument));

    if (const std::optional<qint64> seconds = site::idleSeconds(text))
        require(*seconds >= 0);

    if (const std::optional<site::ModeChange> mode = site::modeChange(text))
        // The path is what follows the digits and one separating character, if any.
        require(text.endsWith(mode->path) && mode->path.size() + 3 <= text.size());

    const site::NameAndPath named = site::nameAndPath(text);
    require(named.name.size() <= 39);
    for (const QChar c : named.name)
        require((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
    require(text.endsWith(named.path));

    site::connectionId(text);
    if (const std::optional<site::UserMessage> message = site::userMessage(text))
        require(text.endsWith(message->text));
    return 0;
}
