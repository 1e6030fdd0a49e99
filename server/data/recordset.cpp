/*
 * Implements a buffered recordset over a prepared statement. Each subclass's doFieldExchange is
 * replayed through a CFieldExchange in one of four modes: to describe its columns, reset its
 * members, copy a fetched row into them, or copy them out as values. open reads the whole result
 * into m_rows and moves over it, while forEachRow and forEachRowInBatches stream rows into the
 * members one at a time without keeping them. addNew or edit must come before update, which builds
 * an INSERT, or an UPDATE of only the changed columns. deleteRow deletes by key and marks the
 * buffered row so that moves skip it.
 */
#include "recordset.h"

#include "dialect.h"
#include "field_exchange.h"

#include "db_exception.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wharfside::data {

// ---- CFieldExchange --------------------------------------------------------

template <typename Load, typename Store, typename Reset>
void CFieldExchange::exchange(const char* column, ColumnBinding binding, Load load, Store store,
                              Reset reset)
{
    // Every mode advances m_index by one, so the nth field call always uses slot n. Load therefore
    // needs m_values to hold at least as many values as there are fields, in Describe order, and
    // Store appends in that same order.
    switch (m_op) {
    case Op::Describe:
        m_columns.push_back({column, binding});
        break;
    case Op::Load:
        load((*m_values)[m_index]);
        break;
    case Op::Store:
        m_values->push_back(store());
        break;
    case Op::Reset:
        reset();
        break;
    }
    ++m_index;
}

void CFieldExchange::field(const char* column, qint32& v, ColumnType type)
{
    exchange(
        column, {type, 0}, [&](const SqlValue& s) { v = s.toInt(); },
        [&] { return SqlValue(static_cast<int>(v)); }, [&] { v = 0; });
}

void CFieldExchange::field(const char* column, qint64& v)
{
    exchange(
        column, {ColumnType::BigInt, 0}, [&](const SqlValue& s) { v = s.toInt64(); },
        [&] { return SqlValue(v); }, [&] { v = 0; });
}

void CFieldExchange::field(const char* column, quint8& v)
{
    // Out-of-range values are clamped rather than wrapped: 300 loads as 255 and -5 as 0.
    exchange(
        column, {ColumnType::Byte, 0},
        [&](const SqlValue& s) { v = static_cast<quint8>(std::clamp(s.toInt(), 0, 255)); },
        [&] { return SqlValue(static_cast<int>(v)); }, [&] { v = 0; });
}

void CFieldExchange::field(const char* column, bool& v)
{
    exchange(
        column, {ColumnType::Bool, 0}, [&](const SqlValue& s) { v = s.toBool(); },
        [&] { return SqlValue(v); }, [&] { v = false; });
}

void CFieldExchange::field(const char* column, double& v)
{
    exchange(
        column, {ColumnType::Double, 0}, [&](const SqlValue& s) { v = s.toDouble(); },
        [&] { return SqlValue(v); }, [&] { v = 0; });
}

void CFieldExchange::field(const char* column, QDateTime& v)
{
    exchange(
        column, {ColumnType::DateTime, 0}, [&](const SqlValue& s) { v = s.toDateTime(); },
        [&] { return SqlValue(v); }, [&] { v = QDateTime(); });
}

// maxChars only goes into the column binding. Load does not cut a longer value.
void CFieldExchange::field(const char* column, QString& v, int maxChars)
{
    exchange(
        column, {ColumnType::Text, maxChars}, [&](const SqlValue& s) { v = s.toText(); },
        [&] { return SqlValue(v); }, [&] { v.clear(); });
}

