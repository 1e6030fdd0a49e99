#include "schema_upgrade.h"

#include "database.h"
#include "db_exception.h"
#include "dialect.h"
#include "odbc_statement.h"
#include "sql_value.h"

namespace wharfside::data {

namespace {

// A column added after the first release, with its declaration on each backend.
struct AddedColumn {
    const char* table;  // as the data layer names it; lower case on PostgreSQL
    const char* column; // likewise
    const char* declaration;
};

constexpr AddedColumn kAddedColumns[] = {
    // The transfer speed limits of users and groups.
    {"Users", "Download Rate", "integer default 0"},
    {"Users", "Upload Rate", "integer default 0"},
    {"Groups", "Download Rate", "integer default 0"},
    {"Groups", "Upload Rate", "integer default 0"},
    // A domain's own TLS certificate chain and key files.
    {"Home", "TLS Certificate", "varchar(1024) default ''"},
    {"Home", "TLS Key", "varchar(1024) default ''"},
};

bool hasColumn(CDatabase& db, bool postgres, const QString& table, const QString& column)
{
    // Sent as written: the dialect would take the catalogs' qualified names for the
    // names of saved-query columns.
    std::unique_ptr<COdbcStatement> stmt = db.takeStatement(
        postgres ? QStringLiteral("select count(*) from information_schema.columns "
                                  "where table_schema=current_schema() and table_name=? and "
                                  "column_name=?")
                 : QStringLiteral("select count(*) from pragma_table_info(?) where name=?"));
    stmt->execute({postgres ? table.toLower() : table, postgres ? column.toLower() : column});
    if (!stmt->hasBoundColumns())
        stmt->bindColumns({{ColumnType::BigInt, 0}});
    std::vector<SqlValue> row;
    const bool found = stmt->fetch(row);
    db.returnStatement(std::move(stmt));
    return found && row.front().toInt64() > 0;
}

} // namespace

void upgradeSchema(CDatabase& db)
{
    const bool postgres = db.dialect().backend() == Backend::PostgreSQL;
    for (const AddedColumn& added : kAddedColumns) {
        const QString table = QString::fromLatin1(added.table);
        const QString column = QString::fromLatin1(added.column);
        if (hasColumn(db, postgres, table, column))
            continue;
        // Names cannot be bound; these are the program's own, never a user's text.
        const QString alter = QStringLiteral("alter table [%1] add column [%2] %3")
                                  .arg(table, column, QString::fromLatin1(added.declaration));
        try {
            db.execute(alter);
        } catch (const CDBException&) {
            // Another process may have added it between the look and the change.
            if (!hasColumn(db, postgres, table, column))
                throw;
        }
    }
}

} // namespace wharfside::data
