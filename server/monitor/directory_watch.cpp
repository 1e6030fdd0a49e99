/*
 * Relays a CSessionDirectory's signals to this object's thread as row signals and console text.
 * follow chooses which: Rows maps a session's start to rowAdded, each kind of change to rowChanged
 * and its end to rowRemoved; Console forwards console messages. Each added or changed row is
 * looked up afresh in the directory when the queued signal is delivered.
 */
#include "directory_watch.h"

namespace wharfside::monitor {

using engine::CSessionDirectory;

CDirectoryWatch::CDirectoryWatch(CSessionDirectory& directory, int follow, QObject* parent)
    : QObject(parent), m_directory(directory)
{
    // Queued: the directory signals on the session threads.
    constexpr auto queued = Qt::QueuedConnection;
    if (follow & Rows) {
        connect(
            &directory, &CSessionDirectory::sessionAdded, this,
            [this](const engine::ConnectionRow& row) { announce(row.id, true); }, queued);
        // All five kinds of change share one handler and give the same whole-row signal.
        const auto changed = [this](quint16 id) { announce(id, false); };
        connect(&directory, &CSessionDirectory::sessionLoggedIn, this, changed, queued);
        connect(&directory, &CSessionDirectory::sessionDownloadStarted, this, changed, queued);
        connect(&directory, &CSessionDirectory::sessionUploadCounted, this, changed, queued);
        connect(&directory, &CSessionDirectory::sessionActivity, this, changed, queued);
        connect(&directory, &CSessionDirectory::sessionProtected, this, changed, queued);
        connect(&directory, &CSessionDirectory::sessionEnded, this, &CDirectoryWatch::rowRemoved,
                queued);
    }
    if (follow & Console)
        connect(&directory, &CSessionDirectory::consoleMessage, this, &CDirectoryWatch::consoleText,
                queued);
}

void CDirectoryWatch::announce(quint16 id, bool added)
{
    // A session that has ended since has its removal on the way.
    const std::optional<CSessionDirectory::Entry> entry = m_directory.entry(id);
    if (!entry)
        return;
    // The row is read when the signal is delivered, not when it was sent, so several queued
    // changes can each deliver the same latest row.
    if (added)
        emit rowAdded(entry->row);
    else
        emit rowChanged(entry->row);
}

} // namespace wharfside::monitor
