// ftp dir list|attach|mkdir|link|move|delete
#include "admin_lookup.h"
#include "command_registry.h"
#include "entry_admin.h"
#include "output_table.h"
#include "records.h"
#include "tree_admin.h"

#include <algorithm>

#include <QFileInfo>

namespace wharfside::cli {

using admin::CTreeAdmin;
using admin::TreeNode;

namespace {

// Insists on exactly count positional arguments, with usage (Latin-1) as the error text; on
// success the list is returned unchanged.
QStringList arguments(const QCommandLineParser& parser, qsizetype count, const char* usage)
{
    const QStringList args = parser.positionalArguments();
    if (args.size() != count)
        throw UsageError{QString::fromLatin1(usage)};
    return args;
}

QString addressHelp()
{
    return QStringLiteral(
        "LOGIN:/PATH or /LOGIN/PATH, a path from the user's root (LOGIN alone: the root).");
}

// ---- dir list ---------------------------------------------------------------------------

const std::pair<const char*, admin::FileSortKey> kSortKeys[] = {
    {"name", admin::FileSortKey::Name},   {"size", admin::FileSortKey::Size},
    {"date", admin::FileSortKey::Date},   {"group", admin::FileSortKey::Group},
    {"owner", admin::FileSortKey::Owner}, {"comment", admin::FileSortKey::Comment},
};

// Lists a directory's children as the tree gives them, first directories and links, then files
// sorted by --sort, all in one table.
class CDirList : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir list"); }
    QString summary() const override
    {
        return QStringLiteral("List a directory: its directories and links, then its files.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("sort"),
                          QStringLiteral("Order of the files: name, size, date, group (then "
                                         "owner, name), owner (then name) or comment."),
                          QStringLiteral("KEY"), QStringLiteral("name")});
        parser.addOption({QStringLiteral("reverse"), QStringLiteral("Reverse the order.")});
        parser.addPositionalArgument(QStringLiteral("directory"), addressHelp());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString address = arguments(parser, 1, "give one directory as LOGIN:/PATH").front();
        const QString sortName = parser.value(QStringLiteral("sort"));
        // A linear, case-sensitive search of kSortKeys. --sort defaults to "name", so it only
        // fails on a value the user typed.
        const auto key =
            std::find_if(std::begin(kSortKeys), std::end(kSortKeys),
                         [&](const auto& k) { return sortName == QLatin1String(k.first); });
        if (key == std::end(kSortKeys))
            throw UsageError{QStringLiteral("--sort takes name, size, date, group, owner or "
                                            "comment")};
        CLookup lookup(context, parser);
        // An empty result means the lookup failed; this command returns kFailed without printing
        // anything itself.
        const auto entry = lookup.entry(address);
        if (!entry)
            return kFailed;
        // A directoryId of 0 marks an entry that is not a directory, such as a file, so there is
        // nothing to list.
        if (entry->directoryId == 0) {
            context.complain(QStringLiteral("%1 is not a directory").arg(address));
            return kFailed;
        }
        CTreeAdmin tree(context.db(), context.prompter());
        admin::CEntryAdmin entries(context.db(), context.prompter());
        COutputTable table({{QStringLiteral("Name"), QStringLiteral("name")},
                            {QStringLiteral("Type"), QStringLiteral("type")},
                            {QStringLiteral("Size"), QStringLiteral("size"), true},
                            {QStringLiteral("Date"), QStringLiteral("modified")},
                            {QStringLiteral("Flags U/G/O"), QStringLiteral("flags")},
                            {QStringLiteral("Group"), QStringLiteral("group")},
                            {QStringLiteral("Owner"), QStringLiteral("owner")},
                            {QStringLiteral("Comment"), QStringLiteral("comment")}});
        const TreeNode node = TreeNode::of(TreeNode::Kind::Directory, entry->directoryId);
        // Children whose view cannot be loaded are skipped rather than failing the whole listing.
        for (const TreeNode& child : tree.children(node)) {
            const auto v = entries.view(child.id);
            if (!v)
                continue;
            const bool link = child.kind == TreeNode::Kind::Link;
            // Directories and links get an empty size cell. The comment column shows "-> " and the
            // target for a link, and the host path for a directory.
            table.add({child.text, link ? QStringLiteral("link") : QStringLiteral("dir"),
                       QVariant(), v->modified, admin::flagsText(v->sheet.bits), v->groupName,
                       v->ownerLogin,
                       link ? QStringLiteral("-> ") + v->linkTarget : v->sheet.path});
        }
        // Files come after every child directory and link, whatever the sort key; --reverse only
        // reverses the order of the files.
        for (const auto& f : entries.files(entry->directoryId, key->second,
                                           parser.isSet(QStringLiteral("reverse"))))
            table.add({f.name, QStringLiteral("file"), f.size, f.modified, f.flags, f.groupName,
                       f.ownerLogin, f.title});
        table.print(context.out(), context.json());
        return kDone;
    }
};

