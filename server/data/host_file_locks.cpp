#include "host_file_locks.h"

#include "host_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace wharfside::data {

namespace {

struct flock wholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET; // l_start and l_len 0: the whole file, however it grows
    return range;
}

enum class FileLock { Taken, HeldElsewhere, Unsupported };

FileLock lockFile(int fd, short type)
{
    struct flock range = wholeFile(type);
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return FileLock::Taken;
    return errno == EAGAIN || errno == EACCES ? FileLock::HeldElsewhere : FileLock::Unsupported;
}

} // namespace

CHostFileLocks& CHostFileLocks::instance()
{
    static CHostFileLocks locks;
    return locks;
}

CHostFileLocks::Lock::Lock(Lock&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_key(std::move(other.m_key)),
      m_writer(other.m_writer), m_file(std::move(other.m_file))
{
}

CHostFileLocks::Lock& CHostFileLocks::Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_key = std::move(other.m_key);
        m_writer = other.m_writer;
        m_file = std::move(other.m_file);
    }
    return *this;
}

void CHostFileLocks::Lock::release()
{
    // The file's lock goes first: once the registry lets a session of this process in,
    // nothing of ours is left to refuse it.
    m_file.reset();
    if (m_owner)
        std::exchange(m_owner, nullptr)->unlock(m_key, m_writer);
}

QString CHostFileLocks::keyOf(const QString& hostPath)
{
    // Two spellings of one path ("a//b", "a/./b") must meet in the same entry.
    return QDir::cleanPath(QDir(hostPath).absolutePath());
}

CHostFileLocks::Lock CHostFileLocks::tryRead(const QString& hostPath)
{
    QString key = keyOf(hostPath);
    std::lock_guard guard(m_mutex);
    Holders& h = m_files[key];
    if (h.writer)
        return {};
    ++h.readers;
    return Lock(this, std::move(key), false);
}

CHostFileLocks::Lock CHostFileLocks::tryWrite(const QString& hostPath)
{
    QString key = keyOf(hostPath);
    std::lock_guard guard(m_mutex);
    auto [it, added] = m_files.try_emplace(key);
    if (!added && (it->second.writer || it->second.readers > 0))
        return {};
    it->second.writer = true;
    return Lock(this, std::move(key), true);
}

CHostFileLocks::Lock CHostFileLocks::tryRead(const disk::HostPath& hostPath)
{
    Lock lock = tryRead(hostPath.text());
    if (!lock)
        return {};
    // Nothing to lock on a missing file: whoever creates it next takes its lock.
    return withFileLock(std::move(lock), disk::openRegularFile(hostPath, disk::FileAccess::Read),
                        F_RDLCK);
}

CHostFileLocks::Lock CHostFileLocks::tryWrite(const disk::HostPath& hostPath, WhenMissing missing)
{
    Lock lock = tryWrite(hostPath.text());
    if (!lock)
        return {};
    // Opened without emptying it: the caller decides what becomes of the contents once
    // the lock is held.
    UniqueFd file = disk::openRegularFile(hostPath, missing == WhenMissing::Create
                                                        ? disk::FileAccess::Append
                                                        : disk::FileAccess::Continue);
    short type = F_WRLCK;
    if (!file) {
        // A file this process may not write (its bits, a running program) can still be
        // deleted or renamed: its read lock keeps any other node's writer out, though
        // not its readers.
        file = disk::openRegularFile(hostPath, disk::FileAccess::Read);
        type = F_RDLCK;
    }
    return withFileLock(std::move(lock), std::move(file), type);
}

CHostFileLocks::Lock CHostFileLocks::withFileLock(Lock lock, UniqueFd file, short type)
{
    if (!file)
        return lock;
    switch (lockFile(file.get(), type)) {
    case FileLock::Taken:
        lock.m_file = std::move(file);
        return lock;
    case FileLock::HeldElsewhere:
        return {};
    case FileLock::Unsupported:
        // A file system without locks serves as before: guarded within each process.
        return lock;
    }
    return lock;
}

bool CHostFileLocks::isBeingWritten(const QString& hostPath)
{
    const QString key = keyOf(hostPath);
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_files.find(key);
        if (it != m_files.end() && it->second.writer)
            return true;
    }
    // Another node's upload shows only as the file's write lock. The caller found a
    // regular file here; one swapped in since is let be (no link followed, no FIFO
    // waited on).
    UniqueFd file(
        ::open(QFile::encodeName(key).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    struct flock range = wholeFile(F_RDLCK);
    return ::fcntl(file.get(), F_OFD_GETLK, &range) == 0 && range.l_type == F_WRLCK;
}

void CHostFileLocks::unlock(const QString& key, bool writer)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_files.find(key);
    if (it == m_files.end())
        return;
    if (writer)
        it->second.writer = false;
    else
        --it->second.readers;
    if (!it->second.writer && it->second.readers == 0)
        m_files.erase(it);
}

} // namespace wharfside::data
