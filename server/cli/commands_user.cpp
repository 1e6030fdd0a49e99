// ftp user list|show|add|edit|passwd|delete
#include "account_store.h"
#include "accounts.h"
#include "admin_lookup.h"
#include "command_registry.h"
#include "field_rules.h"
#include "output_table.h"
#include "records.h"
#include "tree_admin.h"
#include "user_admin.h"
#include "user_with_directory.h"

#include <QFileInfo>

namespace wharfside::cli {

using admin::CTreeAdmin;
using admin::CUserAdmin;
using admin::UserSheet;

namespace {

// The fields of the user sheet as options, one table per kind of value.
struct TextField {
    // The option name, its help text, and a pointer to the UserSheet member it sets. The same
    // tables drive the option list, applySheetOptions and the record of "user show", so a new
    // field needs only one entry.
    const char* option;
    const char* help;
    QString UserSheet::*member;
};
// The listed character limits appear only in the help text; nothing in this table enforces them.
const TextField kTextFields[] = {
    {"name", "Full name (50 characters).", &UserSheet::name},
    {"start-dir", "Virtual directory the session starts in.", &UserSheet::startDirectory},
    {"address1", "First address line (50 characters).", &UserSheet::address1},
    {"address2", "Second address line (50 characters).", &UserSheet::address2},
    {"city", "City (30 characters).", &UserSheet::city},
    {"state", "State (2 characters).", &UserSheet::state},
    {"postal", "Postal code (20 characters).", &UserSheet::postal},
    {"country", "Country (30 characters).", &UserSheet::country},
    {"phone-home", "Home phone (50 characters).", &UserSheet::phoneHome},
    {"phone-work", "Work phone (50 characters).", &UserSheet::phoneWork},
    {"phone-fax", "Fax (50 characters).", &UserSheet::phoneFax},
    {"email", "E-mail address (64 characters).", &UserSheet::email},
    {"message", "Text sent at the head of the login reply (2048 characters).", &UserSheet::message},
    {"notes", "The administrator's notes (2048 characters).", &UserSheet::notes},
};
// Numeric fields are held as qint64 in the sheet, whatever range the help text gives.
struct NumberField {
    const char* option;
    const char* help;
    qint64 UserSheet::*member;
};
// Ranges such as 0 to 255 for max-logins are not checked when the option is read. Add and edit
// call checkSheet after applying the options.
const NumberField kNumberFields[] = {
    {"max-logins", "Sessions that may be logged in at once, 0 to 255 (new users: 1).",
     &UserSheet::maxLogins},
    {"uploads", "Count of completed uploads.", &UserSheet::uploads},
    {"downloads", "Count of started downloads.", &UserSheet::downloads},
    {"ratio", "Download:upload ratio 1:N, 0 to 100 (0: none).", &UserSheet::ratio},
    {"space-limit", "Upload allowance in thousands of bytes (0: unlimited).",
     &UserSheet::spaceLimit},
    {"download-rate", "Download speed limit in KiB/s (0: the group's, else none).",
     &UserSheet::downloadRate},
    {"upload-rate", "Upload speed limit in KiB/s (0: the group's, else none).",
     &UserSheet::uploadRate},
};
// The flags take "yes" or "no" as their option value.
struct FlagField {
    const char* option;
    const char* help;
    bool UserSheet::*member;
};
// These defaults for new users come from CUserAdmin::newUser, not from this table.
const FlagField kFlagFields[] = {
    {"locked", "yes refuses every login to the account.", &UserSheet::locked},
    {"delete-own", "The user may delete files they own (new users: yes).",
     &UserSheet::deleteOwnFiles},
    {"overwrite-own", "The user may overwrite files they own (new users: yes).",
     &UserSheet::overwriteOwnFiles},
    {"rename-own", "The user may rename files they own (new users: yes).",
     &UserSheet::renameOwnFiles},
};

// The option names and help texts in the tables are plain char strings and are read as Latin-1.
QString latin(const char* s)
{
    return QString::fromLatin1(s);
}

// Each kind of field gets its own value name in the help: TEXT, N or yes|no.
void addSheetOptions(QCommandLineParser& parser)
{
    for (const auto& f : kTextFields)
        parser.addOption({latin(f.option), latin(f.help), QStringLiteral("TEXT")});
    for (const auto& f : kNumberFields)
        parser.addOption({latin(f.option), latin(f.help), QStringLiteral("N")});
    for (const auto& f : kFlagFields)
        parser.addOption({latin(f.option), latin(f.help), QStringLiteral("yes|no")});
}

// Puts the values of the options given into the sheet. False when a number field
// refuses its text (the message has been shown).
bool applySheetOptions(const QCommandLineParser& parser, UserSheet& sheet,
                       data::IPrompter& prompter)
{
    // Only options that were given are written, and every other sheet field keeps its value. That
    // is how edit keeps the stored fields and add keeps the newUser defaults.
    for (const auto& f : kTextFields)
        if (parser.isSet(latin(f.option)))
            sheet.*f.member = parser.value(latin(f.option));
    // Number fields stop at the first refused value. Fields written before it stay changed in the
    // sheet, but the caller returns kFailed without storing anything.
    for (const auto& f : kNumberFields) {
        if (!parser.isSet(latin(f.option)))
            continue;
        const std::optional<qint64> n =
            admin::fields::integer(parser.value(latin(f.option)), prompter);
        if (!n)
            return false;
        sheet.*f.member = *n;
    }
    // Flag values are turned into booleans by yesNo, which is given the option name along with the
    // text.
    for (const auto& f : kFlagFields)
        if (parser.isSet(latin(f.option)))
            sheet.*f.member = yesNo(latin(f.option), parser.value(latin(f.option)));
    return true;
}

// Exactly one positional argument is accepted. None or two, as in "user show a b", throw "give one
// login".
QString onlyArgument(const QCommandLineParser& parser, const char* what)
{
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("give one %1").arg(latin(what))};
    return args.front();
}

// Add and edit both use --group, with different help texts.
QCommandLineOption groupOption(const char* help)
{
    return QCommandLineOption(QStringLiteral("group"), latin(help), QStringLiteral("NAME"));
}

// ---- user list ----------------------------------------------------------------------

class CUserList : public CCommand {
public:
    QString name() const override { return QStringLiteral("user list"); }
    QString summary() const override { return QStringLiteral("List the users."); }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption({QStringLiteral("domain"),
                          QStringLiteral("Only the users of this domain."),
                          QStringLiteral("NAME")});
    }
    // Every user is listed first and the domain filter is applied here, by exact equality of the
    // domain name. Without --domain every row is kept.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const bool oneDomain = parser.isSet(QStringLiteral("domain"));
        const QString domain = parser.value(QStringLiteral("domain"));
        COutputTable table({{QStringLiteral("Login"), QStringLiteral("login")},
                            {QStringLiteral("Domain"), QStringLiteral("domain")},
                            {QStringLiteral("Group"), QStringLiteral("group")},
                            {QStringLiteral("Last On"), QStringLiteral("last_on")}});
        for (const auto& row : CUserAdmin(context.db(), context.prompter()).list())
            if (!oneDomain || row.domainName == domain)
                table.add({row.login, row.domainName, row.groupName, row.lastOn});
        table.print(context.out(), context.json());
        return kDone;
    }
};

