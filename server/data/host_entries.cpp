#include "host_entries.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::data::disk {

namespace {
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}
} // namespace

bool removeFile(const QString& path)
{
    return ::unlink(native(path).constData()) == 0;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = native(from), t = native(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: check first, accepting the small race.
    struct stat st;
    if (::lstat(t.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(f.constData(), t.constData()) == 0;
}

bool makeDirectory(const QString& path)
{
    return ::mkdir(native(path).constData(), 0777) == 0;
}

bool removeDirectory(const QString& path)
{
    return path.startsWith(u'/') && ::rmdir(native(path).constData()) == 0;
}

} // namespace wharfside::data::disk
