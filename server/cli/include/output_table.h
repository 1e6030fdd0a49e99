#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include <vector>

namespace wharfside::cli {

// A result for standard output: aligned columns under their headings for people, an
// array of objects keyed by column for scripts (--json).
class COutputTable {
public:
    struct Column {
        QString heading;
        QString key; // the JSON member
        bool rightAligned = false;
    };

    explicit COutputTable(std::vector<Column> columns) : m_columns(std::move(columns)) {}

    // One row: texts, numbers, yes/no values, times.
    void add(std::vector<QVariant> cells) { m_rows.push_back(std::move(cells)); }
    bool isEmpty() const { return m_rows.empty(); }

    void print(QTextStream& out, bool json) const;

    // The text a cell shows in a table.
    static QString text(const QVariant& cell);

private:
    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// Name and value pairs of one record, shown as two aligned columns or one JSON object.
class COutputRecord {
public:
    void add(const QString& label, const QString& key, const QVariant& value)
    {
        m_fields.push_back({label, key, value});
    }
    void print(QTextStream& out, bool json) const;

private:
    struct Field {
        QString label, key;
        QVariant value;
    };
    std::vector<Field> m_fields;
};

} // namespace wharfside::cli