// ---- user show -----------------------------------------------------------------------

class CUserShow : public CCommand {
public:
    QString name() const override { return QStringLiteral("user show"); }
    QString summary() const override { return QStringLiteral("Show every field of a user."); }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addOption(domainOption());
        parser.addPositionalArgument(QStringLiteral("login"), QStringLiteral("The user."));
    }
    // CLookup resolves the login within the domain given by the options. A failed lookup or sheet
    // load returns kFailed; CLookup and CUserAdmin show their own messages through the context and
    // prompter they are given.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString login = onlyArgument(parser, "login");
        CLookup lookup(context, parser);
        const auto userId = lookup.user(login);
        if (!userId)
            return kFailed;
        CUserAdmin users(context.db(), context.prompter());
        const std::optional<UserSheet> s = users.sheet(*userId);
        if (!s)
            return kFailed;
        COutputRecord record;
        record.add(QStringLiteral("Login"), QStringLiteral("login"), s->login);
        // The Domain shown is the option's text as given, not a name read back from the user
        // record.
        record.add(QStringLiteral("Domain"), QStringLiteral("domain"),
                   parser.value(domainOption()));
        record.add(QStringLiteral("Group"), QStringLiteral("group"),
                   data::CAccounts(context.db()).groupName(s->groupId));
        // Only whether a password is set is shown, never the password itself.
        record.add(QStringLiteral("Password"), QStringLiteral("password_set"),
                   s->passwordSet ? QStringLiteral("set") : QStringLiteral("not set"));
        record.add(QStringLiteral("Last On"), QStringLiteral("last_on"), s->lastOn);
        // Sheet fields use the option name as both label and key, so the JSON keys match the
        // options that "user edit" accepts.
        for (const auto& f : kNumberFields)
            record.add(latin(f.option), latin(f.option), (*s).*f.member);
        for (const auto& f : kFlagFields)
            record.add(latin(f.option), latin(f.option), (*s).*f.member);
        for (const auto& f : kTextFields)
            record.add(latin(f.option), latin(f.option), (*s).*f.member);
        record.print(context.out(), context.json());
        return kDone;
    }
};

