#pragma once

#include "virtual_place.h"

#include <QString>

#include <functional>
#include <optional>

namespace wharfside::data {

class CDatabase;

// Where a client path leads from a session's place.
struct PathWalk {
    enum class Outcome {
        Found,
        NotFound, // a component names no row, or an inner one names no directory
        TooDeep,  // an inner directory lies below the deepest level a session may enter
        Refused,  // the pass-through check turned a directory down
    };
    Outcome outcome = Outcome::NotFound;
    // The row the path names, as stored: a link's own row, not its target's.
    qint32 entryId = 0;
    // For a directory or link: the directory it leads into (a link's target); else 0.
    qint32 directoryId = 0;
    // The place after entering it, when it is a directory or link that lies within the
    // level limit.
    std::optional<CVirtualPlace> place;

    bool found() const { return outcome == Outcome::Found; }
};

// The directory a new entry named by a client path goes into.
struct ContainingDirectory {
    PathWalk::Outcome outcome = PathWalk::Outcome::NotFound;
    qint32 directoryId = 0; // a link's target when the path goes through a link
    QString name;           // the text after the last "/"

    bool found() const { return outcome == PathWalk::Outcome::Found; }
};

// Asked for every directory whose entries the walk searches (the one it starts from
// included), with the id of that directory; false stops the walk as Refused.
using PassThroughCheck = std::function<bool(qint32 directoryId)>;

// Resolves client paths against a session's place. One set of rules for every command:
// - only "/" separates components; a leading "/" starts at the root, a trailing one is
//   ignored, and two in a row make an empty component, which names no row;
// - the whole path "." is the current directory and ".." the level above (the root at
//   the root); inside a longer path they are ordinary names;
// - every inner component must name a directory or a link, and a link leads into its
//   target, keeping its own name in the place;
// - the last component may name any row; it is reported unfollowed.
// Names are compared exactly as the database compares text. Thread-safe: each walk
// uses record objects of its own.
class CPathWalker {
public:
    explicit CPathWalker(CDatabase& db) : m_db(db) {}

    PathWalk walk(const CVirtualPlace& from, const QString& path,
                  const PassThroughCheck& mayPass = {}) const;

    // Splits at the last "/": no "/" means the current directory, a leading one the
    // root, anything else the directory the text before it leads into.
    ContainingDirectory containingDirectory(const CVirtualPlace& from, const QString& path,
                                            const PassThroughCheck& mayPass = {}) const;

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