// ---- dir attach / mkdir ------------------------------------------------------------------

// Adds a directory row below the place the address names. With no name in the
// address, the host directory's last name is the entry's name; so it is, inside it,
// when the address names an existing directory and the command says so.
enum class AtExistingDirectory { Refuse, PutInside };
// Trace: with address "bob:/pub/new" and host path "/srv/x", the name is "new" under pub's parent.
// With PutInside and address "bob:/pub" naming an existing directory, the parent becomes pub and
// the name becomes "x". A missing place returns kFailed; a name that is still empty after falling
// back to the host path is a usage error.
int addDirectory(CCommandContext& context, const QCommandLineParser& parser, const QString& address,
                 const QString& hostPath, AtExistingDirectory atExisting)
{
    CLookup lookup(context, parser);
    const auto place = lookup.newEntry(address);
    if (!place)
        return kFailed;
    qint32 parentId = place->parentId;
    QString name = place->name;
    // Refuse ignores existingDirectoryId here, so the row is placed with the place's own parentId
    // and name.
    if (atExisting == AtExistingDirectory::PutInside && place->existingDirectoryId != 0) {
        parentId = place->existingDirectoryId;
        name.clear();
    }
    if (name.isEmpty())
        name = QFileInfo(hostPath).fileName();
    if (name.isEmpty())
        throw UsageError{QStringLiteral("name the new directory: LOGIN:/PATH/NAME")};
    CTreeAdmin tree(context.db(), context.prompter());
    // An empty hostPath is passed on as is; whether the row can be added is decided by CTreeAdmin.
    if (!tree.addDirectory(parentId, name, hostPath))
        return kFailed;
    return kDone;
}

