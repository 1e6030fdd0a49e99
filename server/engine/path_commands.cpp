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

PassThroughCheck CPathCommands::mayPassThrough() const
{
    return [this](qint32 directoryId) {
        const std::unique_ptr<CDBFile> directory = m_session.fileSystem().entry(directoryId);
        return directory && m_session.account().may(Right::Execute, *directory);
    };
}

PathWalk CPathCommands::walk(const QString& path) const
{
    return m_session.fileSystem().walk(m_place, path, mayPassThrough());
}

ContainingDirectory CPathCommands::containingDirectory(const QString& path) const
{
    return m_session.fileSystem().containingDirectory(m_place, path, mayPassThrough());
}

qint32 CPathCommands::resolve(const QString& path) const
{
    const PathWalk walked = walk(path);
    return walked.found() ? walked.entryId : 0;
}

QString CPathCommands::shownPathOfNew(const QString& path) const
{
    // Split as containingDirectory splits, so the place is the one the entry was made in.
    const qsizetype slash = path.lastIndexOf(u'/');
    std::optional<CVirtualPlace> parent;
    if (slash < 0)
        parent = m_place;
    else if (slash == 0)
        parent = CVirtualPlace(m_place.rootId());
    else
        parent = walk(path.left(slash)).place;
    // Below the deepest level a session may enter there is no place to show: the
    // client's own path, from the root, stands in.
    if (!parent)
        return (path.startsWith(u'/') ? path : m_place.displayPath() + path) + u'/';
    return parent->displayPath() + path.mid(slash + 1) + u'/';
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
    const PathWalk walked = walk(path);
    // A file, a missing row and a directory below the deepest level all end here.
    const std::unique_ptr<CDBFile> target =
        walked.found() && walked.place ? fs.entry(walked.place->currentId()) : nullptr;
    if (!target && walked.outcome != PathWalk::Outcome::Refused) {
        if (withReplies)
            m_session.reply(550, QStringLiteral("%1: No such directory").arg(shownPath));
        return false;
    }
    // The walk checked the directories on the way; the one entered is checked here,
    // the only one the walk does not search.
    if (!target || !m_session.account().may(Right::Execute, *target)) {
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
    m_place = *walked.place;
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
