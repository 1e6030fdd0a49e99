// ftp index DIR, ftp describe DIR
#include "admin_lookup.h"
#include "command_registry.h"
#include "index_files.h"
#include "output_table.h"

namespace wharfside::cli {

using tools::CIndexFiles;

namespace {

// Help text shared by the positional argument of both index and describe, so the two commands
// accept a directory in the same forms.
QString directoryHelp()
{
    return QStringLiteral(
        "LOGIN:/PATH or /LOGIN/PATH, a directory from the user's root (LOGIN alone: the "
        "root).");
}

// The directory the one argument names; a link stands for the directory it leads to.
std::optional<qint32> namedDirectory(CCommandContext& context, const QCommandLineParser& parser)
{
    // Exactly one directory must be named. Zero or several arguments raise a UsageError whose text
    // comes from CIndexFiles, instead of returning an empty result.
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw UsageError{CIndexFiles::selectDirectory()};
    // CLookup is given the parser, so options such as the domain option added in configure can
    // shape how the address is resolved.
    CLookup lookup(context, parser);
    const auto entry = lookup.entry(args.front());
    // An address that does not resolve gives no directory, and the caller turns that into kFailed.
    // No further message is written here.
    if (!entry)
        return std::nullopt;
    // A directoryId of zero marks an entry that is neither a directory nor a link to one. A link's
    // directoryId is returned rather than its own id, so index and describe act on the directory
    // it leads to.
    if (entry->directoryId == 0) {
        context.complain(QStringLiteral("%1 is not a directory").arg(args.front()));
        return std::nullopt;
    }
    return entry->directoryId;
}

class CIndexCommand : public CCommand {
public:
    QString name() const override { return QStringLiteral("index"); }
    QString summary() const override
    {
        return QStringLiteral("Write index.txt into a directory's host directory and those "
                              "below.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("no-subdirs"),
                          QStringLiteral("Only this directory, not those below.")});
        parser.addOption({QStringLiteral("skip-blank"),
                          QStringLiteral("Leave out entries without a short description.")});
        parser.addPositionalArgument(QStringLiteral("directory"), directoryHelp());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const auto directory = namedDirectory(context, parser);
        if (!directory)
            return kFailed;
        tools::IndexOptions options;
        // Subdirectories are included by default and only switched off by --no-subdirs.
        options.includeSubdirectories = !parser.isSet(QStringLiteral("no-subdirs"));
        options.skipBlank = parser.isSet(QStringLiteral("skip-blank"));
        COutputRecord record;
        // The count returned by createIndex is recorded under a readable label and a machine key.
        // print then picks text or JSON from context.json().
        record.add(QStringLiteral("Index files written"), QStringLiteral("written"),
                   CIndexFiles(context.db()).createIndex(*directory, options));
        record.print(context.out(), context.json());
        return kDone;
    }
};

class CDescribeCommand : public CCommand {
public:
    QString name() const override { return QStringLiteral("describe"); }
    QString summary() const override
    {
        return QStringLiteral("Fill entries' descriptions from files next to their host "
                              "files.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("txt"),
                          QStringLiteral("Long description from the matching .txt file.")});
        parser.addOption({QStringLiteral("doc"),
                          QStringLiteral("Long description from the matching .doc file (when "
                                         "there is no .txt file).")});
        parser.addOption({QStringLiteral("descript-ion"),
                          QStringLiteral("Short description from the directory's "
                                         "descript.ion file.")});
        parser.addOption({QStringLiteral("first-line"),
                          QStringLiteral("Short description = first line of the long one.")});
        parser.addOption({QStringLiteral("all"),
                          QStringLiteral("Replace descriptions that are filled in too.")});
        parser.addOption(
            {QStringLiteral("subdirs"), QStringLiteral("Also every directory below.")});
        parser.addPositionalArgument(QStringLiteral("directory"), directoryHelp());
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        // All options are read before the directory is resolved. Unknown argument counts therefore
        // still fail with a UsageError from namedDirectory.
        tools::DescriptionOptions options;
        options.txtFile = parser.isSet(QStringLiteral("txt"));
        options.docFile = parser.isSet(QStringLiteral("doc"));
        options.descriptIon = parser.isSet(QStringLiteral("descript-ion"));
        options.firstLine = parser.isSet(QStringLiteral("first-line"));
        // The flag is inverted: without --all, only entries whose description is still empty are
        // filled.
        options.onlyBlank = !parser.isSet(QStringLiteral("all"));
        options.includeSubdirectories = parser.isSet(QStringLiteral("subdirs"));
        const auto directory = namedDirectory(context, parser);
        if (!directory)
            return kFailed;
        const int changed =
            CIndexFiles(context.db()).addDescriptions(*directory, options, context.prompter());
        // A negative count signals failure. Zero is a valid result, meaning nothing needed
        // changing.
        if (changed < 0)
            return kFailed;
        COutputRecord record;
        record.add(QStringLiteral("Entries changed"), QStringLiteral("changed"), changed);
        record.print(context.out(), context.json());
        return kDone;
    }
};

} // namespace

// Each factory returns a list holding one command. Ownership passes to the caller through the
// unique_ptr.
std::vector<std::unique_ptr<CCommand>> indexCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CIndexCommand>());
    return commands;
}

std::vector<std::unique_ptr<CCommand>> describeCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CDescribeCommand>());
    return commands;
}

} // namespace wharfside::cli
