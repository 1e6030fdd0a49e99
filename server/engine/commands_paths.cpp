// The session's place in the virtual tree: path resolution, the access rule, and
// PWD, CWD and CDUP with the one-time directory descriptions.
#include "control_socket.h"
#include "records.h"
#include "reply_format.h"

#include <algorithm>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}
} // namespace

bool CControlSocket::mayWith(Right, qint32 ownerId, qint32 groupId, PermissionBits b) const
{
    // The rights add up: a set Other bit grants everybody, the owner included.
    if (m_anonymous)
        return b.other;
    return (m_userId == ownerId && b.user) || (m_groupId == groupId && b.group) || b.other;
}

qint32 CControlSocket::resolveAgainst(qint32 start, QString path) const
{
    qint32 id = start;
    CDBPathFind find(m_ctx.db());
    while (!path.isEmpty()) {
        if (isSeparator(path.front()))
            path.remove(0, 1);
        if (path.isEmpty())
            break;
        const auto end = std::find_if(path.begin(), path.end(), isSeparator);
        const QString component = path.left(end - path.begin());
        path.remove(0, component.size());
        // Components are names only: "." and ".." inside a path name rows of that name,
        // and an empty component names none.
        find.setFilter(QStringLiteral("parent=? and name=?"), {id, component});
        find.requery();
        if (find.isEOF())
            return 0;
        id = find.m_ID;
    }
    return id;
}

qint32 CControlSocket::resolvePath(const QString& path) const
{
    const qint32 root = m_dirIds[0];
    const qint32 current = m_dirIds[static_cast<size_t>(m_depth)];
    if (path == QLatin1String("."))
        return current;
    if (path == QLatin1String(".."))
        return m_depth > 0 ? m_dirIds[static_cast<size_t>(m_depth - 1)] : root;
    if (path == QLatin1String("/") || path == QLatin1String("\\"))
        return root;
    QString rest = path;
    qint32 start = current;
    if (!rest.isEmpty() && isSeparator(rest.front())) {
        rest.remove(0, 1);
        start = root;
    }
    return resolveAgainst(start, rest.trimmed());
}

qint32 CControlSocket::resolveContainingDirectory(const QString& path) const
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return m_dirIds[static_cast<size_t>(m_depth)];
    if (slash == 0)
        return m_dirIds[0];
    return resolvePath(path.left(slash));
}

bool CControlSocket::testAndMarkVisited(qint32 directoryId)
{
    if (std::find(m_visited.begin(), m_visited.end(), directoryId) != m_visited.end())
        return true;
    if (m_visited.size() == m_visited.capacity())
        m_visited.reserve(m_visited.capacity() + 5);
    m_visited.push_back(directoryId);
    return false;
}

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
    if (path == QLatin1String("..")) {
        if (withReplies)
            cmdCdup({});
        return withReplies;
    }

    auto ids = m_dirIds;
    auto names = m_dirNames;
    int level = m_depth;
    QString rest = path;
    if (rest.startsWith(u'/')) {
        rest.remove(0, 1);
        level = 0;
    }
    const QString shownPath = rest;
    if (!rest.isEmpty() && !rest.endsWith(u'/'))
        rest += u'/';

    bool exists = true;
    CDBPathFind find(m_ctx.db());
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.indexOf(u'/');
        const QString component = rest.left(slash);
        rest.remove(0, slash + 1);
        find.setFilter(QStringLiteral("parent=? and name=? and directory=YES"),
                       {ids[static_cast<size_t>(level)], component});
        find.requery();
        if (find.isEOF() || level + 1 >= kMaxDepth) {
            exists = false;
            break;
        }
        ++level;
        // A link keeps its own name in the path but leads into the linked directory.
        ids[static_cast<size_t>(level)] = find.m_Link != 0 ? find.m_Link : find.m_ID;
        names[static_cast<size_t>(level)] = find.m_Name;
    }

    CDBFile target(m_ctx.db());
    if (exists)
        exists = target.openById(ids[static_cast<size_t>(level)]);
    if (!exists) {
        if (withReplies)
            reply(QStringLiteral("550 %1: No such directory\r\n").arg(shownPath));
        return false;
    }
    if (!may(Right::Execute, target)) {
        if (withReplies)
            reply(QStringLiteral("550 %1:  Access denied.\r\n").arg(shownPath));
        return false;
    }
    // Marked even when nothing is shown, so the start directory's description never
    // appears later.
    const bool firstVisit = !testAndMarkVisited(target.m_ID);
    if (withReplies) {
        if (!target.m_Description.isEmpty() && firstVisit) {
            QString text = target.m_Description;
            if (!text.endsWith(u'\n'))
                text += QLatin1String("\r\n");
            reply(multiLineReply(250, text + QStringLiteral("CWD command successful.\r\n")));
        } else {
            reply(QStringLiteral("250 CWD command successful.\r\n"));
        }
    }
    m_dirIds = ids;
    m_dirNames = names;
    m_depth = level;
    return true;
}

void CControlSocket::cmdCwd(const QString& path)
{
    changeDirectory(path, true);
}

void CControlSocket::cmdCdup(const QString&)
{
    if (!m_loggedIn) {
        reply(QStringLiteral("530 Not Logged in.\r\n"));
        return;
    }
    if (m_depth == 0) {
        reply(QStringLiteral("250 CDUP command successful.\r\n"));
        return;
    }
    CDBFile up(m_ctx.db());
    if (!up.openById(m_dirIds[static_cast<size_t>(m_depth - 1)]) || !may(Right::Execute, up)) {
        reply(QStringLiteral("550 CDUP unsuccessful.  Access denied.\r\n"));
        return;
    }
    --m_depth;
    if (!up.m_Description.isEmpty() && !testAndMarkVisited(up.m_ID)) {
        QString text = up.m_Description;
        if (!text.endsWith(u'\n'))
            text += QLatin1String("\r\n");
        reply(multiLineReply(250, text + QStringLiteral("CUP command successful.\r\n")));
    } else {
        reply(QStringLiteral("250 CDUP command successful.\r\n"));
    }
}

void CControlSocket::setNewEntryOwnership(CDBFile& row) const
{
    row.m_UserID = m_userId;
    row.m_GroupID = m_groupId;
    row.m_Domain = m_conn.domainId;
    row.m_UserRead = row.m_UserWrite = true;
    row.m_UserExecute = false;
    row.m_GroupRead = row.m_GroupWrite = true;
    row.m_GroupExecute = false;
    row.m_OtherRead = row.m_OtherWrite = row.m_OtherExecute = true;
}

QString CControlSocket::pathText() const
{
    QString text = QStringLiteral("/");
    for (int level = 1; level <= m_depth; ++level)
        text += m_dirNames[static_cast<size_t>(level)] + u'/';
    return text;
}

void CControlSocket::cmdPwd(const QString&)
{
    reply(QStringLiteral("257 \"%1\" is the current directory.\r\n").arg(pathText()));
}

} // namespace wharfside::engine
