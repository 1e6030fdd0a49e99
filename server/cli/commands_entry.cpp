// ftp entry show|set|rename|delete
#include "admin_lookup.h"
#include "command_registry.h"
#include "entry_admin.h"
#include "output_table.h"
#include "security_bits.h"

#include <QFileInfo>

#include <map>

namespace wharfside::cli {

using admin::CEntryAdmin;
using admin::EntrySheet;

namespace {

// Help text for the address arguments of entry show, entry rename and entry delete; "set" states
// its own form but takes the same addresses.
QString addressHelp()
{
    return QStringLiteral(
        "LOGIN:/PATH or /LOGIN/PATH, a path from the user's root (LOGIN alone: the root).");
}

// Returns every positional argument and throws a UsageError naming what is wanted only when there
// are none; checking how many were given is left to the caller.
QStringList addresses(const QCommandLineParser& parser, const char* what)
{
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        throw UsageError{QStringLiteral("give %1").arg(QLatin1String(what))};
    return args;
}

// The files named by the addresses, by the directory that holds them. Nothing (with
// the reason shown) when one is missing or not a file.
std::optional<std::map<qint32, std::vector<qint32>>>
filesByDirectory(CCommandContext& context, CLookup& lookup, const QStringList& args)
{
    // Keyed by the parent directory's id, so a std::map hands the directories back in ascending id
    // order, while each directory's files keep the order their addresses were given in; nothing
    // here removes an address given twice.
    std::map<qint32, std::vector<qint32>> selection;
    CEntryAdmin entries(context.db(), context.prompter());
    for (const QString& address : args) {
        // The first address that does not resolve ends the whole selection, so no directory is
        // touched when any one address is bad.
        const auto entry = lookup.entry(address);
        if (!entry)
            return std::nullopt;
        const auto view = entries.view(entry->id);
        // A missing view is refused with the same message as a directory or link, because only an
        // entry whose type is exactly "File" passes.
        if (!view || view->type != u"File") {
            context.complain(QStringLiteral("%1 is not a file: change or delete directories and "
                                            "links one at a time (dir delete, entry set)")
                                 .arg(address));
            return std::nullopt;
        }
        // Example: alice:/a.txt and alice:/docs/b.txt sit under two parents and give two keys with
        // one file each, while two files in /docs share one key.
        selection[view->parentId].push_back(entry->id);
    }
    return selection;
}

class CEntryShow : public CCommand {
public:
    QString name() const override { return QStringLiteral("entry show"); }
    QString summary() const override
    {
        return QStringLiteral("Show the properties of a file, directory, link or root.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(QStringLiteral("entry"), addressHelp());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        // Giving no address throws from addresses(), and giving two or more throws here; both
        // cases end with the same "give one entry" usage text.
        const QStringList args = addresses(parser, "one entry");
        if (args.size() != 1)
            throw UsageError{QStringLiteral("give one entry")};
        CLookup lookup(context, parser);
        const auto entry = lookup.entry(args.front());
        // The view is read only when the lookup found the entry, and either failure returns
        // kFailed before anything is printed.
        const auto v =
            entry ? CEntryAdmin(context.db(), context.prompter()).view(entry->id) : std::nullopt;
        if (!v)
            return kFailed;
        COutputRecord record;
        record.add(QStringLiteral("Name"), QStringLiteral("name"), v->caption);
        record.add(QStringLiteral("Type"), QStringLiteral("type"), v->type);
        // A link shows its target in place of the Path row, so in JSON a link has "link_to" and no
        // "path" key.
        if (v->type == u"Link")
            record.add(QStringLiteral("Link to"), QStringLiteral("link_to"), v->linkTarget);
        else
            record.add(QStringLiteral("Path"), QStringLiteral("path"), v->sheet.path);
        record.add(QStringLiteral("Short description"), QStringLiteral("title"), v->sheet.title);
        record.add(QStringLiteral("Description"), QStringLiteral("description"),
                   v->sheet.description);
        record.add(QStringLiteral("Owner"), QStringLiteral("owner"), v->ownerLogin);
        record.add(QStringLiteral("Group"), QStringLiteral("group"), v->groupName);
        // The stored permission bits are printed as text by admin::permissionText; the second
        // string of each row is its JSON key.
        record.add(QStringLiteral("Permissions"), QStringLiteral("permissions"),
                   admin::permissionText(v->sheet.bits));
        record.add(QStringLiteral("Size"), QStringLiteral("size"), v->size);
        record.add(QStringLiteral("Last write"), QStringLiteral("modified"), v->modified);
        record.add(QStringLiteral("Creation"), QStringLiteral("created"), v->created);
        record.add(QStringLiteral("Last read"), QStringLiteral("last_read"), v->lastRead);
        record.add(QStringLiteral("Downloads"), QStringLiteral("downloads"), v->downloads);
        record.print(context.out(), context.json());
        return kDone;
    }
};

class CEntrySet : public CCommand {
public:
    QString name() const override { return QStringLiteral("entry set"); }
    QString summary() const override
    {
        return QStringLiteral("Change descriptions, host path, owner, group or permissions.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOptions({
            {QStringLiteral("title"), QStringLiteral("Short description (100 characters)."),
             QStringLiteral("TEXT")},
            {QStringLiteral("description"), QStringLiteral("Long description."),
             QStringLiteral("TEXT")},
            {QStringLiteral("path"),
             QStringLiteral("A directory's host directory, stored as given."),
             QStringLiteral("HOSTPATH")},
            {QStringLiteral("owner"), QStringLiteral("The owning user."), QStringLiteral("LOGIN")},
            {QStringLiteral("group"), QStringLiteral("The group."), QStringLiteral("NAME")},
            {QStringLiteral("security"),
             QStringLiteral("Permission bits: all nine as rwxr-x---, or changes such as o+w or "
                            "ug=rw,o-rwx (bits not named stay)."),
             QStringLiteral("BITS")},
        });
        parser.addPositionalArgument(
            QStringLiteral("entries"),
            QStringLiteral("One entry; or several files, for --owner, --group and --security."),
            QStringLiteral("LOGIN:/PATH..."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        // At least one address must be given, and how many there are chooses between the
        // single-entry path and the per-directory path further down.
        const QStringList args = addresses(parser, "the entries to change");
        std::optional<admin::BitChoices> security;
        // --security is parsed before any lookup, so bad bits fail as a usage error before the
        // domain, user or group is resolved.
        if (parser.isSet(QStringLiteral("security"))) {
            security = parseSecurityBits(parser.value(QStringLiteral("security")));
            if (!security)
                throw UsageError{QStringLiteral("--security takes rwxr-x--- or changes such as "
                                                "o+w")};
        }
        CLookup lookup(context, parser);
        // Owner and group are resolved in the domain named by the options and stay empty when
        // their option is absent; a domain, user or group that cannot be found returns kFailed
        // before any entry changes.
        std::optional<qint32> owner, group;
        const auto domainId = lookup.domain();
        if (!domainId)
            return kFailed;
        if (parser.isSet(QStringLiteral("owner")) &&
            !(owner = lookup.user(parser.value(QStringLiteral("owner")), *domainId)))
            return kFailed;
        if (parser.isSet(QStringLiteral("group")) &&
            !(group = lookup.group(parser.value(QStringLiteral("group")), *domainId)))
            return kFailed;
        CEntryAdmin entries(context.db(), context.prompter());
        // A single address goes through setOne, which accepts every option and any entry type, so
        // one directory or link can be changed here.
        if (args.size() == 1)
            return setOne(context, parser, lookup, args.front(), owner, group, security);

        // With several addresses only --owner, --group and --security apply, so the options that
        // only make sense for one entry are refused as usage errors.
        for (const char* single : {"title", "description", "path"})
            if (parser.isSet(QString::fromLatin1(single)))
                throw UsageError{QStringLiteral("--%1 changes one entry at a time").arg(single)};
        // Every address must be a file before anything is written, so one bad address leaves all
        // the others unchanged.
        const auto selection = filesByDirectory(context, lookup, args);
        if (!selection)
            return kFailed;
        // For each directory in ascending id order, the owner, then the group, then the security
        // are applied to that directory's files in single calls.
        for (const auto& [directory, files] : *selection) {
            if (owner)
                entries.setOwner(directory, files, *owner);
            if (group)
                entries.setGroup(directory, files, *group);
            if (security)
                entries.setSecurity(directory, files, *security);
        }
        return kDone;
    }

private:
    // Starts from the entry's stored sheet, so every option left unset keeps its current value,
    // and then writes the whole sheet back in one setProperties call.
    static int setOne(CCommandContext& context, const QCommandLineParser& parser, CLookup& lookup,
                      const QString& address, std::optional<qint32> owner,
                      std::optional<qint32> group, const std::optional<admin::BitChoices>& security)
    {
        const auto entry = lookup.entry(address);
        CEntryAdmin entries(context.db(), context.prompter());
        const auto view = entry ? entries.view(entry->id) : std::nullopt;
        if (!view)
            return kFailed;
        EntrySheet sheet = view->sheet;
        if (parser.isSet(QStringLiteral("title")))
            sheet.title = parser.value(QStringLiteral("title"));
        if (parser.isSet(QStringLiteral("description")))
            sheet.description = parser.value(QStringLiteral("description"));
        if (parser.isSet(QStringLiteral("path")))
            sheet.path = QFileInfo(parser.value(QStringLiteral("path"))).absoluteFilePath();
        if (owner)
            sheet.userId = *owner;
        if (group)
            sheet.groupId = *group;
        // Each bit position takes the parsed choice for that position: Keep leaves the stored bit
        // as it is, On sets it and any other choice clears it.
        if (security)
            for (size_t i = 0; i < sheet.bits.size(); ++i)
                if ((*security)[i] != admin::BitChoice::Keep)
                    sheet.bits[i] = (*security)[i] == admin::BitChoice::On;
        // The command's exit code is the result of that single write.
        return entries.setProperties(entry->id, sheet) ? kDone : kFailed;
    }
};

class CEntryRename : public CCommand {
public:
    QString name() const override { return QStringLiteral("entry rename"); }
    QString summary() const override
    {
        return QStringLiteral("Rename an entry in its directory (a file's host file too).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(QStringLiteral("entry"), addressHelp());
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The new name."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        // Exactly two positionals, the entry and the new name, checked here directly rather than
        // through addresses().
        const QStringList args = parser.positionalArguments();
        if (args.size() != 2)
            throw UsageError{QStringLiteral("give the entry and its new name")};
        CLookup lookup(context, parser);
        const auto entry = lookup.entry(args[0]);
        CEntryAdmin entries(context.db(), context.prompter());
        const auto view = entry ? entries.view(entry->id) : std::nullopt;
        if (!view)
            return kFailed;
        EntrySheet sheet = view->sheet;
        // Only the name changes; every other property is written back as it was read from the
        // view.
        sheet.name = args[1];
        return entries.setProperties(entry->id, sheet) ? kDone : kFailed;
    }
};

class CEntryDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("entry delete"); }
    QString summary() const override
    {
        return QStringLiteral("Delete the records of files, and with --physical the files.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption(
            {QStringLiteral("physical"), QStringLiteral("Delete the host files too.")});
        parser.addPositionalArgument(QStringLiteral("files"), addressHelp(),
                                     QStringLiteral("LOGIN:/PATH..."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = addresses(parser, "the files to delete");
        CLookup lookup(context, parser);
        // All the addresses are checked to be files before the first deletion, so a bad one
        // deletes nothing.
        const auto selection = filesByDirectory(context, lookup, args);
        if (!selection)
            return kFailed;
        // The --physical choice is given to the prompter's check box before CEntryAdmin is built
        // and deleteFiles runs, since the deletion works through that same prompter.
        context.prompter().setCheckBox(parser.isSet(QStringLiteral("physical")));
        CEntryAdmin entries(context.db(), context.prompter());
        // Deletion stops at the first directory that fails, and the directories that came before
        // it in id order stay deleted.
        for (const auto& [directory, files] : *selection)
            if (!entries.deleteFiles(directory, files))
                return kFailed;
        return kDone;
    }
};

} // namespace

// Gives fresh instances of the four entry commands in this order.
std::vector<std::unique_ptr<CCommand>> entryCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CEntryShow>());
    commands.push_back(std::make_unique<CEntrySet>());
    commands.push_back(std::make_unique<CEntryRename>());
    commands.push_back(std::make_unique<CEntryDelete>());
    return commands;
}

} // namespace wharfside::cli
