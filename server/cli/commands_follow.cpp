// ftp console|spy: follow the running server's message console, or one connection's
// traffic, until interrupted.
#include "admin_channel_protocol.h"
#include "channel_access.h"
#include "command_registry.h"
#include "progress_line.h"

#include <QJsonDocument>

#include <unistd.h>

namespace wharfside::cli {

using engine::SpyEvent;

namespace {

// Writes one compact JSON object per line and flushes at once, so a program reading the output
// through a pipe sees each event as it arrives.
void printJsonLine(QTextStream& out, const QJsonObject& event)
{
    out << QJsonDocument(event).toJson(QJsonDocument::Compact) << '\n';
    out.flush();
}

class CConsole : public CCommand {
public:
    QString name() const override { return QStringLiteral("console"); }
    QString summary() const override
    {
        return QStringLiteral("Follow the messages users send with SITE MSG (Ctrl-C ends).");
    }
    // Talks only to the running server through its channel, so no database is opened for this
    // command.
    bool needsDatabase() const override { return false; }
    void configure(QCommandLineParser&) const override {}
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError{QStringLiteral("console takes no arguments")};
        // Both opening the channel and the watch-console request have to succeed before any events
        // are read.
        const auto channel = openChannel(context);
        if (!channel || !askServer(context, *channel,
                                   {{QStringLiteral("op"), QStringLiteral("watch-console")}}))
            return kFailed;
        context.note(QStringLiteral("Following the message console; Ctrl-C ends."));
        // Reads until nextEvent returns nothing; in JSON mode every event is passed through raw,
        // lost-message notices included.
        while (const std::optional<QJsonObject> event = channel->nextEvent()) {
            if (context.json()) {
                printJsonLine(context.out(), *event);
                continue;
            }
            const QString kind = event->value(QStringLiteral("event")).toString();
            // In text mode, "console" events print their text and "console-dropped" events report
            // how many characters were lost; any other kind is ignored.
            if (kind == u"console") {
                context.out() << event->value(QStringLiteral("text")).toString() << '\n';
                context.out().flush();
            } else if (kind == u"console-dropped") {
                context.note(QStringLiteral("(%1 characters of messages were lost)")
                                 .arg(event->value(QStringLiteral("characters")).toInteger()));
            }
        }
        // The loop only ends when the channel stops, so the command always finishes by reporting
        // the channel's problem and returning kFailed.
        context.complain(channel->problem());
        return kFailed;
    }
};

// Shows a spy's events: the traffic as it went, and the transfer's progress either as
// a bar redrawn in place (on a terminal) or as plain lines.
class CSpyPrinter {
public:
    // bar chooses between a progress bar redrawn in place and plain "-- " lines, and it stays
    // fixed for the printer's lifetime.
    CSpyPrinter(CCommandContext& context, bool bar) : m_context(context), m_bar(bar) {}

