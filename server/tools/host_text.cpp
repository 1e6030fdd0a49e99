/*
 * Low-level helpers: writing a buffer out in full, reading a regular file up to a cap, and
 * formatting a time through strftime.
 */
#include "host_text.h"

#include "host_files.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace wharfside::tools {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

std::optional<QByteArray> readHostFile(const data::disk::HostPath& hostPath, qsizetype limit)
{
    const data::UniqueFd file = data::disk::openRegularFile(hostPath, data::disk::FileAccess::Read);
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    while (limit < 0 || bytes.size() < limit) {
        const size_t want =
            limit < 0 ? sizeof buffer : std::min(sizeof buffer, size_t(limit - bytes.size()));
        const ssize_t got = ::read(file.get(), buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and read errors both end the loop, and what was read so far is returned.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QString timeText(const QDateTime& time, const char* format)
{
    if (!time.isValid())
        return {};
    const std::time_t seconds = time.toSecsSinceEpoch();
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[256];
    // strftime gives 0 when the text does not fit, which yields an empty string.
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

} // namespace wharfside::tools
