// ftp domain list|show|add|edit|delete|rules
#include "admin_lookup.h"
#include "command_registry.h"
#include "domain_admin.h"
#include "output_table.h"
#include "rule_lines.h"

#include <QFile>
#include <QFileInfo>

namespace wharfside::cli {

using admin::CDomainAdmin;
using admin::CRuleList;
using admin::DomainTexts;

namespace {

QString onlyName(const QCommandLineParser& parser)
{
    // Exactly one positional argument; the same check serves show, add, edit and delete.
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("give one domain name")};
    return args.front();
}

void addTextOptions(QCommandLineParser& parser)
{
    // Shared by domain add and edit. The lengths in the help texts are not checked here.
    parser.addOptions({
        {QStringLiteral("ip"),
         QStringLiteral("The local IPv4 or IPv6 address that selects the domain."),
         QStringLiteral("ADDRESS")},
        {QStringLiteral("motd"), QStringLiteral("Message of the day (2048 characters)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("motd-file"), QStringLiteral("Read the message of the day from FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("header"),
         QStringLiteral("Text at the head of generated index files (255 characters)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("footer"),
         QStringLiteral("Text at the end of generated index files (255 characters)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("certificate"),
         QStringLiteral("The domain's own TLS certificate chain (PEM), given with --key; "
                        "\"\" for the server's certificate."),
         QStringLiteral("FILE")},
        {QStringLiteral("key"),
         QStringLiteral("The private key (PEM) of the domain's certificate."),
         QStringLiteral("FILE")},
    });
}

// False when the message file cannot be read (said so).
bool applyTextOptions(CCommandContext& context, const QCommandLineParser& parser, DomainTexts& t)
{
    // Each field changes only when its option is given, so edit keeps every text the user did not
    // name.
    if (parser.isSet(QStringLiteral("ip")))
        t.ip = parser.value(QStringLiteral("ip"));
    if (parser.isSet(QStringLiteral("motd")))
        t.motd = parser.value(QStringLiteral("motd"));
    // Read after --motd, so the file wins when both are given. The whole file is read and decoded
    // as UTF-8.
    if (parser.isSet(QStringLiteral("motd-file"))) {
        QFile file(parser.value(QStringLiteral("motd-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            context.complain(
                QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return false;
        }
        t.motd = QString::fromUtf8(file.readAll());
    }
    if (parser.isSet(QStringLiteral("header")))
        t.textHeader = parser.value(QStringLiteral("header"));
    if (parser.isSet(QStringLiteral("footer")))
        t.textFooter = parser.value(QStringLiteral("footer"));
    // The server reads the files by these names from its own working folder.
    const auto absolute = [](const QString& path) {
        // A blank or all-space value becomes an empty string; anything else is made absolute
        // against the command's working directory.
        return path.trimmed().isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    };
    if (parser.isSet(QStringLiteral("certificate"))) {
        t.certificateFile = absolute(parser.value(QStringLiteral("certificate")));
        // Example: --certificate "" alone clears both files. --certificate "" --key k.pem clears
        // only the certificate and then sets the key below.
        if (t.certificateFile.isEmpty() && !parser.isSet(QStringLiteral("key")))
            t.keyFile.clear(); // back to the server's certificate
    }
    if (parser.isSet(QStringLiteral("key")))
        t.keyFile = absolute(parser.value(QStringLiteral("key")));
    return true;
}

class CDomainList : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain list"); }
    QString summary() const override { return QStringLiteral("List the domains."); }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser&) const override
    {
        COutputTable table({{QStringLiteral("Name"), QStringLiteral("name")},
                            {QStringLiteral("IP"), QStringLiteral("ip")},
                            {QStringLiteral("Message of the day"), QStringLiteral("motd")}});
        for (const auto& row : CDomainAdmin(context.db(), context.prompter()).list())
            table.add({row.texts.name, row.texts.ip,
                       context.json() ? row.texts.motd : row.texts.motd.section(u'\n', 0, 0)});
        table.print(context.out(), context.json());
        return kDone;
    }
};

class CDomainShow : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain show"); }
    QString summary() const override { return QStringLiteral("Show the texts of a domain."); }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The domain."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto id = lookup.domain(onlyName(parser));
        // Texts are fetched only when the domain was found; an empty result from either step
        // returns kFailed.
        const auto t =
            id ? CDomainAdmin(context.db(), context.prompter()).texts(*id) : std::nullopt;
        if (!t)
            return kFailed;
        COutputRecord record;
        record.add(QStringLiteral("Name"), QStringLiteral("name"), t->name);
        record.add(QStringLiteral("IP"), QStringLiteral("ip"), t->ip);
        record.add(QStringLiteral("Message of the day"), QStringLiteral("motd"), t->motd);
        record.add(QStringLiteral("Index header"), QStringLiteral("text_header"), t->textHeader);
        record.add(QStringLiteral("Index footer"), QStringLiteral("text_footer"), t->textFooter);
        record.add(QStringLiteral("TLS certificate"), QStringLiteral("tls_certificate"),
                   t->certificateFile);
        record.add(QStringLiteral("TLS key"), QStringLiteral("tls_key"), t->keyFile);
        CRuleList rules(context.prompter());
        // Runs only after the texts were found, so *id is set here.
        rules.load(context.db(), *id);
        record.add(QStringLiteral("Address rules"), QStringLiteral("rules"),
                   rules.lines().join(u'\n').replace(u'\t', u' '));
        record.print(context.out(), context.json());
        return kDone;
    }
};

class CDomainAdd : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain add"); }
    QString summary() const override
    {
        return QStringLiteral("Add a domain with its system group, anonymous user and root.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The new domain."));
        addTextOptions(parser);
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        // Starts from the defaults newDomain() gives; the positional name and any text options are
        // then laid over them.
        DomainTexts texts = CDomainAdmin::newDomain();
        texts.name = onlyName(parser);
        if (!applyTextOptions(context, parser, texts))
            return kFailed;
        if (!CDomainAdmin(context.db(), context.prompter()).add(texts))
            return kFailed;
        context.note(QStringLiteral("added domain %1").arg(texts.name));
        return kDone;
    }
};

