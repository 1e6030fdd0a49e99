/*
 * Opens and closes one ODBC environment and connection, learns which backend it reached, and turns
 * a failed driver call into a CDBException that joins every diagnostic record. While building that
 * exception it decides whether the connection is gone, from the states and native codes that
 * meansConnectionLost knows or from the driver's dead-connection attribute. It then sets the lost
 * flag that callers read through isLost. A failing constructor releases what it already allocated
 * before it throws.
 */
#include "odbc_connection.h"

#include <sqlext.h>

#include <QStringList>

namespace wharfside::data {
namespace {

bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// SQLite result codes, which the SQLite driver passes on as the native error.
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteCannotOpen = 14;
constexpr int kSqliteNotADatabase = 26;

} // namespace

bool meansConnectionLost(Backend backend, const QString& sqlState, int nativeError)
{
    // Class 08 counts for every backend, so it is checked before the switch.
    if (sqlState.startsWith(QLatin1String("08")))
        return true;
    switch (backend) {
    case Backend::PostgreSQL:
        // admin_shutdown, crash_shutdown, cannot_connect_now
        return sqlState == QLatin1String("57P01") || sqlState == QLatin1String("57P02") ||
               sqlState == QLatin1String("57P03");
    case Backend::SQLite:
        return nativeError == kSqliteIoError || nativeError == kSqliteCorrupt ||
               nativeError == kSqliteCannotOpen || nativeError == kSqliteNotADatabase;
    }
    return false;
}

COdbcConnection::COdbcConnection(const QString& connectString, quint64 generation)
    : m_generation(generation)
{
    if (!succeeded(SQLAllocEnv(&m_env))) {
        m_env = SQL_NULL_HENV;
        throw CDBException(QStringLiteral("The ODBC driver manager could not be initialised."));
    }
    if (!succeeded(SQLAllocConnect(m_env, &m_dbc))) {
        m_dbc = SQL_NULL_HDBC;
        // The exception is built before release(), which frees the environment and connection
        // handles that error() reads diagnostics from.
        CDBException e = error(SQL_NULL_HSTMT, "SQLAllocConnect");
        release();
        throw e;
    }
    QByteArray text = connectString.toUtf8();
    SQLCHAR outText[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          SQLSMALLINT(text.size()), outText, sizeof outText,
                                          &outLength, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) {
        // m_connected is still false here, so a failed connect never marks the connection lost,
        // whatever its state.
        CDBException e = error(SQL_NULL_HSTMT, "SQLDriverConnect");
        release();
        throw e;
    }
    // Set only once a connect has succeeded: release() disconnects only then, and error() marks a
    // connection lost only then.
    m_connected = true;
    SQLCHAR dbms[128] = {0};
    SQLSMALLINT dbmsLength = 0;
    // Its return is not checked; if the call fails, the zero-filled buffer is what goes to
    // fromDbmsName.
    SQLGetInfo(m_dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
    m_backend = CDialect::fromDbmsName(QString::fromUtf8(reinterpret_cast<const char*>(dbms)));
}

COdbcConnection::~COdbcConnection()
{
    release();
}

void COdbcConnection::release() noexcept
{
    if (m_dbc != SQL_NULL_HDBC) {
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeConnect(m_dbc);
        m_dbc = SQL_NULL_HDBC;
    }
    m_connected = false;
    if (m_env != SQL_NULL_HENV) {
        SQLFreeEnv(m_env);
        m_env = SQL_NULL_HENV;
    }
}

bool COdbcConnection::driverSaysDead() const
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectOption(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead);
    // A driver that does not support the attribute fails the call, and that counts as alive.
    return succeeded(rc) && dead == SQL_CD_TRUE;
}

CDBException COdbcConnection::error(SQLHSTMT stmt, const char* what)
{
    QStringList messages;
    QString firstState;
    bool lost = false;
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[1024];
    SQLSMALLINT length = 0;
    // Drivers queue several records; a bounded loop guards against one that never says no.
    for (int i = 0; i < 16; ++i) {
        // Each call hands out the next queued record and stops succeeding after the last; at most
        // sixteen records are read.
        const SQLRETURN rc =
            SQLError(m_env, m_dbc, stmt, state, &native, text, sizeof text, &length);
        if (!succeeded(rc))
            break;
        const QString recordState = QString::fromLatin1(reinterpret_cast<const char*>(state), 5);
        // The exception carries the first record's state, even when a later record is the one that
        // marks the connection lost.
        if (firstState.isEmpty())
            firstState = recordState;
        lost = lost || meansConnectionLost(m_backend, recordState, static_cast<int>(native));
        messages << QString::fromUtf8(reinterpret_cast<const char*>(text));
    }
    // A failure with no diagnostic records still names its call, for example "SQLDriverConnect
    // failed".
    if (messages.isEmpty())
        messages << QStringLiteral("%1 failed").arg(QLatin1String(what));
    // Either a record's state or native code, or the driver's own dead-connection attribute, can
    // set the flag.
    if (m_connected && (lost || driverSaysDead()))
        m_lost = true;
    return CDBException(messages.join(u'\n'), firstState);
}

} // namespace wharfside::data
