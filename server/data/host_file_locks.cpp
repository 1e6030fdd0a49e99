#include "host_file_locks.h"

#include <QDir>

namespace wharfside::data {

CHostFileLocks& CHostFileLocks::instance()
{
    static CHostFileLocks locks;
    return locks;
}

CHostFileLocks::Lock::Lock(Lock&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_key(std::move(other.m_key)),
      m_writer(other.m_writer)
{
}

CHostFileLocks::Lock& CHostFileLocks::Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_key = std::move(other.m_key);
        m_writer = other.m_writer;
    }
    return *this;
}

void CHostFileLocks::Lock::release()
{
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

bool CHostFileLocks::isBeingWritten(const QString& hostPath)
{
    {
        // Most of the time nothing is held, and a directory's worth of files is asked
        // about at once: no path is cleaned for that.
        std::lock_guard guard(m_mutex);
        if (m_files.empty())
            return false;
    }
    const QString key = keyOf(hostPath);
    std::lock_guard guard(m_mutex);
    const auto it = m_files.find(key);
    return it != m_files.end() && it->second.writer;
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
