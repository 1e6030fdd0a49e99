#include "transfer_files.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace wharfside::engine {

HostFile openForDownload(const QString& hostPath)
{
    HostFile file;
    file.lock = CHostFileLocks::instance().tryRead(hostPath);
    if (!file.lock)
        return {};
    file.fd.reset(::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.fd || ::fstat(file.fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    return file;
}

HostFile openForUpload(const QString& hostPath)
{
    HostFile file;
    // The lock comes first: a file that someone is reading is never truncated.
    file.lock = CHostFileLocks::instance().tryWrite(hostPath);
    if (!file.lock)
        return {};
    file.fd.reset(::open(QFile::encodeName(hostPath).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.fd)
        return {};
    return file;
}

} // namespace wharfside::engine
