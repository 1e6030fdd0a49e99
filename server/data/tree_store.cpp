#include "tree_store.h"

#include "records.h"

namespace wharfside::data {

std::vector<FirstLevelDirectory> CTreeStore::firstLevelDirectories() const
{
    std::vector<FirstLevelDirectory> directories;
    CDBFile rows(m_db);
    rows.setFilter(QStringLiteral("directory=YES and link=0 and parent in (select id from "
                                  "files where directory=yes and parent=0)"));
    rows.setSort(QStringLiteral("id"));
    rows.forEachRow([&] {
        directories.push_back({rows.m_ID, rows.m_Domain, rows.m_UserID, rows.m_GroupID});
    });
    return directories;
}

} // namespace wharfside::data