// ---- user add --------------------------------------------------------------------------

class CUserAdd : public CCommand {
public:
    QString name() const override { return QStringLiteral("user add"); }
    QString summary() const override
    {
        return QStringLiteral("Add a user, with a host directory to work in.");
    }
    QString notes() const override
    {
        return QStringLiteral(
            "A new user may be logged in once at a time (Max Users 1): a client that opens a\n"
            "second connection for its transfers, as many graphical clients do, is refused it\n"
            "(\"530 Too many users for this account or class.\"). --max-logins N raises the\n"
            "limit, here or later with \"user edit LOGIN --max-logins N\".");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(
            QStringLiteral("login"),
            QStringLiteral("The login (15 characters); stored in small letters up to the first "
                           "character that is not a letter, digit or _."));
        parser.addOption(domainOption());
        parser.addOption(groupOption("The user's group (default: system)."));
        parser.addOption(passwordStdinOption());
        parser.addOption({QStringLiteral("no-password"),
                          QStringLiteral("Add the user without a password (no login until "
                                         "one is set with \"user passwd\").")});
        parser.addOption(
            {QStringLiteral("dir"),
             QStringLiteral("Attach this host directory below the user's root, under its last "
                            "name, and start sessions in it (unless --start-dir says "
                            "otherwise). A missing directory is created once confirmed."),
             QStringLiteral("HOSTPATH")});
        addSheetOptions(parser);
    }
    // The steps run in a fixed order: usage checks, domain and group lookup, then building the
    // sheet, then validation, and only then the password and the write.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString login = onlyArgument(parser, "login");
        // Both ways of getting a password cannot be combined with having none, so the pair is
        // refused before anything is looked up.
        if (parser.isSet(QStringLiteral("no-password")) && parser.isSet(passwordStdinOption()))
            throw UsageError{QStringLiteral("give either --no-password or --password-stdin")};
        CLookup lookup(context, parser);
        const auto domainId = lookup.domain();
        if (!domainId)
            return kFailed;
        // Without --group the group named "system" is looked up in the user's domain; if it is
        // missing there, the add fails.
        const QString groupName = parser.isSet(QStringLiteral("group"))
                                      ? parser.value(QStringLiteral("group"))
                                      : QStringLiteral("system");
        const auto groupId = lookup.group(groupName, *domainId);
        if (!groupId)
            return kFailed;

