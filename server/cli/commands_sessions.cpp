// ftp who|kick|msg|broadcast|reload: the connections of the running server.
#include "admin_channel_protocol.h"
#include "channel_access.h"
#include "cluster_view.h"
#include "command_registry.h"
#include "node_name.h"
#include "output_table.h"
#include "session_operations.h"
#include "settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace wharfside::cli {

using monitor::CSessionOperations;

namespace {

// The text of a message: the remaining arguments, as the shell split them.
QString messageText(const QStringList& words)
{
    // The shell has already split the words, so joining them with one space turns the arguments
    // "hello" and "world" into "hello world". No words, or a single empty argument, give empty
    // text, which is a usage error rather than an empty message.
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
    // In JSON mode one compact object with the reached and missing ids is written and flushed
    // first. The per-id note and complaint lines below are still produced in both modes.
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
    // A partial success still fails. For "kick 3 9" where only 3 exists, 3 gets its note, 9 gets
    // its complaint, and the result is kFailed.
    return outcome.missing.empty() ? kDone : kFailed;
}

// Connections of another server on the same database are named by their node too.
void addNodeOption(QCommandLineParser& parser)
{
    // Kick and msg share this option; broadcast does not take it.
    parser.addOption({QStringLiteral("node"),
                      QStringLiteral("The node the connections are on, as \"who\" lists it "
                                     "(default: the running server)."),
                      QStringLiteral("NAME")});
}

// The node given with --node when it is not the running server's own.
std::optional<QString> otherNode(const QCommandLineParser& parser, CCommandContext& context)
{
    // Without --node, or when --node names this machine's own node from the settings store,
    // callers take the local channel path. The settings store is opened only when --node was
    // given.
    if (!parser.isSet(QStringLiteral("node")))
        return std::nullopt;
    const QString node = parser.value(QStringLiteral("node"));
    const settings::CSettingsStore store(context.settingsPath());
    if (node == settings::nodeName(store))
        return std::nullopt;
    return node;
}

// Used when --node names a node that the cluster view does not know; nothing is sent anywhere.
int noSuchNode(CCommandContext& context, const QString& node)
{
    context.complain(QStringLiteral("there is no node %1 on the database").arg(node));
    return kFailed;
}

// Base of the commands that act through the running server: each one reports that it needs no
// database.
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
    // The server is asked over the admin channel for its own rows. Sessions of other nodes are
    // added from the cluster view, so one table can mix both sources.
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
        // With other servers on the database, every node's sessions, each with its node.
        const CClusterView cluster(context);
        // Whether a Node column appears is decided once, so the column list and every row of cells
        // change together.
        const bool nodes = cluster.hasOtherNodes();
        std::vector<COutputTable::Column> columns{
            {QStringLiteral("ID"), QStringLiteral("id"), true},
            {QStringLiteral("Domain"), QStringLiteral("domain")},
            {QStringLiteral("Name"), QStringLiteral("name")},
            {QStringLiteral("When"), QStringLiteral("when")},
            {QStringLiteral("TLS"), QStringLiteral("tls")},
            {QStringLiteral("Downloads"), QStringLiteral("downloads"), true},
            {QStringLiteral("Uploads"), QStringLiteral("uploads"), true},
            {QStringLiteral("Activity"), QStringLiteral("activity")}};
        // The Node column goes at index 1, just after ID. The add lambda inserts each row's node
        // at the same index, so cells stay under their headings.
        if (nodes)
            columns.insert(columns.begin() + 1, {QStringLiteral("Node"), QStringLiteral("node")});
        COutputTable table(std::move(columns));
        const auto add = [&](const QString& node, std::vector<QVariant> cells) {
            if (nodes)
                cells.insert(cells.begin() + 1, node);
            table.add(std::move(cells));
        };
        // Each row of the server's reply is labelled with the running server's own node name.
        for (const QJsonValue& value : reply->value(QStringLiteral("rows")).toArray()) {
            const engine::ConnectionRow row = monitor::channel::rowFromJson(value.toObject());
            add(cluster.ownNode(), {row.id, row.domain, row.name, row.accepted, row.tls,
                                    row.downloads, row.uploads, row.activity});
        }
        for (const data::NodeSessionRow& row : cluster.otherSessions())
            // Other nodes do not say whether a session runs TLS: the cell stays empty.
            add(row.node, {row.connectionId, row.domain, row.name, row.since, QVariant(),
                           row.downloads, row.uploads, row.activity});
        // The same table goes out either as text or as JSON, depending on the context.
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
        addNodeOption(parser);
    }
    // The ids are parsed before any node or channel is touched, so a bad or missing id ends as a
    // usage error without contacting a server.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const std::vector<quint16> ids = connectionIdArguments(parser.positionalArguments());
        if (ids.empty())
            throw UsageError{QStringLiteral("give the connections to disconnect")};
        // This is the remote path: the kill goes through CRemoteNodeControl for the named node. An
        // unconfirmed kill (done false) fails without printing the report.
        if (const std::optional<QString> node = otherNode(parser, context)) {
            const CClusterView cluster(context);
            if (!cluster.knows(*node))
                return noSuchNode(context, *node);
            CRemoteNodeControl remote(cluster, *node);
            const CSessionOperations::Outcome outcome =
                CSessionOperations(remote).kill(ids, context.prompter());
            if (!outcome.done)
                return kFailed;
            return report(context, outcome, QStringLiteral("Disconnected connection %1."));
        }
        // This is the local path, through the running server's admin channel.
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const CSessionOperations::Outcome outcome =
            CSessionOperations(*channel).kill(ids, context.prompter());
        // A channel problem is checked before the done flag. A lost connection is therefore
        // reported as such instead of looking like an unconfirmed kill.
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
        addNodeOption(parser);
    }
    // The first argument is the id and the rest is the text, so "msg 4 hi there" sends "hi there"
    // to 4. With only an id, the empty rest makes messageText raise a usage error.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = parser.positionalArguments();
        if (args.isEmpty())
            throw UsageError{QStringLiteral("give a connection id and the text")};
        const quint16 id = connectionIdArgument(args.front());
        const QString text = messageText(args.mid(1));
        // The text is checked before any node lookup or channel is opened, so refused text never
        // reaches a server.
        if (const auto problem = CSessionOperations::messageProblem(text)) {
            context.complain(*problem);
            return kFailed;
        }
        if (const std::optional<QString> node = otherNode(parser, context)) {
            const CClusterView cluster(context);
            if (!cluster.knows(*node))
                return noSuchNode(context, *node);
            CRemoteNodeControl remote(cluster, *node);
            // On the remote path the outcome is reported directly; there is no done flag or
            // channel problem to check here.
            return report(context, CSessionOperations(remote).message({id}, text),
                          QStringLiteral("Message queued for connection %1."));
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
    // All positional arguments form the text; there is no id and no --node option.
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
        // The running server is reached first. If its channel reports a problem, the command fails
        // before any other node is sent the message.
        CSessionOperations::Outcome outcome = CSessionOperations(*channel).broadcast(text);
        if (!channel->problem().isEmpty()) {
            context.complain(channel->problem());
            return kFailed;
        }
        // The clients of the other servers on the database are counted, not listed.
        const CClusterView cluster(context);
        size_t elsewhere = 0;
        // Every other node in the cluster view gets the same text, and only the number of
        // connections each one reached is kept.
        for (const QString& node : cluster.otherNodes()) {
            CRemoteNodeControl remote(cluster, node);
            elsewhere += remote.broadcast(text).size();
        }
        // In JSON mode only the running server's outcome is reported, and connections on other
        // nodes are left out of the object. Text mode prints a single total and always succeeds at
        // this point.
        if (context.json())
            return report(context, outcome, QStringLiteral("Message queued for connection %1."));
        // For example, 3 local connections and 2 on one other node give "Message queued for 5
        // connection(s)."
        context.note(QStringLiteral("Message queued for %1 connection(s).")
                         .arg(outcome.reached.size() + elsewhere));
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
    // The reply to "reload" is only tested for being there; its contents are not read.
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

class CNodes : public CCommand {
public:
    QString name() const override { return QStringLiteral("nodes"); }
    QString summary() const override
    {
        return QStringLiteral("List the servers that share the database, with their sessions.");
    }
    QString notes() const override
    {
        return QStringLiteral("Only a PostgreSQL database is shared; on SQLite the list is "
                              "empty.");
    }
    void configure(QCommandLineParser&) const override {}
    // This command derives from CCommand rather than CServerCommand. It reads the cluster tables
    // through context.db() instead of the admin channel.
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("nodes takes no arguments")};
        data::CClusterStore store(context.db());
        // Sessions are counted per node name in one pass over all session rows.
        std::map<QString, int> sessions;
        for (const data::NodeSessionRow& row : store.sessions())
            ++sessions[row.node];
        COutputTable table({{QStringLiteral("Node"), QStringLiteral("node")},
                            {QStringLiteral("Started"), QStringLiteral("started")},
                            {QStringLiteral("Heartbeat"), QStringLiteral("heartbeat")},
                            {QStringLiteral("Sessions"), QStringLiteral("sessions"), true}});
        for (const data::NodeRow& node : store.nodes())
            table.add({node.name, node.started, node.heartbeat, sessions[node.name]});
        table.print(context.out(), context.json());
        return kDone;
    }
};

// Wraps one default-constructed command in the vector form that each factory below returns.
template <typename Command> std::vector<std::unique_ptr<CCommand>> one()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<Command>());
    return commands;
}

} // namespace

// Each factory returns exactly one command of its own class.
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
std::vector<std::unique_ptr<CCommand>> nodesCommands()
{
    return one<CNodes>();
}
std::vector<std::unique_ptr<CCommand>> reloadCommands()
{
    return one<CReload>();
}

} // namespace wharfside::cli
