#pragma once

#include "odbc_statement.h"
#include "recordset.h"
#include "sql_value.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <vector>

namespace wharfside::data {

// One bound member's column: its name and how it is fetched. A packed column is read as
// one integer made of several boolean columns, bit i set when the i-th is on.
struct FieldColumn {
    const char* name;
    ColumnBinding binding;
    std::vector<const char*> packed = {};
};

// One boolean member of a packed column.
struct PackedBit {
    const char* column;
    bool& member;
};

// Walks the bound members of a record class in binding order. One class, several
// operations: describe the columns, load a fetched row into the members, store the
// members as values, reset them to empty.
class CFieldExchange {
public:
    enum class Op { Describe, Load, Store, Reset };

    explicit CFieldExchange(Op op, std::vector<SqlValue>* values = nullptr)
        : m_op(op), m_values(values)
    {
    }

    void field(const char* column, qint32& v, ColumnType type = ColumnType::Long);
    void field(const char* column, qint64& v);
    void field(const char* column, quint8& v);
    void field(const char* column, bool& v);
    void field(const char* column, double& v);
    void field(const char* column, QDateTime& v);
    void field(const char* column, QString& v, int maxChars);
    // Several boolean columns as one value: a large listing's rows carry one value for
    // its nine permission bits instead of nine, and the driver's cost goes by values.
    // For reading only: a record with a packed column is never written through.
    void packedBits(const char* name, std::initializer_list<PackedBit> bits);

    using Column = FieldColumn;
    const std::vector<Column>& columns() const { return m_columns; }

private:
    template <typename Load, typename Store, typename Reset>
    void exchange(const char* column, ColumnBinding binding, Load load, Store store, Reset reset);

    Op m_op;
    std::vector<SqlValue>* m_values;
    size_t m_index = 0;
    std::vector<Column> m_columns;
};

} // namespace wharfside::data
