// ftp who|kick|msg|broadcast|reload: the connections of the running server.
#include "admin_channel_protocol.h"
#include "channel_access.h"
#include "command_registry.h"
#include "output_table.h"
#include "session_operations.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace wharfside::cli {

using monitor::CSessionOperations;

namespace {

// The text of a message: the remaining arguments, as the shell split them.
QString messageText(const QStringList& words)
{
    const QString text = words.join(u' ');
    if (text.isEmpty())
        throw UsageError{QStringLiteral("give the text to send")};
    return text;
}

// What an operation reached: a JSON object for scripts, a line each for people; fails
// when any asked-for connection was not there.
int report(CCommandContext& context, const CSessionOperations::Outcome& outcome,
           const QString& doneText)
{
    if (context.json()) {
        context.out() << QJsonDocument(QJsonObject{{QStringLiteral("reached"),
                                                    monitor::channel::idsToJson(outcome.reached)},
                                                   {QStringLiteral("missing"),
                                                    monitor::channel::idsToJson(outcome.missing)}})
                             .toJson(QJsonDocument::Compact)
                      << '\n';
        context.out().flush();
    }
    for (const quint16 id : outcome.reached)
        context.note(doneText.arg(id));
    for (const quint16 id : outcome.missing)
        context.complain(QStringLiteral("there is no connection %1").arg(id));
    return outcome.missing.empty() ? kDone : kFailed;
}

class CServerCommand : public CCommand {
public:
    bool needsDatabase() const override { return false; }
};

class CWho : public CServerCommand {
public:
    QString name() const override { return QStringLiteral("who"); }
    QString summary() const override
    {
        return QStringLiteral("List the connections of the running server.");
    }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("who takes no arguments")};
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const std::optional<QJsonObject> reply =
            askServer(context, *channel, {{QStringLiteral("op"), QStringLiteral("who")}});
        if (!reply)
            return kFailed;
        COutputTable table({{QStringLiteral("ID"), QStringLiteral("id"), true},
                            {QStringLiteral("Domain"), QStringLiteral("domain")},
                            {QStringLiteral("Name"), QStringLiteral("name")},
                            {QStringLiteral("When"), QStringLiteral("when")},
                            {QStringLiteral("TLS"), QStringLiteral("tls")},
                            {QStringLiteral("Downloads"), QStringLiteral("downloads"), true},
                            {QStringLiteral("Uploads"), QStringLiteral("uploads"), true},
                            {QStringLiteral("Activity"), QStringLiteral("activity")}});
        for (const QJsonValue& value : reply->value(QStringLiteral("rows")).toArray()) {
            const engine::ConnectionRow row = monitor::channel::rowFromJson(value.toObject());
            table.add({row.id, row.domain, row.name, row.accepted, row.tls, row.downloads,
                       row.uploads, row.activity});
        }
        table.print(context.out(), context.json());
        return kDone;
    }
};

class CKick : public CServerCommand {
public:
    QString name() const override { return QStringLiteral("kick"); }
    QString summary() const override
    {
        return QStringLiteral("Disconnect connections (without a reply to their clients).");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("id"),
                                     QStringLiteral("Connection ids, as \"who\" lists them."),
                                     QStringLiteral("ID..."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const std::vector<quint16> ids = connectionIdArguments(parser.positionalArguments());
        if (ids.empty())
            throw UsageError{QStringLiteral("give the connections to disconnect")};
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const CSessionOperations::Outcome outcome =
            CSessionOperations(*channel).kill(ids, context.prompter());
        if (!channel->problem().isEmpty()) {
            context.complain(channel->problem());
            return kFailed;
        }
        if (!outcome.done)
            return kFailed; // not confirmed
        return report(context, outcome, QStringLiteral("Disconnected connection %1."));
    }
};

class CMessage : public CServerCommand {
public:
    QString name() const override { return QStringLiteral("msg"); }
    QString summary() const override
    {
        return QStringLiteral("Send a message to a connection's client, after its next reply.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("id"),
                                     QStringLiteral("The connection id, as \"who\" lists it."));
        parser.addPositionalArgument(
            QStringLiteral("text"),
            QStringLiteral("The message: one line of at most 100 characters, without a sender."),
            QStringLiteral("TEXT..."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = parser.positionalArguments();
        if (args.isEmpty())
            throw UsageError{QStringLiteral("give a connection id and the text")};
        const quint16 id = connectionIdArgument(args.front());
        const QString text = messageText(args.mid(1));
        if (const auto problem = CSessionOperations::messageProblem(text)) {
            context.complain(*problem);
            return kFailed;
        }
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const CSessionOperations::Outcome outcome =
            CSessionOperations(*channel).message({id}, text);
        if (!channel->problem().isEmpty()) {
            context.complain(channel->problem());
            return kFailed;
        }
        return report(context, outcome, QStringLiteral("Message queued for connection %1."));
    }
};

class CBroadcast : public CServerCommand {
public:
    QString name() const override { return QStringLiteral("broadcast"); }
    QString summary() const override
    {
        return QStringLiteral("Send a message to every connection's client.");
    }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(
            QStringLiteral("text"),
            QStringLiteral("The message: one line of at most 100 characters, without a sender."),
            QStringLiteral("TEXT..."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QString text = messageText(parser.positionalArguments());
        if (const auto problem = CSessionOperations::messageProblem(text)) {
            context.complain(*problem);
            return kFailed;
        }
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const CSessionOperations::Outcome outcome = CSessionOperations(*channel).broadcast(text);
        if (!channel->problem().isEmpty()) {
            context.complain(channel->problem());
            return kFailed;
        }
        if (context.json())
            return report(context, outcome, QStringLiteral("Message queued for connection %1."));
        context.note(
            QStringLiteral("Message queued for %1 connection(s).").arg(outcome.reached.size()));
        return kDone;
    }
};

class CReload : public CServerCommand {
public:
    QString name() const override { return QStringLiteral("reload"); }
    QString summary() const override
    {
        return QStringLiteral("Make the running server read its activity-log switches again.");
    }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("reload takes no arguments")};
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        if (!askServer(context, *channel, {{QStringLiteral("op"), QStringLiteral("reload")}}))
            return kFailed;
        context.note(QStringLiteral("The server has read its activity-log switches again."));
        return kDone;
    }
};

template <typename Command> std::vector<std::unique_ptr<CCommand>> one()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<Command>());
    return commands;
}

} // namespace

std::vector<std::unique_ptr<CCommand>> whoCommands()
{
    return one<CWho>();
}
std::vector<std::unique_ptr<CCommand>> kickCommands()
{
    return one<CKick>();
}
std::vector<std::unique_ptr<CCommand>> msgCommands()
{
    return one<CMessage>();
}
std::vector<std::unique_ptr<CCommand>> broadcastCommands()
{
    return one<CBroadcast>();
}
std::vector<std::unique_ptr<CCommand>> reloadCommands()
{
    return one<CReload>();
}

} // namespace wharfside::cli
