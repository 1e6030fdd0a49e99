/*
 * Keeps address bans in a bans table, keyed by address, each with an end time, through the shared
 * database object. ensureTable must run before the others. It creates the table with the backend's
 * timestamp type and adds the Ban row to the action list that the log report reads. active lists
 * the bans still running, put adds a ban or moves its end, and remove deletes one.
 */
#include "ban_store.h"

#include "activity_log.h"
#include "database.h"
#include "dialect.h"
#include "odbc_statement.h"

namespace wharfside::data {

void CBanStore::ensureTable()
{
    // PostgreSQL gets timestamp(0) without time zone, so stored ends keep whole seconds and no
    // zone; other backends get a plain timestamp.
    const bool postgres = m_db.dialect().backend() == Backend::PostgreSQL;
    m_db.execute(postgres ? QStringLiteral("create table if not exists bans ("
                                           "address varchar(64) primary key, "
                                           "ends timestamp(0) without time zone not null)")
                          : QStringLiteral("create table if not exists bans ("
                                           "address varchar(64) primary key, "
                                           "ends timestamp not null)"));
    // The log report names actions through this table; a database made before bans
    // existed lacks the row.
    m_db.execute(QStringLiteral("insert into \"action list\" (id, name) select ?, 'Ban' "
                                "where not exists (select 1 from \"action list\" where id=?)"),
                 {static_cast<int>(LogBan), static_cast<int>(LogBan)});
}

std::vector<AddressBan> CBanStore::active(const QDateTime& now) const
{
    std::unique_ptr<COdbcStatement> stmt = m_db.takeStatement(m_db.dialect().translate(
        QStringLiteral("select address, ends from bans where ends>? order by address")));
    stmt->execute({now});
    // Statements are reused by their translated text, so columns are bound only when the statement
    // was freshly prepared.
    if (!stmt->hasBoundColumns())
        stmt->bindColumns({{ColumnType::Text, 64}, {ColumnType::DateTime, 0}});
    std::vector<AddressBan> bans;
    std::vector<SqlValue> row;
    // A ban whose end equals now is left out, because the query needs ends strictly after now.
    while (stmt->fetch(row))
        bans.push_back({row[0].toText(), row[1].toDateTime()});
    m_db.returnStatement(std::move(stmt));
    return bans;
}

void CBanStore::put(const QString& address, const QDateTime& ends)
{
    // The upsert replaces the end of a ban already on the address, so banning it again moves the
    // end instead of failing on the primary key. The end is passed twice because each ? is its own
    // parameter.
    m_db.execute(QStringLiteral("insert into bans (address, ends) values (?, ?) "
                                "on conflict (address) do update set ends=?"),
                 {address, ends, ends});
}

bool CBanStore::remove(const QString& address)
{
    // True only when a row was deleted; an address with no ban gives false.
    return m_db.execute(QStringLiteral("delete from bans where address=?"), {address}) > 0;
}

} // namespace wharfside::data
