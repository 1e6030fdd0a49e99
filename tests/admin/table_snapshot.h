#pragma once

#include "database.h"
#include "dialect.h"
#include "odbc_statement.h"

#include <QString>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace wharfside::testing {

// Every row of the tables an administration change may write, as text, sorted within
// each table: two snapshots are equal when the tables hold the same rows.
using TableSnapshot = std::map<std::string, std::vector<std::string>>;

inline TableSnapshot snapshotTables(data::CDatabase& db)
{
    static const char* const tables[] = {"Home",  "Groups",    "Users",        "Files",
                                         "Block", "Site List", "TempDirUsage", "Log"};
    TableSnapshot snapshot;
    for (const char* table : tables) {
        auto stmt = db.takeStatement(
            db.dialect().translate(QStringLiteral("select * from [%1]").arg(QLatin1String(table))));
        stmt->execute({});
        stmt->bindColumns(std::vector<data::ColumnBinding>(
            static_cast<size_t>(stmt->resultColumns()), {data::ColumnType::Text, 2048}));
        std::vector<std::string>& rows = snapshot[table];
        std::vector<data::SqlValue> row;
        while (stmt->fetch(row)) {
            std::string line;
            for (const data::SqlValue& v : row)
                line += (v.isNull() ? QStringLiteral("<null>") : v.toText()).toStdString() + '|';
            rows.push_back(std::move(line));
        }
        std::sort(rows.begin(), rows.end());
    }
    return snapshot;
}

} // namespace wharfside::testing