// All the bits share one value slot. Describe records the real column names so columnList can
// build the sum, Load gives bit i to the ith member, and Store packs the members back. With only
// the first, second and seventh members true, Store yields 1+2+64 = 67, and loading 67 sets just
// those three.
void CFieldExchange::packedBits(const char* name, std::initializer_list<PackedBit> bits)
{
    switch (m_op) {
    case Op::Describe: {
        std::vector<const char*> columns;
        for (const PackedBit& b : bits)
            columns.push_back(b.column);
        m_columns.push_back({name, {ColumnType::Long, 0}, std::move(columns)});
        break;
    }
    case Op::Load: {
        const std::int32_t packed = (*m_values)[m_index].toInt();
        int bit = 0;
        for (const PackedBit& b : bits)
            b.member = (packed >> bit++) & 1;
        break;
    }
    case Op::Store: {
        std::int32_t packed = 0;
        int bit = 0;
        for (const PackedBit& b : bits)
            packed |= (b.member ? 1 : 0) << bit++;
        m_values->push_back(SqlValue(static_cast<int>(packed)));
        break;
    }
    case Op::Reset:
        for (const PackedBit& b : bits)
            b.member = false;
        break;
    }
    ++m_index;
}

// ---- CRecordset --------------------------------------------------------------

CRecordset::CRecordset(CDatabase& db) : m_db(db) {}

CRecordset::~CRecordset()
{
    // Hands the statement back to the database, including a kept prepared one. m_stmt is empty
    // after a failed query reset it.
    m_db.returnStatement(std::move(m_stmt));
}

// Reset runs first so every member has its zero value, then the subclass sets what a new row
// should differ in. Swapping the two steps would wipe those values.
void CRecordset::initialise()
{
    CFieldExchange fx(CFieldExchange::Op::Reset);
    doFieldExchange(fx);
    applyInitialValues();
}

void CRecordset::setFilter(const QString& filter)
{
    // Clears the parameters as well, so a filter without markers never binds values left over from
    // an earlier one.
    setFilter(filter, {});
}

void CRecordset::setFilter(const QString& filter, std::vector<SqlValue> params)
{
    m_filter = filter;
    m_filterParams = std::move(params);
}

qsizetype CRecordset::resultSize() const
{
    return static_cast<qsizetype>(m_rows.size());
}

// Built once per object and then cached. columnList and updateRow read m_columns directly, so
// columns() must have run before them, as selectText and storeMembers ensure.
const std::vector<FieldColumn>& CRecordset::columns()
{
    if (m_columns.empty()) {
        CFieldExchange fx(CFieldExchange::Op::Describe);
        doFieldExchange(fx);
        m_columns = fx.columns();
    }
    return m_columns;
}

// A bracketed default source such as [Files] is stripped to Files before the dialect quotes it.
QString CRecordset::sourceName() const
{
    QString name = defaultSQL();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    return m_db.dialect().quoteIdentifier(name);
}

// Without the key, the column named exactly ID is left out, which insertRow needs when the
// database assigns the key. A packed column becomes a sum: for the nine permission bits the terms
// add 1, 2, 4 and so on up to 256, so a row where only User Read and Other Read are true reads as
// 65.
QString CRecordset::columnList(bool withKey) const
{
    QStringList names;
    for (const auto& c : m_columns) {
        if (!withKey && std::strcmp(c.name, "ID") == 0)
            continue;
        if (c.packed.empty()) {
            names << m_db.dialect().quoteIdentifier(QString::fromLatin1(c.name));
            continue;
        }
        // A NULL bit reads as off, as a NULL boolean column does.
        QStringList terms;
        int bit = 0;
        for (const char* column : c.packed)
            terms << QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END")
                         .arg(m_db.dialect().quoteIdentifier(QString::fromLatin1(column)))
                         .arg(1 << bit++);
        names << u'(' + terms.join(u'+') + u')';
    }
    return names.join(u',');
}

// A packed column is an expression in the select list, not a column that can be written. For that
// reason addNew and edit refuse any record that has one.
bool CRecordset::hasPackedColumn()
{
    const auto& cols = columns();
    return std::any_of(cols.begin(), cols.end(),
                       [](const FieldColumn& c) { return !c.packed.empty(); });
}

