/*
 * Resolves names and addresses typed on the command line into database ids for the admin commands,
 * complaining through the command context on every miss. CLookup reads the --domain option and
 * caches the domain id, then finds users within that domain. It walks a LOGIN:/PATH or /LOGIN/PATH
 * address from the user's root directory, either to an existing entry (entry) or to the parent and
 * name of an entry to create (newEntry). Password reading and yes/no option parsing for the
 * commands sit here too.
 */
#include "admin_lookup.h"

#include "account_store.h"
#include "accounts.h"
#include "path_walker.h"
#include "terminal.h"
#include "tree_admin.h"

namespace wharfside::cli {

using namespace wharfside::data;

QCommandLineOption domainOption()
{
    return QCommandLineOption(QStringLiteral("domain"),
                              QStringLiteral("The domain (default: Default)."),
                              QStringLiteral("NAME"), QStringLiteral("Default"));
}

CLookup::CLookup(CCommandContext& context, const QCommandLineParser& parser)
    : m_context(context), m_parser(parser)
{
}

// Caches only a found id: after a failed lookup m_domain stays empty, so the next call looks it up
// and complains again.
std::optional<qint32> CLookup::domain()
{
    if (!m_domain)
        m_domain = domain(m_parser.value(domainOption()));
    return m_domain;
}

// The store answers 0 for a name it does not know; the lookups here turn that 0 into a complaint
// and nullopt.
std::optional<qint32> CLookup::domain(const QString& name)
{
    const qint32 id = CAccountStore(m_context.db()).domainIdNamed(name);
    if (id == 0) {
        m_context.complain(QStringLiteral("there is no domain \"%1\"").arg(name));
        return std::nullopt;
    }
    return id;
}

std::optional<qint32> CLookup::group(const QString& name, qint32 domainId)
{
    const qint32 id = data::CAccounts(m_context.db()).groupByName(name, domainId);
    if (id == 0) {
        m_context.complain(QStringLiteral("there is no group \"%1\" in the domain").arg(name));
        return std::nullopt;
    }
    return id;
}

std::optional<qint32> CLookup::user(const QString& login)
{
    const std::optional<qint32> domainId = domain();
    return domainId ? user(login, *domainId) : std::nullopt;
}

std::optional<qint32> CLookup::user(const QString& login, qint32 domainId)
{
    const qint32 id = CAccountStore(m_context.db()).userIdNamed(domainId, login);
    if (id == 0) {
        m_context.complain(QStringLiteral("there is no user \"%1\" in the domain").arg(login));
        return std::nullopt;
    }
    return id;
}

// Splits an address into a login and a normalized path. 'alice:pub/x/' gives alice and /pub/x, and
// '/alice/pub' gives alice and /pub. 'alice', 'alice:' and 'alice:/' give an empty path, which
// means the root. An empty login, as in ':/pub' or '/', throws UsageError.
std::optional<CLookup::Split> CLookup::split(const QString& address)
{
    Split s;
    if (address.startsWith(u'/')) {
        // The domain's tree seen from above: /LOGIN/PATH. A colon is then part of a name.
        const qsizetype slash = address.indexOf(u'/', 1);
        s.login = slash < 0 ? address.mid(1) : address.mid(1, slash - 1);
        s.path = slash < 0 ? QString() : address.mid(slash);
    } else {
        const qsizetype colon = address.indexOf(u':');
        s.login = colon < 0 ? address : address.left(colon);
        s.path = colon < 0 ? QString() : address.mid(colon + 1);
    }
    if (s.login.isEmpty())
        throw UsageError{
            QStringLiteral("\"%1\" names no user: write LOGIN:/PATH or /LOGIN/PATH").arg(address)};
    if (!s.path.isEmpty() && !s.path.startsWith(u'/'))
        s.path.prepend(u'/');
    // Trailing slashes go, but a lone / is kept by the size check and then cleared just below.
    while (s.path.size() > 1 && s.path.endsWith(u'/'))
        s.path.chop(1);
    if (s.path == u"/")
        s.path.clear();
    return s;
}

// A root id of 0 means the user has no root directory.
std::optional<qint32> CLookup::rootOf(qint32 userId, const QString& login)
{
    const qint32 root = admin::CTreeAdmin(m_context.db(), m_context.prompter()).rootOf(userId);
    if (root == 0)
        m_context.complain(QStringLiteral("the user \"%1\" has no root directory").arg(login));
    return root == 0 ? std::nullopt : std::optional<qint32>(root);
}

std::optional<CLookup::Entry> CLookup::entry(const QString& address)
{
    const std::optional<Split> s = split(address);
    const std::optional<qint32> domainId = domain();
    if (!s || !domainId)
        return std::nullopt;
    const std::optional<qint32> userId = user(s->login, *domainId);
    if (!userId)
        return std::nullopt;
    const std::optional<qint32> root = rootOf(*userId, s->login);
    if (!root)
        return std::nullopt;
    Entry e;
    e.userId = *userId;
    // An empty path names the root itself, which is both the entry and its directory.
    if (s->path.isEmpty()) {
        e.id = e.directoryId = *root;
        e.isRoot = true;
        return e;
    }
    const PathWalk walked = CPathWalker(m_context.db()).walk(CVirtualPlace(*root), s->path);
    if (!walked.found()) {
        m_context.complain(QStringLiteral("there is no entry %1").arg(address));
        return std::nullopt;
    }
    e.id = walked.entryId;
    e.directoryId = walked.directoryId;
    return e;
}

// Finds where a new entry at the address would go: parentId and name come from the containing
// directory, plus existingDirectoryId when the full path already names a directory. An empty path
// yields the root as both parent and existing directory, with no name.
std::optional<CLookup::NewPlace> CLookup::newEntry(const QString& address)
{
    const std::optional<Split> s = split(address);
    const std::optional<qint32> domainId = domain();
    if (!s || !domainId)
        return std::nullopt;
    const std::optional<qint32> userId = user(s->login, *domainId);
    if (!userId)
        return std::nullopt;
    const std::optional<qint32> root = rootOf(*userId, s->login);
    if (!root)
        return std::nullopt;
    NewPlace place;
    place.userId = *userId;
    if (s->path.isEmpty()) {
        place.parentId = place.existingDirectoryId = *root;
        return place;
    }
    const CPathWalker walker(m_context.db());
    const PathWalk named = walker.walk(CVirtualPlace(*root), s->path);
    // A link leads elsewhere (its directoryId is its target's): only a directory row of
    // its own counts.
    if (named.found() && named.directoryId != 0 && named.directoryId == named.entryId)
        place.existingDirectoryId = named.entryId;
    // The containing directory is looked up whether or not the full path exists, so a caller gets
    // the parent even for an entry that is already there.
    const ContainingDirectory in = walker.containingDirectory(CVirtualPlace(*root), s->path);
    if (!in.found()) {
        m_context.complain(QStringLiteral("there is no directory for %1").arg(address));
        return std::nullopt;
    }
    place.parentId = in.directoryId;
    place.name = in.name;
    return place;
}

QCommandLineOption passwordStdinOption()
{
    return QCommandLineOption(QStringLiteral("password-stdin"),
                              QStringLiteral("Read the password from the first line of standard "
                                             "input instead of asking for it."));
}

// There are three ways in. --password-stdin takes the first line of standard input. Without it a
// terminal must be attached, and the password is asked twice and must match. A prompt that returns
// nothing gives nullopt without a complaint from here.
std::optional<QString> readPassword(CCommandContext& context, const QCommandLineParser& parser)
{
    ITerminal& terminal = context.terminal();
    if (parser.isSet(passwordStdinOption())) {
        std::optional<QString> line = terminal.readStandardInput();
        if (!line)
            context.complain(QStringLiteral("no password on standard input"));
        return line;
    }
    if (!terminal.interactive()) {
        context.complain(QStringLiteral("a password is typed on a terminal, or handed over "
                                        "with --password-stdin"));
        return std::nullopt;
    }
    const std::optional<QString> first = terminal.ask(QStringLiteral("Password: "), false);
    if (!first)
        return std::nullopt;
    const std::optional<QString> second = terminal.ask(QStringLiteral("Retype password: "), false);
    if (!second)
        return std::nullopt;
    if (*first != *second) {
        context.complain(QStringLiteral("the passwords do not match"));
        return std::nullopt;
    }
    return first;
}

// Case and surrounding spaces are ignored, e.g. ' ON' is true and 'False' is false; anything else
// throws UsageError naming the option.
bool yesNo(const QString& option, const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == u"yes" || v == u"on" || v == u"true" || v == u"1")
        return true;
    if (v == u"no" || v == u"off" || v == u"false" || v == u"0")
        return false;
    throw UsageError{QStringLiteral("--%1 takes yes or no, not \"%2\"").arg(option, value)};
}

} // namespace wharfside::cli