class CDirAttach : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir attach"); }
    QString summary() const override
    {
        return QStringLiteral("Attach a host directory to the tree (creating it once "
                              "confirmed).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(
            QStringLiteral("entry"),
            QStringLiteral("The new entry as LOGIN:/PATH/NAME, or a directory to put it in "
                           "under the host directory's name."));
        parser.addPositionalArgument(QStringLiteral("hostpath"),
                                     QStringLiteral("The host directory."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = arguments(parser, 2, "give the entry and the host directory");
        // The host path is made absolute against the command's current working directory before it
        // is stored.
        return addDirectory(context, parser, args[0], QFileInfo(args[1]).absoluteFilePath(),
                            AtExistingDirectory::PutInside);
    }
};

class CDirMkdir : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir mkdir"); }
    QString summary() const override
    {
        return QStringLiteral("Add a directory inside its parent's host directory.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("path"),
                          QStringLiteral("The host directory (default: the parent's host "
                                         "directory and the name)."),
                          QStringLiteral("HOSTPATH")});
        parser.addPositionalArgument(QStringLiteral("entry"),
                                     QStringLiteral("The new directory as LOGIN:/PATH/NAME."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString address = arguments(parser, 1, "give the new directory").front();
        // Without --path an empty string goes through, and addDirectory then needs a name taken
        // from the address.
        const QString path =
            parser.isSet(QStringLiteral("path"))
                ? QFileInfo(parser.value(QStringLiteral("path"))).absoluteFilePath()
                : QString();
        // mkdir accepts only the LOGIN:/PATH/NAME form: "/bob/pub/new" has no colon and "bob:"
        // names only the root, so both are refused before any lookup.
        if (!address.contains(u':') || address.endsWith(u':'))
            throw UsageError{QStringLiteral("name the new directory: LOGIN:/PATH/NAME")};
        return addDirectory(context, parser, address, path, AtExistingDirectory::Refuse);
    }
};

// ---- dir link ---------------------------------------------------------------------------

class CDirLink : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir link"); }
    QString summary() const override
    {
        return QStringLiteral("Add a link that leads into another directory.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(QStringLiteral("link"),
                                     QStringLiteral("The new link as LOGIN:/PATH/NAME."));
        parser.addPositionalArgument(QStringLiteral("target"),
                                     QStringLiteral("The directory it leads to, LOGIN:/PATH."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = arguments(parser, 2, "give the new link and its target");
        CLookup lookup(context, parser);
        const auto target = lookup.entry(args[1]);
        // The target is resolved first, and the new place only when the target exists, so a bad
        // target produces one failure and no second lookup.
        const auto place = target ? lookup.newEntry(args[0]) : std::nullopt;
        if (!place)
            return kFailed;
        QString name = place->name;
        // Unlike a directory, a link cannot take its name from anywhere else, so the address must
        // end in one.
        if (name.isEmpty())
            throw UsageError{QStringLiteral("name the new link: LOGIN:/PATH/NAME")};
        CTreeAdmin tree(context.db(), context.prompter());
        // The link row records the target entry's id.
        return tree.addLink(place->parentId, name, target->id) ? kDone : kFailed;
    }
};

// ---- dir move ---------------------------------------------------------------------------

class CDirMove : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir move"); }
    QString summary() const override
    {
        return QStringLiteral("Move a directory into another one (its host directory stays).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(QStringLiteral("directory"), addressHelp());
        parser.addPositionalArgument(QStringLiteral("target"),
                                     QStringLiteral("The directory to move it into."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = arguments(parser, 2, "give the directory and the target");
        CLookup lookup(context, parser);
        const auto moved = lookup.entry(args[0]);
        // The same chaining as dir link: the target is looked up only once the moved directory has
        // been found, and an empty target covers both failures.
        const auto target = moved ? lookup.entry(args[1]) : std::nullopt;
        if (!target)
            return kFailed;
        CTreeAdmin tree(context.db(), context.prompter());
        // The target as a directory row of its own: a link is not a place to move into.
        return tree.moveDirectory(moved->id, target->id) ? kDone : kFailed;
    }
};

// ---- dir delete ---------------------------------------------------------------------------

class CDirDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("dir delete"); }
    QString summary() const override
    {
        return QStringLiteral("Delete a directory with everything below it, or a link.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("physical"),
                          QStringLiteral("Delete the host files and directories too.")});
        parser.addPositionalArgument(QStringLiteral("directory"), addressHelp());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString address = arguments(parser, 1, "give one directory or link").front();
        CLookup lookup(context, parser);
        const auto entry = lookup.entry(address);
        if (!entry)
            return kFailed;
        CTreeAdmin tree(context.db(), context.prompter());
        // The row is reopened by id to tell a directory from a link, because the lookup result is
        // used here only for its id.
        data::CDBFile row(context.db());
        TreeNode node;
        node.id = entry->id;
        if (!row.openById(entry->id) || !row.m_Directory)
            node.kind = TreeNode::Kind::User; // neither a directory nor a link
        else
            node.kind = row.m_Link != 0 ? TreeNode::Kind::Link : TreeNode::Kind::Directory;
        // The --physical choice is put on the prompter before tree.remove runs, so the removal
        // sees it as the check box of its confirmation.
        context.prompter().setCheckBox(parser.isSet(QStringLiteral("physical")));
        return tree.remove(node) ? kDone : kFailed;
    }
};

} // namespace

std::vector<std::unique_ptr<CCommand>> directoryCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    // The order here is the order findCommand tries these commands in; no name is a word-prefix of
    // another.
    commands.push_back(std::make_unique<CDirList>());
    commands.push_back(std::make_unique<CDirAttach>());
    commands.push_back(std::make_unique<CDirMkdir>());
    commands.push_back(std::make_unique<CDirLink>());
    commands.push_back(std::make_unique<CDirMove>());
    commands.push_back(std::make_unique<CDirDelete>());
    return commands;
}

} // namespace wharfside::cli
