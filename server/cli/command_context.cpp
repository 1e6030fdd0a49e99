/*
 * Holds what one command run shares: the program name, the output and error streams, the terminal,
 * and a prompter whose messages are prefixed with the program name. It also holds a database
 * connection opened on demand.
 */
#include "command.h"

#include "connection_opener.h"
#include "database.h"
#include "domain_seeding.h"
#include "settings_store.h"

#include <QFileInfo>

namespace wharfside::cli {

CCommandContext::CCommandContext(QString programName, QTextStream& out, QTextStream& err,
                                 ITerminal& terminal)
    : m_programName(std::move(programName)), m_out(out), m_err(err), m_terminal(terminal),
      m_prompter(terminal, err)
{
    m_prompter.setPrefix(m_programName + QStringLiteral(": "));
}

// With subject 'user alice' the prefix becomes 'prog: user alice: '; an empty subject restores
// 'prog: '.
void CCommandContext::setSubject(const QString& subject)
{
    m_prompter.setPrefix(m_programName + QStringLiteral(": ") +
                         (subject.isEmpty() ? QString() : subject + QStringLiteral(": ")));
}

CCommandContext::~CCommandContext() = default;

void CCommandContext::complain(const QString& text)
{
    m_err << m_programName << ": " << text << '\n';
    m_err.flush();
}

void CCommandContext::note(const QString& text)
{
    m_err << m_programName << ": " << text << '\n';
    m_err.flush();
}

// Opens once per context, and later calls reuse the connection. The default domain is ensured
// before the connection is kept, so a failure there leaves m_db empty and a later call tries
// again.
bool CCommandContext::openDatabase()
{
    if (m_db)
        return true;
    const settings::CSettingsStore store(m_settingsPath);
    try {
        std::unique_ptr<data::CDatabase> db = data::openConnection(store);
        admin::seeding::ensureDefaultDomain(*db);
        m_db = std::move(db);
        return true;
    } catch (const data::CDBException& e) {
        complain(QStringLiteral("Missing or invalid database (data source \"%1\" named by %2): %3")
                     .arg(store.read(settings::key::Database), m_settingsPath, e.message()));
        return false;
    }
}

} // namespace wharfside::cli
