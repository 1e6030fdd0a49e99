// STAT, HELP, SYST, NOOP, MODE, STRU, TYPE and ALLO.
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
    // Only a to z are folded and other characters, non-ASCII letters included, pass unchanged, so
    // matching against the command tables does not depend on locale.
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    return out;
}

} // namespace

// The argument is ignored. Status lines are queued between taking and restoring the pending
// messages, and the final 211 line without a hyphen closes the multi-line reply.
void CControlSocket::cmdStat(const QString&)
{
    const QString messages = takePendingMessages();
    queueText(QStringLiteral("211-Server Status:\r\n"));
    // The date comes from the shared clock, formatted by cDateString.
    queueText(QStringLiteral("   (Wharfside Version 2.00, %1)\r\n")
                  .arg(cDateString(data::clock().now())));
    queueText(
        QStringLiteral("   Connected to %1 (%2)\r\n").arg(m_conn.hostName, m_conn.peerAddress));
    // Before login this line says so instead of showing a name.
    queueText(m_loggedIn ? QStringLiteral("   USER: '%1'\r\n").arg(m_loginName)
                         : QStringLiteral("   USER: Waiting for login\r\n"));
    // FORM is always reported as Non-Print. TYPE, STRU and MODE show the names last stored by
    // cmdType, cmdStru and cmdMode.
    queueText(QStringLiteral("   TYPE: %1, FORM: %2;    STRUcture: %3;    MODE: %4\r\n")
                  .arg(m_typeName, QStringLiteral("Non-Print"), m_structureName, m_modeName));
    queueText(m_dataConnectionOpen ? QStringLiteral("   Data connection open.\r\n")
                                   : QStringLiteral("   No data connection.\r\n"));
    restorePendingMessages(messages);
    reply(QStringLiteral("211 End of status.\r\n"));
}

// Lists a path inside a 211 reply. A directory gives one status line per row in stored order, a
// file gives its own line, and an unresolved path gives an error line. The lines here end with a
// bare line feed, unlike cmdStat.
void CControlSocket::cmdStatPath(const QString& path)
{
    const QString messages = takePendingMessages();
    queueText(QStringLiteral("211-status of %1:\n").arg(path));
    // resolvePath returns 0 when the walk finds nothing, so 0 means there is no such entry.
    const qint32 id = resolvePath(path);
    if (id == 0) {
        queueText(QStringLiteral("%1: No such file or directory\n").arg(path));
    } else {
        const CVirtualFileSystem fs = fileSystem();
        const std::unique_ptr<CDBDirectory> entry = fs.listingEntry(id);
        // One time is taken for all lines, so every row is formatted against the same now.
        const QDateTime now = data::clock().now();
        // If listingEntry finds no row for the id, only the header and end lines are sent.
        if (entry && entry->m_Directory) {
            fs.forEachListingLine(entry->m_ID, CVirtualFileSystem::Order::AsStored,
                                  [&](const CDBDirectory& row) {
                                      queueText(longListingLine(row, LongLineKind::Status, now));
                                  });
        } else if (entry) {
            queueText(longListingLine(*entry, LongLineKind::Status, now));
        }
    }
    restorePendingMessages(messages);
    reply(QStringLiteral("211 End of Status\n"));
}

// The argument is ignored. Sends the fixed command grid, where an asterisk marks an unimplemented
// command, and ends with the Mail setting as the contact.
void CControlSocket::cmdHelp(const QString&)
{
    const QString messages = takePendingMessages();
    queueText(QStringLiteral("214-The following commands are recognized (* unimplemented).\r\n"));
    // Each row carries its own CRLF, so each one is queued as a complete line.
    static const char* const lines[] = {
        "   ABOR    ACCT*   ALLO    APPE*   CDUP    CWD     DELE    HELP \r\n",
        "   LIST    MAIL*   MDTM*   MKD     MLFL*   MODE    MRCP*   MRSQ*\r\n",
        "   MSAM*   MSND*   MSOM*   NLST    NOOP    PASS    PASV    PORT \r\n",
        "   PWD     QUIT    REIN*   REST*   RETR    RMD     RNFR    RNTO \r\n",
        "   SIZE*   SITE    STAT    STOU*   SMNT*   STOR    STRU    SYST \r\n",
        "   TYPE    USER    XCUP    XCWD    XMKD    XPWD    XRMD \r\n",
    };
    for (const char* line : lines)
        queueText(QString::fromLatin1(line));
    restorePendingMessages(messages);
    // The contact address is read from settings on every call.
    reply(QStringLiteral("214 Direct bug reports and comments to %1.\r\n")
              .arg(m_ctx.settings.read(settings::key::Mail)));
}

