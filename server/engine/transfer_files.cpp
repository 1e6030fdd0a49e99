#include "transfer_files.h"

#include "host_files.h"

namespace wharfside::engine {

using data::disk::FileAccess;

HostFile openForDownload(const QString& hostPath)
{
    HostFile file;
    file.lock = CHostFileLocks::instance().tryRead(hostPath);
    if (!file.lock)
        return {};
    file.fd = data::disk::openRegularFile(hostPath, FileAccess::Read);
    if (!file.fd)
        return {};
    return file;
}

HostFile openForUpload(const QString& hostPath)
{
    HostFile file;
    // The lock comes first: a file that someone is reading is never emptied.
    file.lock = CHostFileLocks::instance().tryWrite(hostPath);
    if (!file.lock)
        return {};
    file.fd = data::disk::openRegularFile(hostPath, FileAccess::Replace);
    if (!file.fd)
        return {};
    return file;
}

} // namespace wharfside::engine
