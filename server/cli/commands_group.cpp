// ftp group list|add|edit|delete|rights
#include "admin_lookup.h"
#include "command_registry.h"
#include "field_rules.h"
#include "group_admin.h"
#include "output_table.h"

#include <algorithm>

namespace wharfside::cli {

using admin::CGroupAdmin;
using admin::GroupSheet;

namespace {

// Exactly one positional argument, the group name; namedGroup and the delete note both read it
// through here.
QString onlyName(const QCommandLineParser& parser)
{
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("give one group name")};
    return args.front();
}

// Built anew on each call; isSet and value find an equal option by its name "rights", so it can be
// passed again after configure.
QCommandLineOption rightsOption()
{
    return QCommandLineOption(
        QStringLiteral("rights"),
        QStringLiteral("The SITE commands the members may use, by name or number, separated by "
                       "commas (\"\" for none); \"group rights\" lists them."),
        QStringLiteral("LIST"));
}

// The identifiers of a list of SITE command names or numbers.
std::vector<qint32> parseRights(const QString& list, const std::vector<admin::SiteCommand>& all)
{
    // Empty items are skipped, so "" gives an empty list and clears every right. Example: "5,
    // dele" trims to "5", which as a number is matched only by id, and "dele", which is matched by
    // name with any case; an unknown word throws, so no partial list comes back. The order and any
    // repeats of the input are kept.
    std::vector<qint32> ids;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        const QString word = item.trimmed();
        bool isNumber = false;
        const int number = word.toInt(&isNumber);
        const auto found = std::find_if(all.begin(), all.end(), [&](const admin::SiteCommand& c) {
            return isNumber ? c.id == number : c.name.compare(word, Qt::CaseInsensitive) == 0;
        });
        if (found == all.end())
            throw UsageError{QStringLiteral("there is no SITE command \"%1\"").arg(word)};
        ids.push_back(found->id);
    }
    return ids;
}

// The members' speed limits, for groups as for users.
struct RateOption {
    // Each entry ties a command-line option to the GroupSheet field it sets through a pointer to
    // member, so one table drives registering, parsing and showing the rates.
    const char* option;
    const char* help;
    qint64 GroupSheet::*member;
};
const RateOption kRateOptions[] = {
    {"download-rate",
     "The members' download speed limit in KiB/s where they have none of their "
     "own (0: none).",
     &GroupSheet::downloadRate},
    {"upload-rate",
     "The members' upload speed limit in KiB/s where they have none of their "
     "own (0: none).",
     &GroupSheet::uploadRate},
};

void addRateOptions(QCommandLineParser& parser)
{
    // Each rate option takes a value named N.
    for (const auto& r : kRateOptions)
        parser.addOption(
            {QString::fromLatin1(r.option), QString::fromLatin1(r.help), QStringLiteral("N")});
}

// False when a value is not a whole number (the message has been shown).
bool applyRateOptions(const QCommandLineParser& parser, GroupSheet& sheet,
                      data::IPrompter& prompter)
{
    // Only the options that were given are applied. admin::fields::integer converts the text and
    // reports a bad value through the prompter, and the first bad value stops the loop with
    // earlier rates already written into the sheet, which the callers then drop. Example:
    // --download-rate 512 sets downloadRate to 512.
    for (const auto& r : kRateOptions) {
        const QString option = QString::fromLatin1(r.option);
        if (!parser.isSet(option))
            continue;
        const std::optional<qint64> n = admin::fields::integer(parser.value(option), prompter);
        if (!n)
            return false;
        sheet.*r.member = *n;
    }
    return true;
}

std::optional<qint32> namedGroup(CLookup& lookup, const QCommandLineParser& parser)
{
    // The domain is resolved before the group name is looked up in it, and either failing gives
    // nothing; onlyName throws when the count of names is wrong.
    const auto domainId = lookup.domain();
    return domainId ? lookup.group(onlyName(parser), *domainId) : std::nullopt;
}

class CGroupList : public CCommand {
public:
    QString name() const override { return QStringLiteral("group list"); }
    QString summary() const override { return QStringLiteral("List the groups."); }
    void configure(QCommandLineParser& parser) const override
    {
        // Unlike the other group commands this --domain is only a filter, and it is compared by
        // exact domain name against each listed row.
        parser.addOption({QStringLiteral("domain"),
                          QStringLiteral("Only the groups of this domain."),
                          QStringLiteral("NAME")});
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const bool oneDomain = parser.isSet(QStringLiteral("domain"));
        COutputTable table({{QStringLiteral("Name"), QStringLiteral("name")},
                            {QStringLiteral("Domain"), QStringLiteral("domain")},
                            {QStringLiteral("Comment"), QStringLiteral("comment")}});
        // Every group is read, and the domain filter is applied here rather than in the query.
        for (const auto& row : CGroupAdmin(context.db(), context.prompter()).list())
            if (!oneDomain || row.domainName == parser.value(QStringLiteral("domain")))
                table.add({row.name, row.domainName, row.comment});
        table.print(context.out(), context.json());
        return kDone;
    }
};