// Matches the word ignoring ASCII case. SITE alone gives the SITE command grid, any name in
// kHelpTable gives its syntax line, and anything else gets 502.
void CControlSocket::cmdHelpWord(const QString& word)
{
    const QString folded = upperAscii(word);
    if (folded == QLatin1String("SITE")) {
        const QString messages = takePendingMessages();
        queueText(
            QStringLiteral("214-The following SITE commands are recognized (* unimplemented).\r\n"
                           "   ALLOW   ANON    CHGRP   CHMOD   CHOWN   DENY\r\n"
                           "   HELP    IDLE    KICK    MSG     UMSG    WHO \r\n"));
        restorePendingMessages(messages);
        reply(QStringLiteral("214 bug reports and comments to %1.\r\n")
                  .arg(m_ctx.settings.read(settings::key::Mail)));
        return;
    }
    // A linear scan over kHelpTable. A two-word entry matches only when the whole argument equals
    // it, for example "help site chmod" folds to SITE CHMOD and matches.
    for (const auto& [command, syntax] : kHelpTable)
        if (folded == QLatin1String(command)) {
            reply(QStringLiteral("214 Syntax: %1\r\n").arg(QLatin1String(syntax)));
            return;
        }
    // The reply echoes the upper-cased word, not the text as typed.
    reply(QStringLiteral("502 Unknown command '%1'.\r\n").arg(folded));
}

// Always answers a UNIX type with 8-bit bytes, whatever the host.
void CControlSocket::cmdSyst(const QString&)
{
    reply(QStringLiteral("215 UNIX Type: L8\r\n"));
}

void CControlSocket::cmdNoop(const QString&)
{
    reply(QStringLiteral("200 NOOP command successful.\r\n"));
}

// The argument is ignored and nothing is reserved.
void CControlSocket::cmdAllo(const QString&)
{
    reply(QStringLiteral("200 ALLO command ignored\r\n"));
}

// Accepts S, B or C in any case and stores only a name that STAT shows. Other codes get 500,
// echoing the original text.
void CControlSocket::cmdMode(const QString& code)
{
    const QString c = upperAscii(code);
    // Example: "b" folds to B and selects Block, while "X" leaves name null.
    const char* name = c == QLatin1String("S")   ? "Stream"
                       : c == QLatin1String("B") ? "Block"
                       : c == QLatin1String("C") ? "Compressed"
                                                 : nullptr;
    if (!name) {
        reply(QStringLiteral("500 'MODE %1': Unknown command\r\n").arg(code));
        return;
    }
    m_modeName = QLatin1String(name);
    reply(QStringLiteral("200 MODE '%1' ok.\r\n").arg(code));
}

// Only F is accepted; R and P are recognised but refused with 504, so this handler only ever
// stores File.
void CControlSocket::cmdStru(const QString& code)
{
    const QString c = upperAscii(code);
    if (c == QLatin1String("F")) {
        m_structureName = QStringLiteral("File");
        reply(QStringLiteral("200 STRU '%1' ok.\r\n").arg(code));
    } else if (c == QLatin1String("R") || c == QLatin1String("P")) {
        reply(QStringLiteral("504 Unimplemented Structure type.\r\n"));
    } else {
        reply(QStringLiteral("500 'STRU %1': Unknown command\r\n").arg(code));
    }
}

void CControlSocket::cmdType(const QString& code)
{
    const QString c = upperAscii(code);
    // "A N" names the non-print form explicitly and is treated like A.
    if (c == QLatin1String("A") || c == QLatin1String("A N")) {
        m_typeName = QStringLiteral("ASCII");
        reply(QStringLiteral("200 TYPE set to 'A'.\r\n"));
    } else if (c == QLatin1String("A T") || c == QLatin1String("A C")) {
        reply(QStringLiteral("504 Type form must be 'N'\r\n"));
    } else if (c == QLatin1String("E N") || c == QLatin1String("E T") ||
               c == QLatin1String("E C")) {
        reply(QStringLiteral("504 Type EBCDIC not implemented.\r\n"));
    } else if (c == QLatin1String("I")) {
        m_typeName = QStringLiteral("Image");
        reply(QStringLiteral("200 TYPE set to 'I'.\r\n"));
    } else if (c == QLatin1String("L") || c == QLatin1String("L 8")) {
        m_typeName = QStringLiteral("Local");
        reply(QStringLiteral("200 TYPE set to 'L'.\r\n"));
    } else if (c.startsWith(QLatin1String("L "))) {
        reply(QStringLiteral("504 Byte size for 'L' must be 8.\r\n"));
    } else {
        // The reply echoes the code as typed, not folded.
        reply(QStringLiteral("500 'TYPE %1': Unknown command\r\n").arg(code));
    }
}

} // namespace wharfside::engine