        // newUser supplies the defaults, and the options given then override them.
        UserSheet sheet = CUserAdmin::newUser(*groupId);
        sheet.login = login;
        if (!applySheetOptions(parser, sheet, context.prompter()))
            return kFailed;
        QString hostPath;
        if (parser.isSet(QStringLiteral("dir"))) {
            // A relative --dir is made absolute against the current directory. A path such as "/",
            // whose last part has no name, cannot give the attached directory its name and is
            // refused.
            hostPath = QFileInfo(parser.value(QStringLiteral("dir"))).absoluteFilePath();
            if (QFileInfo(hostPath).fileName().isEmpty())
                throw UsageError{QStringLiteral("--dir needs a directory with a name")};
        }
        CUserAdmin users(context.db(), context.prompter());
        CTreeAdmin tree(context.db(), context.prompter());
        // Field limits and the host path first, so that nobody types a password for a
        // user that cannot be made, and a refused path leaves no user without it.
        if (!users.checkSheet(sheet))
            return kFailed;
        // A taken login is refused before anything is asked about the host path.
        if (const QString cut = admin::cutName(login);
            !cut.isEmpty() && data::CAccountStore(context.db()).userNamed(*domainId, cut)) {
            context.prompter().showMessage(CUserAdmin::loginTaken());
            return kFailed;
        }
        // checkHostPath may ask whether to create a missing directory. The answer is carried in
        // createConfirmed to addUserWithDirectory so that it is not asked twice.
        bool createConfirmed = false;
        if (!hostPath.isEmpty() && !tree.checkHostPath(hostPath, &createConfirmed))
            return kFailed;
        // The password is read only after every check has passed.
        if (!parser.isSet(QStringLiteral("no-password"))) {
            const std::optional<QString> password = readPassword(context, parser);
            if (!password)
                return kFailed;
            sheet.password = *password;
        }
        const bool withDirectory = !hostPath.isEmpty();
        // The last argument is true only when --start-dir was not given. An explicit start
        // directory in the sheet is therefore not replaced by the attached one.
        const std::optional<qint32> userId =
            withDirectory ? admin::addUserWithDirectory(context.db(), context.prompter(), *domainId,
                                                        sheet, hostPath, createConfirmed,
                                                        !parser.isSet(QStringLiteral("start-dir")))
                          : users.add(*domainId, sheet);
        if (!userId)
            return kFailed;
        // The stored login is read back because it can differ from the typed one. With --dir
        // /srv/files, a stored login of bob prints "attached /srv/files as bob:/files".
        const QString stored = users.sheet(*userId)->login;
        context.note(QStringLiteral("added user %1").arg(stored));
        if (withDirectory)
            context.note(QStringLiteral("attached %1 as %2:/%3")
                             .arg(hostPath, stored, QFileInfo(hostPath).fileName()));
        return kDone;
    }
};

// ---- user edit -------------------------------------------------------------------------

class CUserEdit : public CCommand {
public:
    QString name() const override { return QStringLiteral("user edit"); }
    QString summary() const override
    {
        return QStringLiteral("Change fields of a user; the others stay.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("login"), QStringLiteral("The user."));
        parser.addOption(domainOption());
        parser.addOption({QStringLiteral("login"),
                          QStringLiteral("A new login (not for \"anonymous\")."),
                          QStringLiteral("NEW")});
        parser.addOption(groupOption("Move the user to this group (of its domain unless "
                                     "--group-domain names another)."));
        parser.addOption({QStringLiteral("group-domain"),
                          QStringLiteral("The domain of --group's group (default: the user's)."),
                          QStringLiteral("NAME")});
        parser.addOption(
            {QStringLiteral("password"), QStringLiteral("Type a new password (on the terminal).")});
        parser.addOption(passwordStdinOption());
        addSheetOptions(parser);
    }
    // The user's current sheet is loaded and only the options given change it. The rest is written
    // back as it was stored.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString login = onlyArgument(parser, "login");
        CLookup lookup(context, parser);
        const auto domainId = lookup.domain();
        // A domain that is not found leaves userId empty, so the command fails without a user
        // lookup.
        const auto userId = domainId ? lookup.user(login, *domainId) : std::nullopt;
        if (!userId)
            return kFailed;
        CUserAdmin users(context.db(), context.prompter());
        std::optional<UserSheet> sheet = users.sheet(*userId);
        if (!sheet)
            return kFailed;
        if (parser.isSet(QStringLiteral("login")))
            sheet->login = parser.value(QStringLiteral("login"));
        // The --group-domain option alone is a usage error. It is checked only after the user has
        // been found.
        if (parser.isSet(QStringLiteral("group-domain")) && !parser.isSet(QStringLiteral("group")))
            throw UsageError{QStringLiteral("--group-domain goes with --group")};
        // The group is looked up in the --group-domain domain, or else in the user's own domain. A
        // failed lookup of either one ends the command.
        if (parser.isSet(QStringLiteral("group"))) {
            // A group of another domain is looked up all the same: the user administration
            // is what refuses moving a user between domains, with its own message.
            const auto groupDomainId =
                parser.isSet(QStringLiteral("group-domain"))
                    ? lookup.domain(parser.value(QStringLiteral("group-domain")))
                    : domainId;
            const auto groupId =
                groupDomainId ? lookup.group(parser.value(QStringLiteral("group")), *groupDomainId)
                              : std::nullopt;
            if (!groupId)
                return kFailed;
            sheet->groupId = *groupId;
        }
        if (!applySheetOptions(parser, *sheet, context.prompter()))
            return kFailed;
        if (!users.checkSheet(*sheet))
            return kFailed;
        // A password is asked for only with --password or --password-stdin, and readPassword gets
        // the parser so it can tell which was given. Without either, the stored password is kept.
        if (parser.isSet(QStringLiteral("password")) || parser.isSet(passwordStdinOption())) {
            const std::optional<QString> password = readPassword(context, parser);
            if (!password)
                return kFailed;
            sheet->password = *password;
        }
        // edit returns the login as stored, and that is what the note prints.
        const std::optional<QString> stored = users.edit(*userId, *sheet);
        if (!stored)
            return kFailed;
        context.note(QStringLiteral("stored user %1").arg(*stored));
        return kDone;
    }
};

