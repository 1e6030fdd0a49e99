#pragma once

#include "command.h"

#include <QCommandLineOption>
#include <QString>

#include <optional>

namespace wharfside::cli {

// The option that names the domain a command works in ("Default" when not given).
QCommandLineOption domainOption();

// Finds what the operator names on the command line: domains, groups and users by name,
// and entries of the virtual file system by address. An address is a login, a colon and
// a path from that user's root ("alice:/pub/docs"); the login alone, or with ":/", is
// the user's root directory. A name that finds nothing is reported and gives nothing.
class CLookup {
public:
    CLookup(CCommandContext& context, const QCommandLineParser& parser);

    // The domain of --domain.
    std::optional<qint32> domain();
    std::optional<qint32> domain(const QString& name);
    std::optional<qint32> group(const QString& name, qint32 domainId);
    std::optional<qint32> user(const QString& login, qint32 domainId);
    // The user of that login in the domain of --domain.
    std::optional<qint32> user(const QString& login);

    struct Entry {
        qint32 userId = 0;
        qint32 id = 0;          // the row the address names (a link's own row)
        qint32 directoryId = 0; // for a directory or link: where it leads; else 0
        bool isRoot = false;
    };
    // An existing entry.
    std::optional<Entry> entry(const QString& address);
    struct NewPlace {
        qint32 userId = 0;
        qint32 parentId = 0; // the directory the new entry goes into
        QString name;        // empty when the address names the user's root
        // The directory (not a link) the whole address names when it exists, else 0:
        // for commands that then put the new entry in there under a name of their own.
        qint32 existingDirectoryId = 0;
    };
    // Where a new entry named by the address goes: its last name in the directory the
    // rest leads to.
    std::optional<NewPlace> newEntry(const QString& address);

private:
    struct Split {
        QString login;
        QString path;
    };
    std::optional<Split> split(const QString& address);
    std::optional<qint32> rootOf(qint32 userId, const QString& login);

    CCommandContext& m_context;
    const QCommandLineParser& m_parser;
    std::optional<qint32> m_domain;
};

// Reads a password as the options say: from standard input with --password-stdin,
// else typed twice on the terminal without echo. Nothing (with the reason shown) when
// neither is possible or the two typings differ.
QCommandLineOption passwordStdinOption();
std::optional<QString> readPassword(CCommandContext& context, const QCommandLineParser& parser);

// "yes" or "no" (also on/off, true/false, 1/0) as a command option's value.
bool yesNo(const QString& option, const QString& value);

} // namespace wharfside::cli
