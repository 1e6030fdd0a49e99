#include "transfer_files.h"

#include "host_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace wharfside::engine {

using data::disk::FileAccess;

HostFile openForDownload(const data::disk::HostPath& hostPath)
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

HostFile openForUpload(const data::disk::HostPath& hostPath)
{
    HostFile file;
    // The lock comes first: a file that someone is reading is never emptied, and a new
    // one is locked before another node can open it.
    file.lock = CHostFileLocks::instance().tryWrite(hostPath, CHostFileLocks::WhenMissing::Create);
    if (!file.lock)
        return {};
    file.fd = data::disk::openRegularFile(hostPath, FileAccess::Replace);
    if (!file.fd)
        return {};
    return file;
}

namespace {

ContinuedFile openToContinue(const data::disk::HostPath& hostPath, FileAccess access,
                             std::optional<qint64> offset)
{
    ContinuedFile continued;
    HostFile file;
    // APPE creates a missing file; a resumed upload needs one that is there.
    file.lock =
        CHostFileLocks::instance().tryWrite(hostPath, offset ? CHostFileLocks::WhenMissing::Leave
                                                             : CHostFileLocks::WhenMissing::Create);
    if (!file.lock)
        return continued;
    // A resumed upload needs the bytes before its offset: a missing file has none.
    if (offset && data::disk::examine(hostPath).kind == data::disk::EntryKind::Missing) {
        continued.beyondEnd = true;
        return continued;
    }
    file.fd = data::disk::openRegularFile(hostPath, access);
    struct stat st {};
    if (!file.fd || ::fstat(file.fd.get(), &st) != 0)
        return continued;
    continued.sizeBefore = st.st_size;
    continued.writesFrom = offset.value_or(st.st_size);
    if (continued.writesFrom > continued.sizeBefore) {
        continued.beyondEnd = true;
        return continued;
    }
    if ((continued.writesFrom < continued.sizeBefore &&
         ::ftruncate(file.fd.get(), continued.writesFrom) != 0) ||
        ::lseek(file.fd.get(), continued.writesFrom, SEEK_SET) < 0)
        return continued;
    continued.file = std::move(file);
    return continued;
}

} // namespace

ContinuedFile openToResume(const data::disk::HostPath& hostPath, qint64 offset)
{
    return openToContinue(hostPath, FileAccess::Continue, offset);
}

ContinuedFile openToAppend(const data::disk::HostPath& hostPath)
{
    return openToContinue(hostPath, FileAccess::Append, std::nullopt);
}

} // namespace wharfside::engine
