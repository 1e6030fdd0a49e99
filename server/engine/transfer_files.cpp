#include "transfer_files.h"

#include "host_files.h"

namespace wharfside::engine {

using data::disk::FileAccess;

HostFile openForDownload(const data::disk::HostPath& hostPath)
{
    HostFile file;
    file.lock = CHostFileLocks::instance().tryRead(hostPath.text());
    if (!file.lock)
        return {};
    file.fd = data::disk::openRegularFile(hostPath, FileAccess::Read);
    if (!file.fd)
        return {};
    return file;
}

HostFile openForUpload(const data::disk::HostPath& hostPath)
{
    HostFile file;
    // The lock comes first: a file that someone is reading is never emptied.
    file.lock = CHostFileLocks::instance().tryWrite(hostPath.text());
    if (!file.lock)
        return {};
    file.fd = data::disk::openRegularFile(hostPath, FileAccess::Replace);
    if (!file.fd)
        return {};
    return file;
}

} // namespace wharfside::engine
