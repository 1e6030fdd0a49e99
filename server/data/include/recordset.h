#pragma once

#include "database.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace wharfside::data {

class CFieldExchange;
class COdbcStatement;
class SqlValue;
struct FieldColumn;

// A record object: one table or saved query read through a filter and a sort, walked
// row by row, and changed one row at a time (add new, edit, delete). Lives for one
// operation on one thread, except the long-lived lookup objects, which their owners
// guard with locks.
//
// Filters and sorts are the program's own SQL text; any value from outside goes into
// a '?' marker of the filter and is bound as a parameter. Only the data layer reads and
// writes through them (its stores hand the rows out): the statements, values and
// column exchange behind them are its own (field_exchange.h).
class CRecordset {
public:
    explicit CRecordset(CDatabase& db);
    virtual ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    void setFilter(const QString& filter);
    void setFilter(const QString& filter, std::vector<SqlValue> params);
    void setSort(const QString& sort) { m_sort = sort; }
    const QString& filter() const { return m_filter; }

    // Runs the query; the first row, if any, becomes current.
    void open();
    void requery() { open(); }
    void close();
    bool isOpen() const { return m_open; }

    // Runs the query and hands each row to `visit` in turn, loaded into the members,
    // without keeping the result: for long read-only walks such as a listing. The
    // object is closed afterwards; `visit` must not change rows.
    void forEachRow(const std::function<void()>& visit);
    // The same for walks too long to be held in memory at once (the activity log): the
    // drivers read a whole result before its first row, so the database holds the
    // result and the rows come from it `batchRows` at a time.
    void forEachRowInBatches(const std::function<void()>& visit, int batchRows = 5000);

    bool isEOF() const { return m_eof; }
    bool isBOF() const { return m_bof; }
    void moveNext();
    void moveFirst();
    // Number of rows the last open returned.
    qsizetype resultSize() const;

    // Row changes. addNew() resets the members to a new record's initial values;
    // update() writes the new or edited row. After inserting into a table whose key the
    // database assigns, the key member holds the new row's key.
    void addNew();
    void edit();
    void update();
    void cancelUpdate() { m_mode = Mode::None; }
    // Deletes the current row from the table.
    void deleteRow();

    // The source's name as the program writes it, e.g. "[Files]".
    virtual QString defaultSQL() const = 0;
    virtual QString defaultConnect() const { return QStringLiteral("ODBC;DSN=Wharfside"); }

protected:
    virtual void doFieldExchange(CFieldExchange& fx) = 0;
    // Initial values that differ from empty text, zero and off.
    virtual void applyInitialValues() {}
    // How the key column "ID" gets its value on insert.
    enum class KeyKind { Assigned, Given, None };
    virtual KeyKind keyKind() const { return KeyKind::Assigned; }
    virtual bool isUpdatable() const { return true; }

    // Derived constructors call this once their members exist.
    void initialise();

    CDatabase& m_db;

private:
    enum class Mode { None, AddNew, Edit };

    const std::vector<FieldColumn>& columns();
    QString sourceName() const;
    // Prepares the query for the current filter and sort, reusing the statement when
    // the text has not changed, and runs it with the filter's values.
    COdbcStatement& executeQuery();
    QString selectText();
    void bindColumns(COdbcStatement& stmt);
    QString columnList(bool withKey) const;
    int keyIndex();
    bool hasPackedColumn();
    std::vector<SqlValue> storeMembers();
    void loadMembers(std::vector<SqlValue>& values);
    void loadCurrent();
    void insertRow();
    void updateRow();

    QString m_filter;
    std::vector<SqlValue> m_filterParams;
    QString m_sort;

    std::vector<FieldColumn> m_columns;
    std::unique_ptr<COdbcStatement> m_stmt;

    std::vector<std::vector<SqlValue>> m_rows;
    std::vector<bool> m_deleted;
    qsizetype m_pos = 0;
    bool m_open = false;
    bool m_eof = true;
    bool m_bof = true;

    Mode m_mode = Mode::None;
    std::vector<SqlValue> m_editSnapshot;
};

} // namespace wharfside::data