    void show(const SpyEvent& event)
    {
        QTextStream& out = m_context.out();
        switch (event.kind) {
        case SpyEvent::Kind::Text:
            // The bar is erased, the traffic is printed with CRLF turned into LF, and the bar is
            // drawn again below it, so the traffic scrolls above the progress line.
            clearBar();
            out << QString(event.text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
            drawBar();
            break;
        case SpyEvent::Kind::DownloadStarted:
        case SpyEvent::Kind::UploadStarted:
            // A new transfer sets the direction and the file name and resets the progress to 0; in
            // line mode it prints one header line instead of a bar.
            m_download = event.kind == SpyEvent::Kind::DownloadStarted;
            m_fileName = event.text;
            m_value = 0;
            m_transfer = true;
            if (m_bar)
                drawBar();
            else
                out << "-- " << (m_download ? "download " : "upload ") << m_fileName << '\n';
            break;
        case SpyEvent::Kind::DownloadPercent:
        case SpyEvent::Kind::UploadBytes:
            // The value is a percentage for a download and a byte count for an upload, which is
            // why progressText picks a formatter by direction.
            m_value = event.value;
            if (m_bar)
                drawBar();
            else
                out << "-- " << progressText() << '\n';
            break;
        case SpyEvent::Kind::TransferEnded:
            // On a terminal the newline leaves the final bar on screen, and clearing m_barShown
            // keeps a later clearBar from erasing it.
            if (m_bar && m_transfer)
                out << '\n'; // the bar stays as it ended
            else if (!m_bar)
                out << "-- transfer ended\n";
            m_transfer = false;
            m_barShown = false;
            break;
        case SpyEvent::Kind::Closed:
            clearBar();
            break;
        }
        out.flush();
    }

private:
    QString progressText() const
    {
        return m_download ? downloadProgressLine(m_fileName, m_value)
                          : uploadProgressLine(m_fileName, m_value);
    }
    void drawBar()
    {
        // Draws only on a terminal while a transfer is running; '\r' returns to the start of the
        // line and ESC[K erases the rest, so a shorter text leaves no tail behind.
        if (!m_bar || !m_transfer)
            return;
        m_context.out() << '\r' << progressText() << "\033[K";
        m_barShown = true;
    }
    void clearBar()
    {
        if (m_barShown)
            m_context.out() << "\r\033[K";
        m_barShown = false;
    }

    CCommandContext& m_context;
    const bool m_bar;
    // m_transfer is true between a start event and TransferEnded; m_barShown tells whether the
    // current line holds a bar that clearBar must erase.
    bool m_transfer = false, m_download = true, m_barShown = false;
    QString m_fileName;
    qint64 m_value = 0;
};

class CSpy : public CCommand {
public:
    QString name() const override { return QStringLiteral("spy"); }
    QString summary() const override
    {
        return QStringLiteral(
            "Follow one connection's commands, replies and transfers (Ctrl-C ends).");
    }
    bool needsDatabase() const override { return false; }
    void configure(QCommandLineParser& parser) const override
    {
        parser.addPositionalArgument(QStringLiteral("id"),
                                     QStringLiteral("The connection id, as \"who\" lists it."));
    }
    int run(CCommandContext& context, const QCommandLineParser& parser) const override
    {
        const QStringList args = parser.positionalArguments();
        if (args.size() != 1)
            throw UsageError{QStringLiteral("give one connection id")};
        const quint16 id = connectionIdArgument(args.front());
        const auto channel = openChannel(context);
        if (!channel)
            return kFailed;
        const std::optional<QJsonObject> reply =
            askServer(context, *channel,
                      {{QStringLiteral("op"), QStringLiteral("spy")}, {QStringLiteral("id"), id}});
        if (!reply)
            return kFailed;
        context.note(QStringLiteral("Watching %1; Ctrl-C ends.")
                         .arg(reply->value(QStringLiteral("title")).toString()));
        // The bar is used only for text output to a terminal, and redirected output gets plain
        // lines.
        CSpyPrinter printer(context, !context.json() && ::isatty(STDOUT_FILENO));
        while (const std::optional<QJsonObject> event = channel->nextEvent()) {
            // In JSON mode every event is printed raw but still parsed below, so the command can
            // notice when the connection closes.
            if (context.json())
                printJsonLine(context.out(), *event);
            // A "dropped" event only reports lost traffic and is never handed to spyEventFromJson.
            if (event->value(QStringLiteral("kind")).toString() == u"dropped") {
                context.note(QStringLiteral("(%1 characters of traffic were lost)")
                                 .arg(event->value(QStringLiteral("characters")).toInteger()));
                continue;
            }
            const std::optional<SpyEvent> spy = monitor::channel::spyEventFromJson(*event);
            // Events that do not convert to a SpyEvent are skipped without a message.
            if (!spy)
                continue;
            if (!context.json())
                printer.show(*spy);
            // For a Closed event, value holds the reason: being replaced by another spy returns
            // kFailed, and any other reason returns kDone.
            if (spy->kind == SpyEvent::Kind::Closed) {
                const auto why = static_cast<engine::SpyClose>(spy->value);
                if (why == engine::SpyClose::Replaced) {
                    context.complain(QStringLiteral("another spy took over connection %1").arg(id));
                    return kFailed;
                }
                context.note(QStringLiteral("The connection has ended."));
                return kDone;
            }
        }
        // Reached only when the channel ends without a Closed event.
        context.complain(channel->problem());
        return kFailed;
    }
};

} // namespace

std::vector<std::unique_ptr<CCommand>> consoleCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CConsole>());
    return commands;
}

std::vector<std::unique_ptr<CCommand>> spyCommands()
{
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CSpy>());
    return commands;
}

} // namespace wharfside::cli
