/*
 * Builds a throwaway database with the project's schema for tests, on SQLite or PostgreSQL. The
 * constructor picks a random suffix for the ODBC data source name (and, for PostgreSQL, the
 * database name), points ODBCINI at a private odbc.ini, creates the PostgreSQL database through
 * psql and then runs scripts/initdb from the source tree to load the schema and register the data
 * source. connect opens a new CDatabase through that data source, and the destructor drops the
 * PostgreSQL database. External tools run through runProgram, which merges their output streams
 * and gives -1 for a timeout or a crash.
 */
#include "test_database.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

#ifndef WHARFSIDE_SOURCE_DIR
#error "WHARFSIDE_SOURCE_DIR must name the source tree"
#endif

namespace wharfside::testing {
namespace {

QString pgConninfo()
{
    const QString fromEnv = qEnvironmentVariable("WHARFSIDE_TEST_PG");
    // An empty or unset WHARFSIDE_TEST_PG falls back to the built-in local conninfo.
    return fromEnv.isEmpty() ? QStringLiteral("host=127.0.0.1 port=5432 user=wharfside_test "
                                              "password=wharfside_test dbname=postgres")
                             : fromEnv;
}

QString conninfoValue(const QString& conninfo, const QString& key)
{
    // Gives the value of the first space-separated key=value part whose key matches exactly, or an
    // empty string when none does.
    for (const QString& part : conninfo.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0 && part.left(eq) == key)
            return part.mid(eq + 1);
    }
    return {};
}

QString withDatabase(QString conninfo, const QString& db)
{
    QStringList parts;
    for (const QString& part : conninfo.split(u' ', Qt::SkipEmptyParts))
        if (!part.startsWith(QLatin1String("dbname=")))
            parts << part;
    parts << QStringLiteral("dbname=") + db;
    return parts.join(u' ');
}

void psql(const QString& conninfo, const QString& sql)
{
    QString out;
    // -X skips the user's psqlrc and ON_ERROR_STOP=1 makes a failing statement give a nonzero
    // exit, so rc reflects the SQL itself.
    const int rc =
        runProgram(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), conninfo, QStringLiteral("-c"), sql},
                   &out);
    // The merged output goes into the exception, so a failed test shows psql's own error.
    if (rc != 0)
        throw std::runtime_error(
            ("PostgreSQL is not usable for the tests (" + sql + "): " + out).toStdString());
}

// Debian registers psqlODBC with CommLog=1, and the driver then leaves a
// /tmp/psqlodbc_*.log behind for every process that connected: a data source's own
// CommLog=0 does not reach the line it writes when the connection closes. The tests
// therefore read a copy of the system's driver list with the driver's logs off, set up
// once for the whole process (the driver reads it when it is first loaded).
void useQuietDriverList()
{
    // A function-local static is built once per process, and the QTemporaryDir lives until exit,
    // keeping the copied list on disk for the driver.
    static const QTemporaryDir quietDir = [] {
        QTemporaryDir dir;
        QString info;
        // odbcinst -j lists the configuration files; its DRIVERS line names the driver list, and
        // /etc/odbcinst.ini is used when no such line is found.
        runProgram(QStringLiteral("odbcinst"), {QStringLiteral("-j")}, &info);
        const QRegularExpressionMatch drivers =
            QRegularExpression(QStringLiteral("^DRIVERS\\.*: (.+)$"),
                               QRegularExpression::MultilineOption)
                .match(info);
        QFile system(drivers.hasMatch() ? drivers.captured(1).trimmed()
                                        : QStringLiteral("/etc/odbcinst.ini"));
        if (!dir.isValid() || !system.open(QIODevice::ReadOnly))
            return dir; // the system's list stays in use: only log files are at stake
        QString text = QString::fromUtf8(system.readAll());
        // Sets every CommLog and Debug line to 0 while keeping its key: "CommLog=1" becomes
        // "CommLog= 0".
        text.replace(QRegularExpression(QStringLiteral("^(\\s*(CommLog|Debug)\\s*=).*$"),
                                        QRegularExpression::MultilineOption |
                                            QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("\\1 0"));
        QFile quiet(dir.filePath(QStringLiteral("odbcinst.ini")));
        // ODBCSYSINI is set only when the whole copy was written, so a partial file is never used.
        if (quiet.open(QIODevice::WriteOnly) && quiet.write(text.toUtf8()) == text.toUtf8().size())
            qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
        return dir;
    }();
    (void)quietDir;
}

} // namespace

std::string backendName(TestBackend b)
{
    // Any backend other than SQLite is named PostgreSQL.
    return b == TestBackend::SQLite ? "SQLite" : "PostgreSQL";
}

int runProgram(const QString& program, const QStringList& args, QString* output,
               const QStringList& extraEnv)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv) {
        // Each extra entry is split at its first '=' and overrides the variable of the same name
        // in the inherited environment.
        const qsizetype eq = kv.indexOf(u'=');
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to two minutes; a program still running then is killed and gives -1, with no output
    // stored.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TestDatabase::TestDatabase(TestBackend backend) : m_backend(backend)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    // A random 64-bit number in base 36 keeps the names of databases made side by side apart.
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    m_dsn = QStringLiteral("WharfsideTest_") + suffix;
    // Runs before any connection is made, as the driver reads its list only on first load.
    useQuietDriverList();
    // Lets this process's later connects find the data source; initdb receives the same path
    // through its environment at 701.
    qputenv("ODBCINI", odbcIni().toLocal8Bit());
    const QString initdb = QStringLiteral(WHARFSIDE_SOURCE_DIR "/scripts/initdb");
    QStringList args;
    if (backend == TestBackend::SQLite) {
        m_login = QStringLiteral("Admin");
        args << QStringLiteral("--sqlite") << m_dir.path() + QStringLiteral("/wharfside.db");
    } else {
        m_pgAdminConninfo = pgConninfo();
        m_pgDatabase = QStringLiteral("wst_") + suffix;
        // The database has to exist before initdb, which is given a conninfo naming it.
        psql(m_pgAdminConninfo, QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
        // PostgreSQL uses the admin role's login and password; SQLite uses Admin with an empty
        // password.
        m_login = conninfoValue(m_pgAdminConninfo, QStringLiteral("user"));
        m_password = conninfoValue(m_pgAdminConninfo, QStringLiteral("password"));
        args << QStringLiteral("--postgresql") << withDatabase(m_pgAdminConninfo, m_pgDatabase);
    }
    args << QStringLiteral("--dsn") << m_dsn;
    QString out;
    // A nonzero exit, a timeout or a crash of initdb ends construction with its output in the
    // error.
    if (runProgram(initdb, args, &out, {QStringLiteral("ODBCINI=") + odbcIni()}) != 0)
        throw std::runtime_error(("initdb failed: " + out).toStdString());
}

TestDatabase::~TestDatabase()
{
    // Only the PostgreSQL path sets m_pgDatabase; the SQLite file goes with the temporary folder.
    if (!m_pgDatabase.isEmpty()) {
        try {
            psql(m_pgAdminConninfo,
                 QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (...) {
        }
    }
}

void TestDatabase::allowConnections(bool allow) const
{
    // Throws like psql does when the statement fails.
    psql(m_pgAdminConninfo,
         QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
             .arg(m_pgDatabase, allow ? QStringLiteral("true") : QStringLiteral("false")));
}

std::unique_ptr<data::CDatabase> TestDatabase::connect() const
{
    auto db = std::make_unique<data::CDatabase>();
    // Each call opens a separate connection through the registered data source.
    db->open(m_dsn, m_login, m_password);
    return db;
}

} // namespace wharfside::testing
