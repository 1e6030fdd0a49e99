#pragma once

#include <QString>

#include <vector>

namespace wharfside::data {

// Where a session stands in the virtual tree: a stack of levels from the user's root
// (level 0) down to the current directory. Each level holds the directory it leads
// into and the name shown for it; a link level shows the link's own name but holds
// the linked directory, so the client works in the target under the link's name.
// A plain value: the session owns its copy, the path walker returns new ones.
class CVirtualPlace {
public:
    // Levels below the root a session can never reach: the root is level 0, the
    // deepest current directory level kMaxLevels - 1.
    static constexpr int kMaxLevels = 50;

    struct Level {
        qint32 id = 0;
        QString name;
        bool operator==(const Level&) const = default;
    };

    explicit CVirtualPlace(qint32 rootId = 0) : m_levels{{rootId, {}}} {}

    qint32 rootId() const { return m_levels.front().id; }
    qint32 currentId() const { return m_levels.back().id; }
    // 0 at the root.
    int depth() const { return static_cast<int>(m_levels.size()) - 1; }
    // The directory one level up; the root itself at the root.
    qint32 upId() const { return depth() > 0 ? m_levels[m_levels.size() - 2].id : rootId(); }
    const Level& level(int index) const { return m_levels.at(static_cast<size_t>(index)); }

    // Goes one level down; false (and no change) when that would pass the limit.
    bool enter(qint32 id, const QString& name);
    // Goes one level up; nothing at the root.
    void leave();
    // Back to the root alone.
    void toRoot() { m_levels.resize(1); }

    // The place as a client sees it: "/" at the root, "/pub/incoming/" below it.
    QString displayPath() const;

    bool operator==(const CVirtualPlace&) const = default;

private:
    std::vector<Level> m_levels;
};

} // namespace wharfside::data