// The match on ID is exact and case-sensitive. A column named Users.ID does not count, so such a
// record gives -1.
int CRecordset::keyIndex()
{
    const auto& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (std::strcmp(cols[i].name, "ID") == 0)
            return static_cast<int>(i);
    return -1;
}

// Values come out in field order, one per column, with all packed bits as a single value.
std::vector<SqlValue> CRecordset::storeMembers()
{
    std::vector<SqlValue> values;
    values.reserve(columns().size());
    CFieldExchange fx(CFieldExchange::Op::Store, &values);
    doFieldExchange(fx);
    return values;
}

void CRecordset::loadMembers(std::vector<SqlValue>& values)
{
    CFieldExchange fx(CFieldExchange::Op::Load, &values);
    doFieldExchange(fx);
}

// A kept statement was bound on first use, so binding it again is skipped.
void CRecordset::bindColumns(COdbcStatement& stmt)
{
    if (stmt.hasBoundColumns())
        return;
    std::vector<ColumnBinding> bindings;
    for (const auto& c : columns())
        bindings.push_back(c.binding);
    stmt.bindColumns(bindings);
}

QString CRecordset::selectText()
{
    // Fills m_columns before columnList reads it.
    columns();
    QString sql =
        QStringLiteral("SELECT ") + columnList(true) + QStringLiteral(" FROM ") + sourceName();
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_db.dialect().translate(m_filter);
    if (!m_sort.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_db.dialect().translate(m_sort);
    return sql;
}

COdbcStatement& CRecordset::executeQuery()
{
    const QString sql = selectText();

    // A long-lived object requeries with the same text: keep its prepared statement.
    // A statement of a connection that has since been lost is never used again.
    if (!m_stmt || sql != m_stmt->sql() || !m_db.isCurrent(*m_stmt)) {
        m_db.returnStatement(std::move(m_stmt));
        m_stmt = m_db.takeStatement(sql);
        // The same text always selects the same columns, so a kept statement comes
        // with its columns bound.
        bindColumns(*m_stmt);
    }
    // Parameters are bound on every run, so a kept statement still sees the current filter values.
    m_stmt->execute(m_filterParams);
    return *m_stmt;
}

void CRecordset::open()
{
    m_rows.clear();
    m_deleted.clear();
    // Any pending add or edit is dropped: update throws after open until addNew or edit is called
    // again.
    m_mode = Mode::None;
    // The whole result is read at once, so no cursor stays open on the shared
    // connection while the caller walks the rows and changes them.
    try {
        COdbcStatement& stmt = executeQuery();
        std::vector<SqlValue> row;
        while (stmt.fetch(row))
            m_rows.push_back(std::move(row));
        stmt.closeCursor();
    } catch (...) {
        // A failed read drops the statement instead of returning it for reuse.
        m_stmt.reset();
        m_open = false;
        throw;
    }
    // Every fetched row starts out undeleted. An empty result leaves both BOF and EOF true and
    // does not load the members.
    m_deleted.assign(m_rows.size(), false);
    m_open = true;
    m_pos = 0;
    m_bof = m_eof = m_rows.empty();
    if (!m_eof)
        loadCurrent();
}

// Rows are not kept. Each one is loaded into the members and visit reads it there, so afterwards
// the recordset is closed and the members hold the last row. An exception from visit also drops
// the statement.
void CRecordset::forEachRow(const std::function<void()>& visit)
{
    close();
    try {
        COdbcStatement& stmt = executeQuery();
        std::vector<SqlValue> row;
        while (stmt.fetch(row)) {
            loadMembers(row);
            visit();
        }
        stmt.closeCursor();
    } catch (...) {
        m_stmt.reset();
        throw;
    }
}

// The dialect supplies the statements that declare, fetch from and close a named held cursor, with
// the fetch built for batchRows rows. Only one batch sits in the statement at a time.
void CRecordset::forEachRowInBatches(const std::function<void()>& visit, int batchRows)
{
    // Each walk has a cursor name of its own: walks may run at once on one connection.
    static std::atomic<quint64> walks = 0;
    const CDialect::HeldCursor cursor = m_db.dialect().heldCursor(
        QStringLiteral("wharfside_walk_%1").arg(++walks), selectText(), batchRows);
    close();
    // The statements name this walk's cursor, so none is kept for another use.
    const auto run = [this](const QString& sql, const std::vector<SqlValue>& params) {
        m_db.takeStatement(sql)->execute(params);
    };
    // The filter parameters go to the declare, since the cursor carries the query. The fetch and
    // close statements take none of them.
    run(cursor.declare, m_filterParams);
    // The cursor is closed however the walk ends; on a connection that has been lost
    // it is gone with its session anyway.
    struct CloseCursor {
        std::function<void()> close;
        ~CloseCursor()
        {
            try {
                close();
            } catch (const CDBException&) {
            }
        }
    } closing{[&] { run(cursor.close, {}); }};

    const std::unique_ptr<COdbcStatement> batch = m_db.takeStatement(cursor.fetch);
    bindColumns(*batch);
    std::vector<SqlValue> row;
    qint64 done = 0;
    for (bool more = true; more;) {
        // When the dialect's fetch takes a range, it gets done and done+batchRows: with 500, the
        // first batch passes 0 and 500, the next 500 and 1000. The loop stops only after a batch
        // returns no row, so the last batch is followed by one empty fetch.
        batch->execute(cursor.fetchTakesRange
                           ? std::vector<SqlValue>{SqlValue(done), SqlValue(done + batchRows)}
                           : std::vector<SqlValue>{});
        more = false;
        while (batch->fetch(row)) {
            more = true;
            loadMembers(row);
            visit();
        }
        batch->closeCursor();
        done += batchRows;
    }
}

// The prepared statement is kept, so a later open with the same text can reuse it.
void CRecordset::close()
{
    m_rows.clear();
    m_deleted.clear();
    m_open = false;
    m_eof = m_bof = true;
    m_mode = Mode::None;
}

void CRecordset::loadCurrent()
{
    loadMembers(m_rows[static_cast<size_t>(m_pos)]);
}

// Skips rows marked deleted. On running off the end only EOF is set, and the members keep the last
// row loaded.
void CRecordset::moveNext()
{
    if (m_eof)
        throw CDBException(QStringLiteral("Attempt to move past the end of the result."));
    m_bof = false;
    do {
        ++m_pos;
    } while (m_pos < resultSize() && m_deleted[static_cast<size_t>(m_pos)]);
    if (m_pos >= resultSize()) {
        m_eof = true;
        return;
    }
    loadCurrent();
}

// BOF and EOF both become true when there are no rows or every row is deleted.
void CRecordset::moveFirst()
{
    m_pos = 0;
    while (m_pos < resultSize() && m_deleted[static_cast<size_t>(m_pos)])
        ++m_pos;
    m_bof = m_eof = m_pos >= resultSize();
    if (!m_eof)
        loadCurrent();
}

// Nothing is written yet. The members are reset and given their initial values, and update inserts
// them.
void CRecordset::addNew()
{
    if (!isUpdatable() || hasPackedColumn())
        throw CDBException(QStringLiteral("%1 cannot be changed.").arg(defaultSQL()));
    initialise();
    m_mode = Mode::AddNew;
}

void CRecordset::edit()
{
    if (!isUpdatable() || hasPackedColumn() || keyIndex() < 0)
        throw CDBException(QStringLiteral("%1 cannot be changed.").arg(defaultSQL()));
    if (!m_open || m_eof)
        throw CDBException(QStringLiteral("No current row to edit."));
    // The snapshot holds the row as it was when edit began, in column order. updateRow compares
    // against it and takes the key from it.
    m_editSnapshot = storeMembers();
    m_mode = Mode::Edit;
}

// The mode goes back to None only when the write succeeds. A thrown write leaves it set, so update
// can be called again.
void CRecordset::update()
{
    switch (m_mode) {
    case Mode::AddNew:
        insertRow();
        break;
    case Mode::Edit:
        updateRow();
        break;
    case Mode::None:
        throw CDBException(QStringLiteral("Update without add new or edit."));
    }
    m_mode = Mode::None;
}

// With a database-assigned key, the ID slot is skipped both in the loop and by columnList(false),
// so the names and the ? markers stay aligned; the new key is then read back and loaded into the
// members. Without an ID column, or with a caller-set key, every column is inserted. The new row
// is not added to m_rows.
void CRecordset::insertRow()
{
    std::vector<SqlValue> values = storeMembers();
    const int key = keyIndex();
    const bool assigned = key >= 0 && keyKind() == KeyKind::Assigned;
    std::vector<SqlValue> params;
    QStringList markers;
    for (size_t i = 0; i < values.size(); ++i) {
        if (assigned && static_cast<int>(i) == key)
            continue;
        params.push_back(values[i]);
        markers << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO ") + sourceName() + u'(' +
                        columnList(!assigned) + QStringLiteral(") VALUES (") + markers.join(u',') +
                        u')';
    if (!assigned) {
        m_db.execute(sql, params);
        return;
    }
    values[static_cast<size_t>(key)] = m_db.insertReturningKey(sql, params, QStringLiteral("ID"));
    loadMembers(values);
}

void CRecordset::updateRow()
{
    std::vector<SqlValue> values = storeMembers();
    const size_t key = static_cast<size_t>(keyIndex());
    QStringList sets;
    std::vector<SqlValue> params;
    // Only the columns the caller changed are written, so concurrent edits of other
    // columns of the same row by other sessions are not overwritten.
    for (size_t i = 0; i < values.size(); ++i) {
        // The key is never in the SET list, so a changed m_ID is not written. The WHERE clause
        // uses the key from the snapshot.
        if (i == key || values[i] == m_editSnapshot[i])
            continue;
        sets << m_db.dialect().quoteIdentifier(QString::fromLatin1(m_columns[i].name)) +
                    QStringLiteral("=?");
        params.push_back(values[i]);
    }
    // When no column changed, no statement is sent.
    if (!sets.isEmpty()) {
        params.push_back(m_editSnapshot[key]);
        m_db.execute(QStringLiteral("UPDATE ") + sourceName() + QStringLiteral(" SET ") +
                         sets.join(u',') + QStringLiteral(" WHERE ") +
                         m_db.dialect().quoteIdentifier(QStringLiteral("ID")) +
                         QStringLiteral("=?"),
                     params);
    }
    // The buffered row is replaced, so moving away and back shows the edited values.
    if (m_open && !m_eof)
        m_rows[static_cast<size_t>(m_pos)] = values;
}

void CRecordset::deleteRow()
{
    const int key = keyIndex();
    if (!isUpdatable() || key < 0)
        throw CDBException(QStringLiteral("%1 cannot be changed.").arg(defaultSQL()));
    if (!m_open || m_eof || m_deleted[static_cast<size_t>(m_pos)])
        throw CDBException(QStringLiteral("No current row to delete."));
    // The key comes from the fetched row, not from the members. Changing m_ID after loading does
    // not change which row is deleted.
    const SqlValue id = m_rows[static_cast<size_t>(m_pos)][static_cast<size_t>(key)];
    m_db.execute(QStringLiteral("DELETE FROM ") + sourceName() + QStringLiteral(" WHERE ") +
                     m_db.dialect().quoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=?"),
                 {id});
    // The row stays in m_rows and the members keep its values. moveNext and moveFirst skip it, and
    // deleting it again throws.
    m_deleted[static_cast<size_t>(m_pos)] = true;
}

} // namespace wharfside::data
