#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "host_path.h"

#include <optional>

namespace wharfside::tools {

// Writes all of the bytes to the descriptor; false when the disk refused some.
bool writeAll(int fd, const QByteArray& bytes);

// The first `limit` bytes of the regular file at a host path (all of it when limit is
// negative), read without following a link on the way or at its name; nothing when
// no such file can be opened.
std::optional<QByteArray> readHostFile(const data::disk::HostPath& hostPath, qsizetype limit = -1);

// A time in local time through strftime's format; empty for no time.
QString timeText(const QDateTime& time, const char* format);

} // namespace wharfside::tools