class CDomainEdit : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain edit"); }
    QString summary() const override
    {
        return QStringLiteral("Change the name or texts of a domain; the others stay.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The domain."));
        parser.addOption(
            {QStringLiteral("name"), QStringLiteral("A new name."), QStringLiteral("NEW")});
        addTextOptions(parser);
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto id = lookup.domain(onlyName(parser));
        CDomainAdmin domains(context.db(), context.prompter());
        // Edit starts from the stored texts so unset options keep their values.
        std::optional<DomainTexts> texts = id ? domains.texts(*id) : std::nullopt;
        if (!texts)
            return kFailed;
        if (parser.isSet(QStringLiteral("name")))
            texts->name = parser.value(QStringLiteral("name"));
        if (!applyTextOptions(context, parser, *texts))
            return kFailed;
        return domains.edit(*id, *texts) ? kDone : kFailed;
    }
};

class CDomainDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain delete"); }
    QString summary() const override
    {
        return QStringLiteral("Delete a domain and every record of it (host files stay).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The domain."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        CLookup lookup(context, parser);
        const auto id = lookup.domain(onlyName(parser));
        if (!id || !CDomainAdmin(context.db(), context.prompter()).remove(*id))
            return kFailed;
        // onlyName is called again here only for the message; after a successful delete it still
        // holds the name the user gave.
        context.note(QStringLiteral("deleted domain %1").arg(onlyName(parser)));
        return kDone;
    }
};

class CDomainRules : public CCommand {
public:
    QString name() const override { return QStringLiteral("domain rules"); }
    QString summary() const override
    {
        return QStringLiteral("List or change a domain's address rules (first match decides).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The domain."));
        parser.addPositionalArgument(
            QStringLiteral("change"),
            QStringLiteral("One of: admit PATTERN, block PATTERN (added last), delete N, up N, "
                           "down N (N counts from 1). A pattern is four parts joined by dots, "
                           "each * (any value), nnn (exact value) or nnn-nnn (range)."),
            QStringLiteral("[admit|block|delete|up|down ARG]"));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = parser.positionalArguments();
        // One argument lists the rules; three apply a change first. Two arguments are a usage
        // error.
        if (args.size() != 1 && args.size() != 3)
            throw UsageError{QStringLiteral("give the domain, and a change with its argument")};
        CLookup lookup(context, parser);
        const auto id = lookup.domain(args[0]);
        CDomainAdmin domains(context.db(), context.prompter());
        // The texts are loaded even for a plain listing, because saving a change goes through
        // edit(), which takes the texts along with the rules.
        const auto texts = id ? domains.texts(*id) : std::nullopt;
        if (!texts)
            return kFailed;
        CRuleList rules(context.prompter());
        rules.load(context.db(), *id);
        // The change is made in memory first and written by edit() only if it succeeded; the table
        // then shows the rules as they are now.
        if (args.size() == 3 && !change(context, rules, args[1], args[2]))
            return kFailed;
        if (args.size() == 3 && !domains.edit(*id, *texts, &rules))
            return kFailed;
        COutputTable table({{QStringLiteral("N"), QStringLiteral("n"), true},
                            {QStringLiteral("Rule"), QStringLiteral("rule")},
                            {QStringLiteral("Pattern"), QStringLiteral("pattern")}});
        int n = 0;
        for (const QString& line : rules.lines())
            table.add({++n, line.section(u'\t', 0, 0), line.section(u'\t', 1)});
        table.print(context.out(), context.json());
        return kDone;
    }

private:
    // admit and block are checked before any number parsing, since their argument is a pattern.
    // For the others, "3" becomes index 2. Any other word with a non-numeric argument gets the
    // "takes the number" usage error naming that word, and one with a numeric argument gets
    // "unknown change".
    static bool change(CCommandContext& context, CRuleList& rules, const QString& what,
                       const QString& argument)
    {
        if (what == u"admit")
            return rules.admit(argument);
        if (what == u"block")
            return rules.block(argument);
        bool ok = false;
        const qsizetype index = argument.toLongLong(&ok) - 1;
        if (!ok)
            throw UsageError{QStringLiteral("%1 takes the number of a rule").arg(what)};
        bool done = false;
        if (what == u"delete")
            done = rules.remove(index);
        else if (what == u"up")
            done = rules.up(index);
        else if (what == u"down")
            done = rules.down(index);
        else
            throw UsageError{QStringLiteral("unknown change \"%1\"").arg(what)};
        // The complaint covers only delete, up and down; admit and block return their result
        // without a message here.
        if (!done)
            context.complain(QStringLiteral("rule %1 cannot be moved or deleted that way (there "
                                            "are %2 rules)")
                                 .arg(argument)
                                 .arg(rules.lines().size()));
        return done;
    }
};

} // namespace

std::vector<std::unique_ptr<CCommand>> domainCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    // The order here is the order findCommand tries these commands in.
    commands.push_back(std::make_unique<CDomainList>());
    commands.push_back(std::make_unique<CDomainShow>());
    commands.push_back(std::make_unique<CDomainAdd>());
    commands.push_back(std::make_unique<CDomainEdit>());
    commands.push_back(std::make_unique<CDomainDelete>());
    commands.push_back(std::make_unique<CDomainRules>());
    return commands;
}

} // namespace wharfside::cli
