/*
 * Keeps the live sessions in one list guarded by m_mutex, each entry holding a display row, a
 * SessionInfo, a handle and a host name. Each mutator looks its entry up by id under the lock,
 * changes it, releases the lock and only then emits the matching signal, so signals go out without
 * the lock held. Readers either take copies (rows, entry, withSession) or run a visitor while the
 * lock is held. Ids come from m_nextId, skipping any still in use.
 */
#include "session_directory.h"

#include <algorithm>

namespace wharfside::engine {

namespace {
// Registers ConnectionRow with Qt's meta-type system during static initialisation, which queued
// signal connections carrying that type need.
[[maybe_unused]] const int kRowType = qRegisterMetaType<ConnectionRow>();
}

// Linear search by row id. Callers hold m_mutex and use the returned pointer only while they still
// hold it.
CSessionDirectory::Entry* CSessionDirectory::find(quint16 id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const Entry& e) { return e.row.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

quint16 CSessionDirectory::add(const ConnectionRow& row, const SessionInfo& info,
                               SessionHandlePtr handle)
{
    Entry e{row, info, std::move(handle), {}};
    {
        std::lock_guard lock(m_mutex);
        // Skips ids still in use. For example, with m_nextId at 5 and ids 5 and 6 taken, the loop
        // stops at 7, the entry gets 7 and m_nextId becomes 8. Being quint16, the counter wraps
        // from 65535 to 0.
        while (find(m_nextId))
            ++m_nextId;
        // The row and the info carry the same id.
        e.row.id = e.info.connectionId = m_nextId++;
        // New entries go to the front, so rows() and forEach see the newest session first.
        m_entries.push_front(e);
    }
    // Emitted from the local copy after the lock is gone, so slots never run under m_mutex.
    emit sessionAdded(e.row);
    return e.row.id;
}

void CSessionDirectory::remove(quint16 id)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [id](const Entry& e) { return e.row.id == id; });
        // An unknown id removes nothing and emits no signal.
        if (it == m_entries.end())
            return;
        m_entries.erase(it);
    }
    emit sessionEnded(id);
}

void CSessionDirectory::loggedIn(quint16 id, const SessionInfo& info, const QString& displayName,
                                 const QString& domainName)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e)
            return;
        e->info = info;
        // The incoming info may carry another connection id; the directory's id is restored.
        e->info.connectionId = id;
        e->row.name = displayName;
        // A domain that is already set is kept, and only an empty one is filled in.
        if (e->row.domain.isEmpty())
            e->row.domain = domainName;
    }
    emit sessionLoggedIn(id, displayName);
}

void CSessionDirectory::downloadStarted(quint16 id, const QString& fileName)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e)
            return;
        ++e->row.downloads;
        e->row.activity = QStringLiteral("RETR %1").arg(fileName);
    }
    emit sessionDownloadStarted(id, fileName);
}

void CSessionDirectory::uploadCounted(quint16 id)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e)
            return;
        ++e->row.uploads;
    }
    emit sessionUploadCounted(id);
}

void CSessionDirectory::setActivity(quint16 id, const QString& text)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e)
            return;
        e->row.activity = text;
    }
    emit sessionActivity(id, text);
}

void CSessionDirectory::setProtected(quint16 id)
{
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e)
            return;
        e->row.tls = true;
    }
    emit sessionProtected(id);
}

void CSessionDirectory::setHostName(quint16 id, const QString& hostName)
{
    // Unlike the other setters, it emits no signal.
    std::lock_guard lock(m_mutex);
    if (Entry* e = find(id))
        e->hostName = hostName;
}

void CSessionDirectory::consoleText(const QString& text)
{
    // Touches no entry; it only relays the text to the console signal.
    emit consoleMessage(text);
}

std::vector<ConnectionRow> CSessionDirectory::rows() const
{
    std::lock_guard lock(m_mutex);
    std::vector<ConnectionRow> rows;
    rows.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        rows.push_back(e.row);
    return rows;
}

std::optional<CSessionDirectory::Entry> CSessionDirectory::entry(quint16 id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const Entry& e) { return e.row.id == id; });
    // Returns a copy, so the caller reads it without holding the lock.
    return it == m_entries.end() ? std::nullopt : std::optional<Entry>(*it);
}

void CSessionDirectory::forEach(const std::function<void(const Entry&)>& visitor) const
{
    // The visitor runs while the lock is held, so every other directory call waits until it
    // returns.
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        visitor(e);
}

bool CSessionDirectory::withSession(
    quint16 id, const std::function<void(const SessionInfo&, CSessionHandle&)>& act)
{
    SessionInfo info;
    SessionHandlePtr handle;
    {
        std::lock_guard lock(m_mutex);
        const Entry* e = find(id);
        if (!e)
            return false;
        info = e->info;
        handle = e->handle;
    }
    // act runs after the lock is released, on the info and handle copied under it.
    act(info, *handle);
    return true;
}

bool CSessionDirectory::postText(quint16 id, const QString& text, SessionInfo* target)
{
    std::lock_guard lock(m_mutex);
    const Entry* e = find(id);
    // Returns false when the id is unknown or the handle refuses the post; target is then left
    // unchanged.
    if (!e || !e->handle->post(SessionEventType::UserMessage, text))
        return false;
    if (target)
        *target = e->info;
    return true;
}

void CSessionDirectory::postToAll(SessionEventType type)
{
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        e.handle->post(type);
}

size_t CSessionDirectory::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// Ids already in use are not checked here, because add() skips them anyway.
void CSessionDirectory::setNextId(quint16 id)
{
    std::lock_guard lock(m_mutex);
    m_nextId = id;
}

} // namespace wharfside::engine
