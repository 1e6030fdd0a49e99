#pragma once

#include <QtGlobal>

#include <vector>

namespace wharfside::data {

class CDatabase;

// A directory directly below a user's root, with the owner new entries in it may get.
struct FirstLevelDirectory {
    qint32 id = 0;
    qint32 domain = 0;
    qint32 userId = 0;
    qint32 groupId = 0;
};

// The shape of the virtual tree as the scheduled maintenance reads it.
//
// A cheap value over a connection; every call uses record objects of its own.
class CTreeStore {
public:
    explicit CTreeStore(CDatabase& db) : m_db(db) {}

    // Every directory directly below a root, by ID. Links are left out: they own no
    // host directory.
    std::vector<FirstLevelDirectory> firstLevelDirectories() const;

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
