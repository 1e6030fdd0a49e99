#include "extension_commands.h"

#include "clock.h"
#include "control_socket.h"
#include "machine_listing.h"
#include "records.h"
#include "virtual_file_system.h"

#include <QRegularExpression>

#include <algorithm>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// Only what works today: REST is honoured by downloads, names travel as the bytes the
// client sent (so UTF-8 names round-trip), and paths are "/"-separated from the root.
const QString kTlsFeatureLines = QStringLiteral(" AUTH TLS\r\n"
                                                " PBSZ\r\n"
                                                " PROT\r\n");
const QString kFeatureLines = QStringLiteral(" EPRT\r\n"
                                             " EPSV\r\n"
                                             " SIZE\r\n"
                                             " MDTM\r\n"
                                             " REST STREAM\r\n"
                                             " UTF8\r\n"
                                             " TVFS\r\n");

bool equalsIgnoringAsciiCase(const QString& text, QLatin1String word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Some clients set a file's time with "MDTM YYYYMMDDHHMMSS[.sss] path"; this server keeps
// times read only.
bool asksToSetTime(const QString& argument)
{
    static const QRegularExpression timeThenPath(QStringLiteral("^[0-9]{14}(\\.[0-9]{1,3})? +\\S"));
    return timeThenPath.match(argument).hasMatch();
}

} // namespace

void CExtensionCommands::feat()
{
    m_featuresRequested = true;
    const bool tlsOffered = m_session.security().policy() != CSecurityCommands::Policy::Off;
    m_session.replyWithBody(211, QStringLiteral("Extensions supported:"),
                            (tlsOffered ? kTlsFeatureLines : QString()) + kFeatureLines + u' ' +
                                m_machineFacts.featureLine() + QLatin1String("\r\n"),
                            QStringLiteral("End"));
}

void CExtensionCommands::opts(const QString& argument)
{
    // Names are already stored and sent as the bytes given: UTF-8 needs no switch.
    if (equalsIgnoringAsciiCase(argument, QLatin1String("UTF8 ON"))) {
        m_session.reply(200, QStringLiteral("UTF8 set to on"));
    } else if (equalsIgnoringAsciiCase(argument.section(u' ', 0, 0), QLatin1String("MLST"))) {
        // "OPTS MLST" alone turns every fact off (RFC 3659, 7.9).
        m_machineFacts = MachineFacts::chosen(argument.section(u' ', 1));
        const QString list = m_machineFacts.selectedList();
        m_session.reply(200, list.isEmpty() ? QStringLiteral("MLST OPTS")
                                            : QStringLiteral("MLST OPTS ") + list);
    } else {
        m_session.reply(501, QStringLiteral("Option not understood."));
    }
}

std::unique_ptr<CDBFile> CExtensionCommands::readableFile(const QString& path)
{
    const PathWalk walked = m_session.paths().walk(path);
    if (walked.outcome == PathWalk::Outcome::Refused) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(path));
        return nullptr;
    }
    std::unique_ptr<CDBFile> file =
        m_session.fileSystem().entry(walked.found() ? walked.entryId : 0);
    if (!file) {
        m_session.reply(550, QStringLiteral("No such file."));
        return nullptr;
    }
    if (file->m_Directory || file->m_Link != 0) {
        m_session.reply(550, QStringLiteral("%1: Not a file").arg(path));
        return nullptr;
    }
    if (!m_session.account().may(Right::Read, *file)) {
        m_session.reply(550, QStringLiteral("%1: Access denied.").arg(path));
        return nullptr;
    }
    return file;
}

void CExtensionCommands::size(const QString& path)
{
    if (const std::unique_ptr<CDBFile> file = readableFile(path))
        m_session.reply(213, QString::number(file->m_Size));
}

void CExtensionCommands::mdtm(const QString& argument)
{
    // A file that really is named like a time and a path is still answered.
    if (asksToSetTime(argument) && m_session.paths().resolve(argument) == 0) {
        m_session.reply(501, QStringLiteral("Setting the modification time is not supported."));
        return;
    }
    const std::unique_ptr<CDBFile> file = readableFile(argument);
    if (!file)
        return;
    // A row without a time shows the present moment, as its listing line does.
    const QDateTime modified = file->m_Modified.isValid() ? file->m_Modified : data::clock().now();
    m_session.reply(213, modified.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")));
}

void CExtensionCommands::mlst(const QString* path)
{
    const CVirtualFileSystem fs = m_session.fileSystem();
    std::unique_ptr<CDBDirectory> row, directory, target;
    QString shown;
    bool current = false;
    if (!path) {
        current = true;
        row = fs.listingEntry(m_session.paths().currentId());
        shown = m_session.paths().shownCurrentPath();
    } else {
        const PathWalk walked = m_session.paths().walk(*path);
        if (walked.outcome == PathWalk::Outcome::Refused) {
            m_session.reply(550, QStringLiteral("%1: Access denied.").arg(*path));
            return;
        }
        row = walked.found() ? fs.listingEntry(walked.entryId) : nullptr;
        shown = *path;
    }
    if (!row) {
        m_session.reply(550, QStringLiteral("%1: No such file or directory.").arg(shown));
        return;
    }
    if (row->m_Link != 0)
        target = fs.listingEntry(row->m_Link);
    // The walk went through the directory holding the entry; a root has none.
    directory = row->m_Parent != 0 ? fs.listingEntry(row->m_Parent) : nullptr;
    MachineEntry entry = describedEntry(m_session.account(), *row, directory ? *directory : *row,
                                        target.get(), true);
    if (current)
        entry.type = QStringLiteral("cdir");
    entry.name = shown;
    m_session.replyWithBody(250, QStringLiteral("Listing ") + shown,
                            machineLine(entry, m_machineFacts, data::clock().now()).prepend(u' '),
                            QStringLiteral("End"));
}

} // namespace wharfside::engine
