// ftp ban list|add|delete: client addresses turned away after failed logins.
#include "ban_admin.h"
#include "ban_store.h"
#include "clock.h"
#include "command_registry.h"
#include "output_table.h"
#include "settings_store.h"

#include <QHostAddress>

namespace wharfside::cli {

using data::CBanStore;

namespace {

// The address in the form the server sees it; a usage error for anything else, so a
// typing error is not stored as a ban nobody matches.
QString addressArgument(const QCommandLineParser& parser)
{
    // Exactly one positional argument is accepted; surrounding spaces are trimmed before parsing.
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        throw UsageError{QStringLiteral("give one client address")};
    const QHostAddress address(args.front().trimmed());
    if (address.isNull())
        throw UsageError{QStringLiteral("not an IP address: %1").arg(args.front())};
    // The text QHostAddress produces rather than the typed text, so two spellings of one address
    // give one stored key, and delete finds what add stored.
    return address.toString();
}

QString timeText(const QDateTime& t)
{
    // Seconds precision and no time-zone mark, used for both list output and the add note.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The table exists in every database the server has started on; this command may
// come first.
CBanStore bans(CCommandContext& context)
{
    CBanStore store(context.db());
    // Called before every read or write, so ban commands work on a database where the ban table
    // was never created.
    store.ensureTable();
    return store;
}

class CBanList : public CCommand {
public:
    QString name() const override { return QStringLiteral("ban list"); }
    QString summary() const override
    {
        return QStringLiteral("List the banned client addresses and when each ban ends.");
    }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("ban list takes no arguments")};
        COutputTable table({{QStringLiteral("Address"), QStringLiteral("address")},
                            {QStringLiteral("Until"), QStringLiteral("until")}});
        // Passes the current time from data::clock() to active(); each returned ban fills one row
        // of address and end time.
        for (const data::AddressBan& ban : bans(context).active(data::clock().now()))
            table.add({ban.address, timeText(ban.ends)});
        table.print(context.out(), context.json());
        return kDone;
    }
};

class CBanAdd : public CCommand {
public:
    QString name() const override { return QStringLiteral("ban add"); }
    QString summary() const override
    {
        return QStringLiteral("Ban a client address (running servers see it within seconds).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("address"),
                                     QStringLiteral("The client's IP address."));
        parser.addOption({QStringLiteral("minutes"),
                          QStringLiteral("How long the ban lasts (default: the BanMinutes "
                                         "setting, or 30 where bans are off)."),
                          QStringLiteral("N")});
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString address = addressArgument(parser);
        // The default comes from the settings file through CBanAdmin, and it is read even when
        // --minutes replaces it.
        int minutes =
            admin::CBanAdmin::defaultMinutes(settings::CSettingsStore(context.settingsPath()));
        if (parser.isSet(QStringLiteral("minutes"))) {
            bool ok = false;
            minutes = parser.value(QStringLiteral("minutes")).toInt(&ok);
            // toInt fails on non-digits and out-of-range text; zero and negative values are
            // refused too, so "--minutes 0" is a usage error rather than a ban that has already
            // ended.
            if (!ok || minutes < 1)
                throw UsageError{QStringLiteral("--minutes takes a whole number from 1")};
        }
        // ban() returns the end time it stored, which is reported back to the user.
        const QDateTime ends =
            admin::CBanAdmin(context.db(), context.prompter()).ban(address, minutes);
        context.note(QStringLiteral("banned %1 until %2").arg(address, timeText(ends)));
        return kDone;
    }
};

class CBanDelete : public CCommand {
public:
    QString name() const override { return QStringLiteral("ban delete"); }
    QString summary() const override { return QStringLiteral("Lift a client address's ban."); }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("address"),
                                     QStringLiteral("The client's IP address."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString address = addressArgument(parser);
        // remove() returning false means no ban for this address; that is reported as a failure,
        // not a usage error, because the address itself parsed.
        if (!bans(context).remove(address)) {
            context.complain(QStringLiteral("%1 is not banned").arg(address));
            return kFailed;
        }
        context.note(QStringLiteral("lifted the ban of %1").arg(address));
        return kDone;
    }
};

} // namespace

std::vector<std::unique_ptr<CCommand>> banCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    // The order here is the order findCommand tries these commands in.
    commands.push_back(std::make_unique<CBanList>());
    commands.push_back(std::make_unique<CBanAdd>());
    commands.push_back(std::make_unique<CBanDelete>());
    return commands;
}

} // namespace wharfside::cli
