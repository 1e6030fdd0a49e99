#include "startup.h"

#include "activity_log.h"
#include "admin_channel_protocol.h"
#include "admin_channel_server.h"
#include "ban_store.h"
#include "cluster_node.h"
#include "cluster_store.h"
#include "connection_opener.h"
#include "console_library.h"
#include "domain_seeding.h"
#include "resource_limits.h"
#include "signal_watcher.h"
#include "tls_setup.h"

#include <QCoreApplication>

#include <cstdio>

namespace wharfside::host {

void CStderrMessages::show(const QString& text)
{
    std::fprintf(stderr, "ftp: %s\n", qPrintable(text));
    std::fflush(stderr);
}

std::unique_ptr<data::CDataObjects> openDatabase(const settings::CSettingsStore& settings,
                                                 IOperatorMessages& messages)
{
    try {
        auto objects = std::make_unique<data::CDataObjects>(data::openConnection(settings));
        admin::seeding::ensureDefaultDomain(objects->db());
        data::CBanStore(objects->db()).ensureTable();
        data::CClusterStore(objects->db()).ensureTables();
        return objects;
    } catch (const data::CDBException& e) {
        messages.show(QStringLiteral("Missing or invalid database"));
        std::fprintf(stderr, "ftp: %s\n", qPrintable(e.message()));
        return nullptr;
    }
}

namespace {

void loadActivitySwitches(data::CActivityLog& activityLog, const settings::CSettingsStore& settings)
{
    activityLog.loadSwitches([&settings](const QString& name) {
        const settings::IntKey* key = settings::findIntKey("Settings", name);
        return key ? settings.read(*key) : 0;
    });
}

} // namespace

int runServer(settings::CSettingsStore& settings, CSingleInstance& instance,
              IOperatorMessages& messages, StartFailure onFailure, console::IServerConsole* console,
              const QString& headlessReason)
{
    constexpr int kFailedStart = 1;
    std::unique_ptr<data::CDataObjects> data = openDatabase(settings, messages);
    if (!data && onFailure == StartFailure::EndTheProgram)
        return kFailedStart;
    data::CActivityLog activityLog(data.get());
    loadActivitySwitches(activityLog, settings);

    // A server told to offer TLS does not serve without it.
    const TlsSetup tls = setUpTls(settings, messages);
    if (tls.unusable && onFailure == StartFailure::EndTheProgram)
        return kFailedStart;
    tls::CCertificateCache domainCertificates;
    QStringList tlsNotes = tls.notes;
    if (tls.context && data)
        tlsNotes << loadDomainCertificates(data->db(), domainCertificates);

    int rc = 0;
    {
        engine::CServerContext context{settings, data.get(), activityLog, {}, {}};
        context.tls = tls.context.get();
        if (tls.context)
            context.domainCertificates = &domainCertificates;
        // Outlives the server's sessions, which give their slots back through it.
        CClusterNode cluster(context);
        if (cluster.active())
            context.userSlots.setShared(&cluster);
        // With a console the scheduled refresh shows its progress and asks its questions
        // in windows, which outlive the server: it waits for a run under way.
        CServerHost server(context, messages, console ? &console->refreshPrompter() : nullptr);
        if (cluster.active())
            server.setSharedConnections(&cluster);
        if (cluster.active())
            server.setRefreshGate(
                [&cluster] { return cluster.takeLease(QStringLiteral("refresh")); },
                [&cluster, &settings] {
                    // The others' schedules skip what this one just did.
                    cluster.endLease(QStringLiteral("refresh"),
                                     settings.read(settings::key::RefRate) * 60);
                });
        CSignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &CSignalWatcher::stopRequested, &server,
                         &CServerHost::shutdown);
        // The administrators' way in, beside the single-instance socket; the server
        // serves without it when it cannot listen.
        monitor::CAdminChannelServer channel(context.sessions);
        channel.listen(monitor::channel::socketPaths(settings.path()).front());
        channel.setWindowed(console != nullptr);
        QObject::connect(&channel, &monitor::CAdminChannelServer::reloadRequested, &server,
                         [&settings, &activityLog] {
                             settings.reload();
                             loadActivitySwitches(activityLog, settings);
                         });
        if (console) {
            console->open(console::ConsoleServer{settings,
                                                 context.sessions,
                                                 activityLog,
                                                 [&server] { server.shutdown(); },
                                                 {},
                                                 [&server] { server.rescheduleAutoRefresh(); }});
            server.setAutoRefreshObserver([console, &server](tools::CRefreshProgress& progress) {
                console->followRefresh(progress, [&server] { server.cancelAutoRefresh(); });
            });
            // Queued: the window closes once the ending sessions have all gone, never
            // from inside its own close request.
            QObject::connect(
                &server, &CServerHost::finished, &server,
                [console] { console->allSessionsEnded(); }, Qt::QueuedConnection);
            const auto bringToFront = [console] { console->bringToFront(); };
            QObject::connect(&instance, &CSingleInstance::activationRequested, &server,
                             bringToFront);
            QObject::connect(&channel, &monitor::CAdminChannelServer::activationRequested, &server,
                             bringToFront);
        } else {
            QObject::connect(&server, &CServerHost::finished, QCoreApplication::instance(),
                             &QCoreApplication::quit);
            const auto showYourself = [] {
                std::fprintf(stderr, "ftp: another start asked this server to show itself\n");
            };
            QObject::connect(&instance, &CSingleInstance::activationRequested, &server,
                             showYourself);
            QObject::connect(&channel, &monitor::CAdminChannelServer::activationRequested, &server,
                             showYourself);
        }
        // Measured once everything but the sessions is open: the database, the admin
        // channel and the console hold their descriptors by now.
        const ConnectionCeiling ceiling = connectionCeiling(readProcessLimits());
        context.connectionCeiling = ceiling.connections;
        const bool listening = server.start();
        if (listening) {
            if (headlessReason.isEmpty())
                std::fprintf(stderr, "ftp: listening on port %u\n", server.port());
            else
                std::fprintf(stderr, "ftp: %s: serving headless on port %u (Ctrl-C stops it)\n",
                             qPrintable(headlessReason), server.port());
            std::fprintf(stderr, "ftp: at most %d connections at once (set by %s)\n",
                         ceiling.connections, qPrintable(ceiling.setBy));
            if (server.implicitPort() != 0)
                std::fprintf(stderr, "ftp: implicit FTPS on port %u\n", server.implicitPort());
            for (const QString& note : tlsNotes)
                std::fprintf(stderr, "ftp: %s\n", qPrintable(note));
        }
        std::fflush(stderr);
        if (!listening && onFailure == StartFailure::EndTheProgram)
            rc = kFailedStart;
        else
            rc = QCoreApplication::exec();
        // The window goes before the server; a scheduled run waiting for an answer is
        // told Cancel: the server waits for it next.
        if (console)
            console->close();
    }
    activityLog.setData(nullptr);
    data.reset(); // lookup objects first, then the connection
    return rc;
}

} // namespace wharfside::host