class CGroupAdd : public CCommand {
public:
    QString name() const override { return QStringLiteral("group add"); }
    QString summary() const override { return QStringLiteral("Add a group to a domain."); }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(
            QStringLiteral("name"),
            QStringLiteral("The name (20 characters); stored in small letters up to the first "
                           "character that is not a letter, digit or _."));
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("comment"), QStringLiteral("A comment (80 characters)."),
                          QStringLiteral("TEXT")});
        parser.addOption(rightsOption());
        addRateOptions(parser);
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto domainId = lookup.domain();
        if (!domainId)
            return kFailed;
        CGroupAdmin groups(context.db(), context.prompter());
        // The name and comment come from the arguments, and the comment is empty when --comment is
        // absent.
        GroupSheet sheet{onlyName(parser), parser.value(QStringLiteral("comment")), {}};
        // parseRights throws on an unknown command before anything is added.
        if (parser.isSet(rightsOption()))
            sheet.siteRights = parseRights(parser.value(rightsOption()), groups.siteCommands());
        if (!applyRateOptions(parser, sheet, context.prompter()))
            return kFailed;
        const auto id = groups.add(*domainId, sheet);
        if (!id)
            return kFailed;
        // The note reads the stored name back, which can differ from the name typed since the help
        // says it is stored in small letters.
        context.note(QStringLiteral("added group %1").arg(groups.sheet(*id)->name));
        return kDone;
    }
};

class CGroupEdit : public CCommand {
public:
    QString name() const override { return QStringLiteral("group edit"); }
    QString summary() const override
    {
        return QStringLiteral("Change the name, comment, SITE rights or speed limits of a group.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The group."));
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("name"),
                          QStringLiteral("A new name (not for \"system\")."),
                          QStringLiteral("NEW")});
        parser.addOption({QStringLiteral("comment"), QStringLiteral("A comment (80 characters)."),
                          QStringLiteral("TEXT")});
        parser.addOption(rightsOption());
        addRateOptions(parser);
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto groupId = namedGroup(lookup, parser);
        CGroupAdmin groups(context.db(), context.prompter());
        // The group's current sheet is read first, each given option overwrites only its own
        // field, and a single edit call writes the whole sheet back.
        std::optional<GroupSheet> sheet = groupId ? groups.sheet(*groupId) : std::nullopt;
        if (!sheet)
            return kFailed;
        if (parser.isSet(QStringLiteral("name")))
            sheet->name = parser.value(QStringLiteral("name"));
        if (parser.isSet(QStringLiteral("comment")))
            sheet->comment = parser.value(QStringLiteral("comment"));
        if (parser.isSet(rightsOption()))
            sheet->siteRights = parseRights(parser.value(rightsOption()), groups.siteCommands());
        if (!applyRateOptions(parser, *sheet, context.prompter()))
            return kFailed;
        return groups.edit(*groupId, *sheet) ? kDone : kFailed;
    }
};

class CGroupShow : public CCommand {
public:
    QString name() const override { return QStringLiteral("group show"); }
    QString summary() const override
    {
        return QStringLiteral("Show a group's comment and speed limits.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The group."));
        parser.addOption(domainOption());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto groupId = namedGroup(lookup, parser);
        const std::optional<GroupSheet> sheet =
            groupId ? CGroupAdmin(context.db(), context.prompter()).sheet(*groupId) : std::nullopt;
        if (!sheet)
            return kFailed;
        COutputRecord record;
        record.add(QStringLiteral("Name"), QStringLiteral("name"), sheet->name);
        // The domain printed is the --domain value as given, not a value read from the group.
        record.add(QStringLiteral("Domain"), QStringLiteral("domain"),
                   parser.value(domainOption()));
        record.add(QStringLiteral("Comment"), QStringLiteral("comment"), sheet->comment);
        // Each rate row uses the option's name as both its label and its JSON key.
        for (const auto& r : kRateOptions)
            record.add(QString::fromLatin1(r.option), QString::fromLatin1(r.option),
                       (*sheet).*r.member);
        record.print(context.out(), context.json());
        return kDone;
    }
};

class CGroupDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("group delete"); }
    QString summary() const override
    {
        return QStringLiteral("Delete a group; its users and entries go to the system group.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The group."));
        parser.addOption(domainOption());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto groupId = namedGroup(lookup, parser);
        // The group must be found and removed, or kFailed is returned; the note then repeats the
        // name as it was typed.
        if (!groupId || !CGroupAdmin(context.db(), context.prompter()).removeFromList(*groupId))
            return kFailed;
        context.note(QStringLiteral("deleted group %1").arg(onlyName(parser)));
        return kDone;
    }
};

class CGroupRights : public CCommand {
public:
    QString name() const override { return QStringLiteral("group rights"); }
    QString summary() const override
    {
        return QStringLiteral("List the SITE commands and which a group may use.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The group."));
        parser.addOption(domainOption());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto groupId = namedGroup(lookup, parser);
        if (!groupId)
            return kFailed;
        CGroupAdmin groups(context.db(), context.prompter());
        // The rights granted to the group are read once, and each SITE command is then marked by
        // whether its id is among them.
        const std::vector<qint32> granted = groups.rightsOf(*groupId);
        COutputTable table({{QStringLiteral("ID"), QStringLiteral("id"), true},
                            {QStringLiteral("Command"), QStringLiteral("command")},
                            {QStringLiteral("Granted"), QStringLiteral("granted")},
                            {QStringLiteral("Help"), QStringLiteral("help")}});
        for (const auto& c : groups.siteCommands())
            table.add({c.id, c.name,
                       std::find(granted.begin(), granted.end(), c.id) != granted.end(), c.help});
        table.print(context.out(), context.json());
        return kDone;
    }
};

} // namespace

// Gives fresh instances of the six group commands, with show listed right after list.
std::vector<std::unique_ptr<CCommand>> groupCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CGroupList>());
    commands.push_back(std::make_unique<CGroupShow>());
    commands.push_back(std::make_unique<CGroupAdd>());
    commands.push_back(std::make_unique<CGroupEdit>());
    commands.push_back(std::make_unique<CGroupDelete>());
    commands.push_back(std::make_unique<CGroupRights>());
    return commands;
}

} // namespace wharfside::cli
