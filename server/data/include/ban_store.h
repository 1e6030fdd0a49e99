#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace wharfside::data {

class CDatabase;

// One client address turned away until a time.
struct AddressBan {
    QString address;
    QDateTime ends;
};

// The bans of client addresses, kept in a table of their own so that they outlast a
// restart and every server on the same database sees them. The administrator's address
// rules are a different thing and are never touched here.
//
// A cheap value over a connection.
class CBanStore {
public:
    explicit CBanStore(CDatabase& db) : m_db(db) {}

    // Creates the table in a database made before bans existed, and the log's name for
    // a ban; does nothing where both are there.
    void ensureTable();

    // The bans still in force at `now`, by address.
    std::vector<AddressBan> active(const QDateTime& now) const;
    // Bans the address until `ends`, replacing any ban it had.
    void put(const QString& address, const QDateTime& ends);
    // Lifts the address's ban; false when it had none.
    bool remove(const QString& address);

private:
    CDatabase& m_db;
};

} // namespace wharfside::data
