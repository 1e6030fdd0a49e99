/*
 * Keeps a simpler mutex-guarded list of sessions keyed by SessionInfo::connectionId, with no
 * display row and no signals. add hands out ids from a counter, and the other calls find entries
 * by that id under the same lock.
 */
#include "session_registry.h"

#include <algorithm>

namespace wharfside::engine {

quint16 CSessionRegistry::add(const SessionInfo& info, SessionHandlePtr handle)
{
    std::lock_guard lock(m_mutex);
    // The counter's value is used as it stands, with no skip over ids in use, and it wraps from
    // 65535 to 0.
    const quint16 id = m_nextId++;
    Entry e;
    e.info = info;
    e.info.connectionId = id;
    e.handle = std::move(handle);
    // The newest entry comes first in forEach.
    m_entries.push_front(std::move(e));
    return id;
}

void CSessionRegistry::remove(quint16 id)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const Entry& e) { return e.info.connectionId == id; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

void CSessionRegistry::update(quint16 id, const SessionInfo& info)
{
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries)
        if (e.info.connectionId == id) {
            e.info = info;
            // The registry's own id overrides whatever id the caller's info holds.
            e.info.connectionId = id;
            return;
        }
}

void CSessionRegistry::forEach(const std::function<void(const Entry&)>& visitor) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        visitor(e);
}

bool CSessionRegistry::withSession(
    quint16 id, const std::function<void(const SessionInfo&, CSessionHandle&)>& act)
{
    SessionInfo info;
    SessionHandlePtr handle;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [id](const Entry& e) { return e.info.connectionId == id; });
        if (it == m_entries.end())
            return false;
        info = it->info;
        handle = it->handle;
    }
    // Runs outside the lock, on copies taken while it was held.
    act(info, *handle);
    return true;
}

bool CSessionRegistry::postText(quint16 id, const QString& text, SessionInfo* target)
{
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.info.connectionId == id) {
            // The post happens with the lock held. A refusal returns false and leaves target
            // untouched.
            if (!e.handle->post(SessionEventType::UserMessage, text))
                return false;
            if (target)
                *target = e.info;
            return true;
        }
    return false;
}

size_t CSessionRegistry::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void CSessionRegistry::setNextId(quint16 id)
{
    std::lock_guard lock(m_mutex);
    m_nextId = id;
}

} // namespace wharfside::engine
