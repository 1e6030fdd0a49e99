#pragma once

#include "path_walker.h"
#include "virtual_place.h"

#include <QString>

#include <vector>

namespace wharfside::engine {

class CControlSocket;

// The session's place in the virtual tree: CWD, CDUP and PWD with the one-time
// directory descriptions, and the path resolution every other command uses.
class CPathCommands {
public:
    explicit CPathCommands(CControlSocket& session) : m_session(session) { m_visited.reserve(5); }

    void cwd(const QString& path) { changeDirectory(path, true); }
    void cdup();
    void pwd();

    // Where a client path leads. Every directory the walk searches, the one it starts
    // from included, must let the session execute it, as entering it would; otherwise
    // the walk ends Refused. The entry the path names is not checked here: each command
    // asks for the right it needs on it.
    data::PathWalk walk(const QString& path) const;
    data::ContainingDirectory containingDirectory(const QString& path) const;
    // The Files ID a client path names, or 0 when there is no such row or the way
    // there is closed.
    qint32 resolve(const QString& path) const;
    // The path PWD would show in the directory a new entry `path` makes, once entered:
    // the containing directory as the session sees it (links under their own names),
    // then the new name.
    QString shownPathOfNew(const QString& path) const;
    // Enters a directory, answering only when withReplies is set.
    bool changeDirectory(const QString& path, bool withReplies);
    // Login: the account's root becomes the place.
    void startAt(qint32 rootId) { m_place = data::CVirtualPlace(rootId); }
    qint32 currentId() const { return m_place.currentId(); }
    // The current directory as PWD shows it, without its last "/" below the root.
    QString shownCurrentPath() const
    {
        const QString shown = m_place.displayPath();
        return shown.size() > 1 ? shown.chopped(1) : shown;
    }

private:
    bool testAndMarkVisited(qint32 directoryId);
    data::PassThroughCheck mayPassThrough() const;

    CControlSocket& m_session;
    data::CVirtualPlace m_place;
    std::vector<qint32> m_visited; // directories whose description was shown
};

} // namespace wharfside::engine
