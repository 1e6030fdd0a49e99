// The session's place in the virtual tree: path resolution, the access rule, and
// PWD, CWD and CDUP with the one-time directory descriptions.
#include "accounts.h"
#include "control_socket.h"
#include "records.h"
#include "reply_format.h"
#include "virtual_file_system.h"

#include <algorithm>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
// A description heads a multi-line 250 reply whose last line is `lastLine`.
QString withDescription(const QString& description, const QString& lastLine)
{
    // A description without a final newline gets a CRLF, so the last line starts on a line of its
    // own.
    QString text = description;
    if (!text.endsWith(u'\n'))
        text += QLatin1String("\r\n");
    return multiLineReply(250, text + lastLine);
}
} // namespace

CVirtualFileSystem CControlSocket::fileSystem() const
{
    return CVirtualFileSystem(m_ctx.db());
}

CAccounts CControlSocket::accounts() const
{
    return CAccounts(m_ctx.db());
}

EntryOwner CControlSocket::newEntryOwner() const
{
    return {m_userId, m_groupId, m_conn.domainId};
}

// The Right argument is unnamed and unused, so the answer rests only on the ids and the bits
// passed in.
bool CControlSocket::mayWith(Right, qint32 ownerId, qint32 groupId, PermissionBits b) const
{
    // The rights add up: a set Other bit grants everybody, the owner included.
    if (m_anonymous)
        return b.other;
    return (m_userId == ownerId && b.user) || (m_groupId == groupId && b.group) || b.other;
}

// 0 stands for "not found", so callers test the result against 0.
qint32 CControlSocket::resolvePath(const QString& path) const
{
    const PathWalk walk = fileSystem().walk(m_place, path);
    return walk.found() ? walk.entryId : 0;
}

qint32 CControlSocket::resolveContainingDirectory(const QString& path) const
{
    const ContainingDirectory where = fileSystem().containingDirectory(m_place, path);
    return where.found() ? where.directoryId : 0;
}

// Returns whether the directory was already listed and adds it if not. The search is linear, and
// the list grows five slots at a time when full.
bool CControlSocket::testAndMarkVisited(qint32 directoryId)
{
    if (std::find(m_visited.begin(), m_visited.end(), directoryId) != m_visited.end())
        return true;
    if (m_visited.size() == m_visited.capacity())
        m_visited.reserve(m_visited.capacity() + 5);
    m_visited.push_back(directoryId);
    return false;
}

// Shared by CWD and login. With withReplies false nothing is sent and only the result tells
// success, and "." succeeds without moving.
bool CControlSocket::changeDirectory(const QString& path, bool withReplies)
{
    if (!m_loggedIn) {
        if (withReplies)
            reply(QStringLiteral("530 Not Logged in.\r\n"));
        return false;
    }
    if (path == QLatin1String(".")) {
        if (withReplies)
            reply(QStringLiteral("250 CWD command successful.\r\n"));
        return true;
    }
    // ".." moves only when replies are wanted, through cmdCdup. Without replies it does nothing
    // and returns false.
    if (path == QLatin1String("..")) {
        if (withReplies)
            cmdCdup({});
        return withReplies;
    }

    // The leading slash is dropped only from the text of error replies; the walk uses the path as
    // given.
    const QString shownPath = path.startsWith(u'/') ? path.mid(1) : path;
    const CVirtualFileSystem fs = fileSystem();
    // A file, a missing row and a directory below the deepest level all end here.
    const PathWalk walk = fs.walk(m_place, path);
    const std::unique_ptr<CDBFile> target =
        walk.found() && walk.place ? fs.entry(walk.place->currentId()) : nullptr;
    if (!target) {
        if (withReplies)
            reply(QStringLiteral("550 %1: No such directory\r\n").arg(shownPath));
        return false;
    }
    // Entering a directory needs Execute on it.
    if (!may(Right::Execute, *target)) {
        if (withReplies)
            reply(QStringLiteral("550 %1:  Access denied.\r\n").arg(shownPath));
        return false;
    }
    // Marked even when nothing is shown, so the start directory's description never
    // appears later.
    const bool firstVisit = !testAndMarkVisited(target->m_ID);
    if (withReplies) {
        if (!target->m_Description.isEmpty() && firstVisit)
            reply(withDescription(target->m_Description,
                                  QStringLiteral("CWD command successful.\r\n")));
        else
            reply(QStringLiteral("250 CWD command successful.\r\n"));
    }
    // The place changes only after every check has passed, so a failure leaves the current
    // directory as it was.
    m_place = *walk.place;
    return true;
}

void CControlSocket::cmdCwd(const QString& path)
{
    changeDirectory(path, true);
}

// At depth 0 it reports success without moving. Otherwise it needs Execute on the parent, whose id
// upId reads before leave pops the level.
void CControlSocket::cmdCdup(const QString&)
{
    if (!m_loggedIn) {
        reply(QStringLiteral("530 Not Logged in.\r\n"));
        return;
    }
    if (m_place.depth() == 0) {
        reply(QStringLiteral("250 CDUP command successful.\r\n"));
        return;
    }
    const std::unique_ptr<CDBFile> up = fileSystem().entry(m_place.upId());
    if (!up || !may(Right::Execute, *up)) {
        reply(QStringLiteral("550 CDUP unsuccessful.  Access denied.\r\n"));
        return;
    }
    m_place.leave();
    // The parent's description appears only on the session's first visit there.
    if (!up->m_Description.isEmpty() && !testAndMarkVisited(up->m_ID))
        reply(withDescription(up->m_Description, QStringLiteral("CUP command successful.\r\n")));
    else
        reply(QStringLiteral("250 CDUP command successful.\r\n"));
}

// displayPath leaves out the root level's name, so the root shows as "/".
void CControlSocket::cmdPwd(const QString&)
{
    reply(QStringLiteral("257 \"%1\" is the current directory.\r\n").arg(m_place.displayPath()));
}

} // namespace wharfside::engine
