// Where rows lie on the host: which attached directory each directory row is reached
// from, and by which names.
#include "virtual_file_system.h"

#include "record_access.h"

#include <unordered_map>
#include <vector>

namespace wharfside::data {

std::optional<disk::HostPath> CVirtualFileSystem::hostDirectoryOf(qint32 directoryId) const
{
    // The row and all its ancestors in one query; the bound only guards against a
    // damaged Parent chain that loops.
    CDBHostStep steps(m_db);
    steps.setFilter(
        QStringLiteral("id in (with recursive ancestry(stepid, stepparent, steps) as ("
                       "select id, parent, 0 from files where id=? "
                       "union all select id, parent, steps+1 from files, ancestry "
                       "where id=stepparent and steps<1000) select stepid from ancestry)"),
        {directoryId});
    struct Step {
        qint32 parent;
        bool plainDirectory;
        QString name, path;
    };
    std::unordered_map<qint32, Step> byId;
    steps.forEachRow([&] {
        byId.emplace(steps.m_ID, Step{steps.m_Parent, steps.m_Directory && steps.m_Link == 0,
                                      steps.m_Name, steps.m_Path});
    });
    std::vector<const Step*> chain; // the row first, its root last
    for (qint32 id = directoryId; id != 0 && chain.size() <= byId.size();) {
        const auto it = byId.find(id);
        if (it == byId.end())
            break;
        chain.push_back(&it->second);
        id = it->second.parent;
    }
    if (chain.empty() || !chain.front()->plainDirectory)
        return std::nullopt;
    // From the top down, as the rows were made: each directory either continues its
    // parent's path by its name or was attached on its own.
    std::optional<disk::HostPath> place;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        place = (*it)->plainDirectory ? disk::directoryOfRow(place, (*it)->name, (*it)->path)
                                      : std::nullopt;
    return place;
}

std::optional<disk::HostPath> CVirtualFileSystem::hostFileOf(const CDBFile& file) const
{
    const std::optional<disk::HostPath> directory = hostDirectoryOf(file.m_Parent);
    return directory ? directory->child(file.m_Name) : std::nullopt;
}

} // namespace wharfside::data
