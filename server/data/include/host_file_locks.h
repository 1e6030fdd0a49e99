#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace wharfside::data {

// Which host files this process has open for a transfer or is about to delete or
// rename. A file may have any number of readers or exactly one writer, so a download
// never sees a file that an upload is rewriting, two uploads never interleave, and a
// file in use is neither deleted nor renamed under its reader. Linux has no share
// modes; every user of host files honours this registry instead. Thread-safe.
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
    };

    // An empty Lock when the file is held in a conflicting way.
    Lock tryRead(const QString& hostPath);
    Lock tryWrite(const QString& hostPath);
    // Whether a transfer is writing the file at this moment (an upload under way).
    bool isBeingWritten(const QString& hostPath);

private:
    struct Holders {
        int readers = 0;
        bool writer = false;
    };
    static QString keyOf(const QString& hostPath);
    void unlock(const QString& key, bool writer);

    std::mutex m_mutex;
    std::map<QString, Holders> m_files; // guarded by m_mutex
};

} // namespace wharfside::data
