#include "path_walker.h"

#include "record_access.h"

namespace wharfside::data {

namespace {

PathWalk foundAt(const CVirtualPlace& place)
{
    PathWalk result;
    result.outcome = PathWalk::Outcome::Found;
    result.entryId = result.directoryId = place.currentId();
    result.place = place;
    return result;
}

PathWalk stopped(PathWalk::Outcome outcome)
{
    PathWalk result;
    result.outcome = outcome;
    return result;
}

} // namespace

PathWalk CPathWalker::walk(const CVirtualPlace& from, const QString& path,
                           const PassThroughCheck& mayPass) const
{
    CVirtualPlace place = from;
    if (path == QLatin1String("."))
        return foundAt(place);
    if (path == QLatin1String("..")) {
        place.leave();
        return foundAt(place);
    }
    // Clients write "/" or "\\" between names: both separate, neither is part of a name.
    const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    QStringView rest(path);
    if (!rest.isEmpty() && isSeparator(rest.front())) {
        place.toRoot();
        rest = rest.mid(1);
    }
    // One separator goes before each name, so "pub/" names pub, while "a//b" has an
    // empty name between its separators, which names no row.
    QList<QStringView> components;
    for (;;) {
        if (!rest.isEmpty() && isSeparator(rest.front()))
            rest = rest.mid(1);
        if (rest.isEmpty())
            break;
        qsizetype end = 0;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        components.append(rest.left(end));
        rest = rest.mid(end);
    }
    if (components.isEmpty())
        return foundAt(place);

    CDBPathFind find(m_db);
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (mayPass && !mayPass(place.currentId()))
            return stopped(PathWalk::Outcome::Refused);
        // Inner components must be directories (links included); the last may be
        // anything. An empty component names no row.
        find.setFilter(last ? QStringLiteral("parent=? and name=?")
                            : QStringLiteral("parent=? and name=? and directory=YES"),
                       {place.currentId(), components[i].toString()});
        find.requery();
        if (find.isEOF())
            return stopped(PathWalk::Outcome::NotFound);
        // A link keeps its own name in the place but leads into the linked directory.
        const qint32 leadsTo = find.m_Link != 0 ? find.m_Link : find.m_ID;
        if (!last) {
            if (!place.enter(leadsTo, find.m_Name))
                return stopped(PathWalk::Outcome::TooDeep);
            continue;
        }
        PathWalk result;
        result.outcome = PathWalk::Outcome::Found;
        result.entryId = find.m_ID;
        if (find.m_Directory || find.m_Link != 0) {
            result.directoryId = leadsTo;
            if (place.enter(leadsTo, find.m_Name))
                result.place = place;
        }
        return result;
    }
    return stopped(PathWalk::Outcome::NotFound); // not reached: the last component returns
}

ContainingDirectory CPathWalker::containingDirectory(const CVirtualPlace& from, const QString& path,
                                                     const PassThroughCheck& mayPass) const
{
    ContainingDirectory result;
    const qsizetype slash = path.lastIndexOf(u'/');
    result.name = path.mid(slash + 1);
    if (slash < 0) {
        result.directoryId = from.currentId();
    } else if (slash == 0) {
        result.directoryId = from.rootId();
    } else {
        const PathWalk walked = walk(from, path.left(slash), mayPass);
        if (!walked.found() || walked.directoryId == 0) {
            result.outcome = walked.found() ? PathWalk::Outcome::NotFound : walked.outcome;
            return result;
        }
        result.directoryId = walked.directoryId;
    }
    // The new entry is looked up and made in this directory: it is passed through too.
    if (mayPass && !mayPass(result.directoryId)) {
        result.outcome = PathWalk::Outcome::Refused;
        return result;
    }
    result.outcome = PathWalk::Outcome::Found;
    return result;
}

} // namespace wharfside::data