// ---- user passwd -----------------------------------------------------------------------

class CUserPasswd : public CCommand {
public:
    QString name() const override { return QStringLiteral("user passwd"); }
    QString summary() const override
    {
        return QStringLiteral("Set a user's password (15 characters at most).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("login"), QStringLiteral("The user."));
        parser.addOption(domainOption());
        parser.addOption(passwordStdinOption());
    }
    // The password is read only when the sheet loaded. A missing sheet and a refused password both
    // leave it empty and end in kFailed, so the sheet is always present where it is written.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString login = onlyArgument(parser, "login");
        CLookup lookup(context, parser);
        const auto userId = lookup.user(login);
        if (!userId)
            return kFailed;
        CUserAdmin users(context.db(), context.prompter());
        std::optional<UserSheet> sheet = users.sheet(*userId);
        const std::optional<QString> password =
            sheet ? readPassword(context, parser) : std::nullopt;
        if (!password)
            return kFailed;
        sheet->password = *password;
        if (!users.edit(*userId, *sheet))
            return kFailed;
        // The note uses the login as typed, not as stored.
        context.note(QStringLiteral("stored a new password for %1").arg(login));
        return kDone;
    }
};

// ---- user delete -----------------------------------------------------------------------

class CUserDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("user delete"); }
    QString summary() const override
    {
        return QStringLiteral("Delete a user and the records of everything they own (the host "
                              "files stay).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("login"), QStringLiteral("The user."));
        parser.addOption(domainOption());
    }
    // Only the user's records are removed, through removeFromTree; host files are not touched.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString login = onlyArgument(parser, "login");
        CLookup lookup(context, parser);
        const auto userId = lookup.user(login);
        if (!userId)
            return kFailed;
        if (!CUserAdmin(context.db(), context.prompter()).removeFromTree(*userId))
            return kFailed;
        context.note(QStringLiteral("deleted user %1").arg(login));
        return kDone;
    }
};

} // namespace

// The six user commands are returned in this order: list, show, add, edit, passwd, delete.
std::vector<std::unique_ptr<CCommand>> userCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CUserList>());
    commands.push_back(std::make_unique<CUserShow>());
    commands.push_back(std::make_unique<CUserAdd>());
    commands.push_back(std::make_unique<CUserEdit>());
    commands.push_back(std::make_unique<CUserPasswd>());
    commands.push_back(std::make_unique<CUserDelete>());
    return commands;
}

} // namespace wharfside::cli
