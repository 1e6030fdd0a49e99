/*
 * Answers the FTP control connection's information and settings commands: STAT with and without a
 * path, HELP in general and for one word, SYST, NOOP, ALLO, MODE, STRU and TYPE. Each method
 * builds its reply text and passes it to the session's reply or replyWithBody. MODE, STRU and TYPE
 * store the accepted choice as a display name in m_modeName, m_structureName and m_typeName, and
 * stat() reports those names. Path status goes through the session's path resolver and virtual
 * file system. General help takes its command words from the control socket's table, and
 * single-word help looks the word up in kHelpTable after ASCII upper-casing.
 */
#include "info_commands.h"

#include "clock.h"
#include "control_socket.h"
#include "listing_format.h"
#include "records.h"
#include "reply_format.h"
#include "virtual_file_system.h"

#include <QDateTime>

#include <utility>

namespace wharfside::engine {

using namespace wharfside::data;

namespace {

// clang-format off
const std::pair<const char*, const char*> kHelpTable[] = {
    {"USER", "USER <sp> username   (enter login name)"},
    {"PORT", "PORT <sp> h1,h2,h3,h4,p1,p2   (enter data port)"},
    {"STOR", "STOR <sp> file-name   (file to upload)"},
    {"MSAM", "MSAM   (mail send; unimplemented.)"},
    {"RNTO", "RNTO <sp> file-name   (rename to)"},
    {"NLST", "NLST [ <sp> path-name ]  (list of names only)"},
    {"MKD", "MKD <sp> path-name   (make directory)"},
    {"CDUP", "CDUP   (change to parent directory)"},
    {"PASS", "PASS <sp> password"},
    {"PASV", "PASV (set server in passive mode)"},
    {"APPE", "APPE <sp> file-name   (file to append to)"},
    {"MRSQ", "MRSQ   (mail recipient scheme question; unimplemented)"},
    {"ABOR", "ABOR   (abort current operation)"},
    {"XMKD", "XMKD <sp> path-name"},
    {"XCUP", "XCUP   (change to parent directory)"},
    {"ACCT", "ACCT   (specify account; unimplemented.)"},
    {"TYPE", "TYPE <sp> [ A | E | I | L ]  (file transfer type)"},
    {"MLFL", "MLFL   (mail file; unimplemented)"},
    {"MRCP", "MRCP   (mail recipient; unimplemented)"},
    {"DELE", "DELE <sp> file-name  (delete file)"},
    {"SYST", "SYST (get type of operating system)"},
    {"RMD", "RMD <sp> path-name  (remove directory)"},
    {"STOU", "STOU <sp> file-name"},
    {"SMNT", "SMNT   (structure mount; unimplemented)"},
    {"STRU", "STRU   (specify file structure)"},
    {"MAIL", "MAIL   (mail to user; unimplemented)"},
    {"ALLO", "ALLO   (allocate storage)"},
    {"CWD", "CWD [ <sp> directory-name ]  (change working directory)"},
    {"STAT", "STAT [ <sp> path-name ]   (system/connect status or path list)"},
    {"XRMD", "XRMD <sp> path-name"},
    {"SIZE", "SIZE <sp> path-name"},
    {"REIN", "REIN   (reinitialize server state; unimplemented)"},
    {"MODE", "MODE <sp> [S | B | C ] (specify transfer mode)"},
    {"MSND", "MSND   (mail send to terminal; unimplemented)"},
    {"REST", "REST   (restart)"},
    {"XCWD", "XCWD [ <sp> directory-name ]"},
    {"HELP", "HELP [ <sp> <string> ]   (get command help)"},
    {"PWD", "PWD (return current directory)"},
    {"MDTM", "MDTM <sp> path-name"},
    {"FEAT", "FEAT   (list the extensions supported)"},
    {"EPRT", "EPRT <sp> |af|address|port|   (enter extended data port)"},
    {"EPSV", "EPSV [ <sp> af | ALL ]   (extended passive mode)"},
    {"OPTS", "OPTS <sp> command [ <sp> options ]   (set a command's options)"},
    {"QUIT", "QUIT    (terminate connection)"},
    {"RETR", "RETR <sp> file-name  (retrieve file)"},
    {"MSOM", "MSOM   (mail send to terminal or mailbox; unimplemented)"},
    {"RNFR", "RNFR <sp> file-name   (rename from)"},
    {"LIST", "LIST [ <sp> path-name ]   (list files)"},
    {"NOOP", "NOOP  (do nothing)"},
    {"XPWD", "XPWD   (return current directory)"},
    {"SITE ANON", "SITE ANON <sp> [ ALLOW | DENY ]"},
    {"SITE CHMOD", "SITE CHMOD <sp> mode <sp> file-name"},
    {"SITE CHGRP", "SITE CHGRP <sp> group <sp> file-name"},
    {"SITE CHOWN", "SITE CHOWN <sp> user <sp> file-name"},
    {"SITE WHO", "SITE WHO"},
    {"SITE MSG", "SITE MSG <sp> message    (send a message to the console)"},
    {"SITE UMSG", "SITE UMSG user <sp> message   (send message to specific user)"},
    {"SITE KICK", "SITE KICK <sp> user     (disconnect user)"},
    {"SITE HELP", "SITE HELP [ <sp> <string> ]  (help for site commands)"},
    {"SITE DENY", "SITE DENY <sp> [ USER | GROUP ] <sp> name  (deny access to user or group)"},
    {"SITE ALLOW", "SITE ALLOW <sp> [ USER | GROUP ] <sp> name  (allow access to user or group)"},
    {"SITE IDLE", "SITE IDLE [ <sp> secs ]   (set/show idle time before disconnect)"},
};
// clang-format on

QString upperAscii(const QString& s)
{
    // Only a to z are changed, so non-ASCII letters stay as they are and the result does not
    // depend on locale case rules; for example "site who" becomes "SITE WHO" and "é" is unchanged.
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    return out;
}

} // namespace

// Every body line ends in CRLF; the TYPE line shows the names last stored by type(), stru() and
// mode(), while FORM is always reported as Non-Print.
void CInfoCommands::stat()
{
    const ConnectionInfo& connection = m_session.connection();
    const CSessionAccount& account = m_session.account();
    QString body =
        QStringLiteral("   (Wharfside Version 2.00, %1)\r\n").arg(cDateString(data::clock().now()));
    body += QStringLiteral("   Connected to %1 (%2)\r\n")
                .arg(connection.hostName, connection.peerAddress);
    // Before login there is no account name to show, so a fixed waiting line takes its place.
    body += account.isLoggedIn() ? QStringLiteral("   USER: '%1'\r\n").arg(account.loginName())
                                 : QStringLiteral("   USER: Waiting for login\r\n");
    body += QStringLiteral("   TYPE: %1, FORM: %2;    STRUcture: %3;    MODE: %4\r\n")
                .arg(m_typeName, QStringLiteral("Non-Print"), m_structureName, m_modeName);
    body += m_session.transfers().isDataConnectionOpen()
                ? QStringLiteral("   Data connection open.\r\n")
                : QStringLiteral("   No data connection.\r\n");
    m_session.replyWithBody(211, QStringLiteral("Server Status:"), body,
                            QStringLiteral("End of status."));
}

void CInfoCommands::statPath(const QString& path)
{
    // The lines of this reply end in a line feed only.
    QString body;
    // A resolved id of 0 means the path names nothing; the reply is still 211, and the message
    // goes inside the body.
    const qint32 id = m_session.paths().resolve(path);
    if (id == 0) {
        body = QStringLiteral("%1: No such file or directory\n").arg(path);
    } else {
        const CVirtualFileSystem fs = m_session.fileSystem();
        // When listedEntry yields nothing, neither branch below runs, and the reply is a 211 with
        // an empty body.
        const std::unique_ptr<CDBDirectory> entry = listedEntry(fs, fs.listingEntry(id));
        const QDateTime now = data::clock().now();
        // For a directory, the Read right is checked on the directory itself, and its rows are
        // listed in stored order as status lines.
        if (entry && entry->m_Directory) {
            // A directory the session may not read lists nothing, as in LIST.
            if (m_session.account().may(Right::Read, *entry))
                fs.forEachListingLine(entry->m_ID, CVirtualFileSystem::Order::AsStored,
                                      [&](const CDBDirectory& row) {
                                          body += longListingLine(row, LongLineKind::Status, now);
                                      });
        } else if (entry) {
            // A file gets exactly one status line for itself.
            body = longListingLine(*entry, LongLineKind::Status, now);
        }
    }
    // The "\n" passed here makes the framing lines match the LF-only body built above.
    m_session.replyWithBody(211, QStringLiteral("status of %1:").arg(path), body,
                            QStringLiteral("End of Status"), QLatin1String("\n"));
}

void CInfoCommands::help()
{
    // Eight words to a line, each marked when the command is not implemented.
    QString body;
    // This counts the words on the current line. With ten words, the first eight fill one line
    // ending in CRLF, and the last two start a second line.
    int inLine = 0;
    for (const auto& [word, implemented] : CControlSocket::commandWords()) {
        // The word plus its marker is padded to five characters, so "CWD" becomes "CWD" followed
        // by two spaces, and an unimplemented "ABOR" becomes "ABOR*"; longer words are not cut.
        body += QLatin1String("   ") + (word + (implemented ? u' ' : u'*')).leftJustified(5);
        if (++inLine == 8) {
            body += QLatin1String("\r\n");
            inLine = 0;
        }
    }
    // This closes a last line that holds fewer than eight words, such as the two-word line in the
    // example above.
    if (inLine != 0)
        body += QLatin1String("\r\n");
    // The closing line names the address read from the Mail setting.
    m_session.replyWithBody(
        214, QStringLiteral("The following commands are recognized (* unimplemented)."), body,
        QStringLiteral("Direct bug reports and comments to %1.")
            .arg(m_session.context().settings.read(settings::key::Mail)));
}

void CInfoCommands::helpWord(const QString& word)
{
    // Folding first lets "help site" or "help Retr" match the upper-case keys below, and the 502
    // reply shows this folded form.
    const QString folded = upperAscii(word);
    // The SITE word gets a fixed six-column table of site command words instead of a syntax line.
    if (folded == QLatin1String("SITE")) {
        m_session.replyWithBody(
            214, QStringLiteral("The following SITE commands are recognized (* unimplemented)."),
            QStringLiteral("   ALLOW   ANON    CHGRP   CHMOD   CHOWN   DENY\r\n"
                           "   HELP    IDLE    KICK    MSG     UMSG    WHO \r\n"),
            QStringLiteral("bug reports and comments to %1.")
                .arg(m_session.context().settings.read(settings::key::Mail)));
        return;
    }
    // This is a linear search, and the first match wins. A two-word key such as "SITE WHO" matches
    // only when the word holds the whole phrase with exactly one space.
    for (const auto& [command, syntax] : kHelpTable)
        if (folded == QLatin1String(command)) {
            m_session.reply(214, QStringLiteral("Syntax: %1").arg(QLatin1String(syntax)));
            return;
        }
    m_session.reply(502, QStringLiteral("Unknown command '%1'.").arg(folded));
}

void CInfoCommands::syst()
{
    m_session.reply(215, QStringLiteral("UNIX Type: L8"));
}

void CInfoCommands::noop()
{
    m_session.reply(200, QStringLiteral("NOOP command successful."));
}

void CInfoCommands::allo()
{
    m_session.reply(200, QStringLiteral("ALLO command ignored"));
}

void CInfoCommands::mode(const QString& code)
{
    // S, B and C are accepted in either case; only a display name is stored, and the reply echoes
    // the code as the client sent it.
    const QString c = upperAscii(code);
    const char* name = c == QLatin1String("S")   ? "Stream"
                       : c == QLatin1String("B") ? "Block"
                       : c == QLatin1String("C") ? "Compressed"
                                                 : nullptr;
    if (!name) {
        m_session.reply(500, QStringLiteral("'MODE %1': Unknown command").arg(code));
        return;
    }
    m_modeName = QLatin1String(name);
    m_session.reply(200, QStringLiteral("MODE '%1' ok.").arg(code));
}

void CInfoCommands::stru(const QString& code)
{
    const QString c = upperAscii(code);
    if (c == QLatin1String("F")) {
        m_structureName = QStringLiteral("File");
        m_session.reply(200, QStringLiteral("STRU '%1' ok.").arg(code));
    } else if (c == QLatin1String("R") || c == QLatin1String("P")) {
        m_session.reply(504, QStringLiteral("Unimplemented Structure type."));
    } else {
        m_session.reply(500, QStringLiteral("'STRU %1': Unknown command").arg(code));
    }
}

void CInfoCommands::type(const QString& code)
{
    const QString c = upperAscii(code);
    // The whole folded argument is compared, so "a n" is accepted but "A  N", with two spaces,
    // falls through to 500.
    if (c == QLatin1String("A") || c == QLatin1String("A N")) {
        m_typeName = QStringLiteral("ASCII");
        m_session.reply(200, QStringLiteral("TYPE set to 'A'."));
    } else if (c == QLatin1String("A T") || c == QLatin1String("A C")) {
        m_session.reply(504, QStringLiteral("Type form must be 'N'"));
    } else if (c == QLatin1String("E N") || c == QLatin1String("E T") ||
               c == QLatin1String("E C")) {
        m_session.reply(504, QStringLiteral("Type EBCDIC not implemented."));
    } else if (c == QLatin1String("I")) {
        m_typeName = QStringLiteral("Image");
        m_session.reply(200, QStringLiteral("TYPE set to 'I'."));
    } else if (c == QLatin1String("L") || c == QLatin1String("L 8")) {
        m_typeName = QStringLiteral("Local");
        m_session.reply(200, QStringLiteral("TYPE set to 'L'."));
    } else if (c.startsWith(QLatin1String("L "))) {
        m_session.reply(504, QStringLiteral("Byte size for 'L' must be 8."));
    } else {
        m_session.reply(500, QStringLiteral("'TYPE %1': Unknown command").arg(code));
    }
}

} // namespace wharfside::engine
