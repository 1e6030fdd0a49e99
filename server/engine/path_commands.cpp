#include "path_commands.h"

#include "control_socket.h"
#include "records.h"
#include "virtual_file_system.h"

#include <algorithm>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {
// A description heads a multi-line 250 reply whose last line is `lastLine`.
QString withDescription(const QString& description, const QString& lastLine)
{
    QString text = description;
    if (!text.endsWith(u'\n'))
        text += QLatin1String("\r\n");
    return text + lastLine;
}
} // namespace

qint32 CPathCommands::resolve(const QString& path) const
{
    const PathWalk walk = m_session.fileSystem().walk(m_place, path);
    return walk.found() ? walk.entryId : 0;
}

qint32 CPathCommands::resolveContainingDirectory(const QString& path) const
{
    const ContainingDirectory where = m_session.fileSystem().containingDirectory(m_place, path);
    return where.found() ? where.directoryId : 0;
}

bool CPathCommands::testAndMarkVisited(qint32 directoryId)
{
    if (std::find(m_visited.begin(), m_visited.end(), directoryId) != m_visited.end())
        return true;
    if (m_visited.size() == m_visited.capacity())
        m_visited.reserve(m_visited.capacity() + 5);
    m_visited.push_back(directoryId);
    return false;
}

bool CPathCommands::changeDirectory(const QString& path, bool withReplies)
{
    if (!m_session.account().isLoggedIn()) {
        if (withReplies)
            m_session.reply(530, QStringLiteral("Not Logged in."));
        return false;
    }
    if (path == QLatin1String(".")) {
        if (withReplies)
            m_session.reply(250, QStringLiteral("CWD command successful."));
        return true;
    }
    if (path == QLatin1String("..")) {
        if (withReplies)
            cdup();
        return withReplies;
    }

    const QString shownPath = path.startsWith(u'/') ? path.mid(1) : path;
    const CVirtualFileSystem fs = m_session.fileSystem();
    // A file, a missing row and a directory below the deepest level all end here.
    const PathWalk walk = fs.walk(m_place, path);
    const std::unique_ptr<CDBFile> target =
        walk.found() && walk.place ? fs.entry(walk.place->currentId()) : nullptr;
    if (!target) {
        if (withReplies)
            m_session.reply(550, QStringLiteral("%1: No such directory").arg(shownPath));
        return false;
    }
    if (!m_session.account().may(Right::Execute, *target)) {
        if (withReplies)
            m_session.reply(550, QStringLiteral("%1:  Access denied.").arg(shownPath));
        return false;
    }
    // Marked even when nothing is shown, so the start directory's description never
    // appears later.
    const bool firstVisit = !testAndMarkVisited(target->m_ID);
    if (withReplies) {
        if (!target->m_Description.isEmpty() && firstVisit)
            m_session.reply(250, withDescription(target->m_Description,
                                                 QStringLiteral("CWD command successful.\r\n")));
        else
            m_session.reply(250, QStringLiteral("CWD command successful."));
    }
    m_place = *walk.place;
    return true;
}

void CPathCommands::cdup()
{
    if (!m_session.account().isLoggedIn()) {
        m_session.reply(530, QStringLiteral("Not Logged in."));
        return;
    }
    if (m_place.depth() == 0) {
        m_session.reply(250, QStringLiteral("CDUP command successful."));
        return;
    }
    const std::unique_ptr<CDBFile> up = m_session.fileSystem().entry(m_place.upId());
    if (!up || !m_session.account().may(Right::Execute, *up)) {
        m_session.reply(550, QStringLiteral("CDUP unsuccessful.  Access denied."));
        return;
    }
    m_place.leave();
    if (!up->m_Description.isEmpty() && !testAndMarkVisited(up->m_ID))
        m_session.reply(
            250, withDescription(up->m_Description, QStringLiteral("CUP command successful.\r\n")));
    else
        m_session.reply(250, QStringLiteral("CDUP command successful."));
}

void CPathCommands::pwd()
{
    m_session.reply(257,
                    QStringLiteral("\"%1\" is the current directory.").arg(m_place.displayPath()));
}

} // namespace wharfside::engine
