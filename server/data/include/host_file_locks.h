#pragma once

#include "file_descriptor.h"
#include "host_path.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace wharfside::data {

// Which host files are open for a transfer or about to be deleted or renamed. A file
// may have any number of readers or exactly one writer, so a download never sees a
// file that an upload is rewriting, two uploads never interleave, and a file in use is
// neither deleted nor renamed under its reader. Linux has no share modes; every user
// of host files honours these locks instead. Thread-safe.
//
// A registry in this process answers first and cheaply. Servers of one cluster share
// their host directories (NFS, a cluster file system), so a lock on a HostPath also
// holds an open-file-description lock on the file itself (F_OFD_SETLK, which NFSv4
// carries to the server): another node's session, or another process on this
// machine, meets it there.
class CHostFileLocks {
public:
    static CHostFileLocks& instance();

    // A held lock; releasing it (destruction) lets the next holder in.
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock() { release(); }
        explicit operator bool() const { return m_owner != nullptr; }
        void release();

    private:
        friend class CHostFileLocks;
        Lock(CHostFileLocks* owner, QString key, bool writer)
            : m_owner(owner), m_key(std::move(key)), m_writer(writer)
        {
        }
        CHostFileLocks* m_owner = nullptr;
        QString m_key;
        bool m_writer = false;
        UniqueFd m_file; // holds the file's own lock, if it has one
    };

    // An upload that creates its file takes the file's lock before its first byte;
    // a delete or a rename never creates what it finds missing.
    enum class WhenMissing { Leave, Create };

    // An empty Lock when the file is held in a conflicting way, in this process or,
    // for the HostPath forms, by any holder of the file's lock.
    Lock tryRead(const disk::HostPath& hostPath);
    Lock tryWrite(const disk::HostPath& hostPath, WhenMissing missing = WhenMissing::Leave);
    // In this process only: for names that need not exist on this machine.
    Lock tryRead(const QString& hostPath);
    Lock tryWrite(const QString& hostPath);
    // Whether a transfer is writing the file at this moment (an upload under way), on
    // this node or another.
    bool isBeingWritten(const QString& hostPath);

private:
    struct Holders {
        int readers = 0;
        bool writer = false;
    };
    static QString keyOf(const QString& hostPath);
    // Adds the file's own lock (type F_RDLCK or F_WRLCK) to a lock this process holds:
    // nothing when another holder has the file, the lock as it is when there is no file
    // or its file system keeps no locks.
    static Lock withFileLock(Lock lock, UniqueFd file, short type);
    void unlock(const QString& key, bool writer);

    std::mutex m_mutex;
    std::map<QString, Holders> m_files; // guarded by m_mutex
};

} // namespace wharfside::data
