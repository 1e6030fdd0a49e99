/*
 * Starts the console attached to a running server. It first asks through the admin channel for the
 * server to activate. If that server already shows a window, it returns 0 and opens nothing new.
 * Otherwise it connects a server link, shows the main frame and runs the event loop until the
 * frame closes. nullopt means the channel could not be reached or gave no reply.
 */
#include "attached_console.h"

#include "admin_channel_client.h"
#include "attached_server_link.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "settings_store.h"

#include <QApplication>

namespace wharfside::console {

std::optional<int> runAttachedConsole(settings::CSettingsStore& settings)
{
    {
        // The channel lives only in this block, so it is closed before the server link connects.
        monitor::CAdminChannelClient channel;
        if (!channel.connectTo(settings.path()))
            return std::nullopt;
        const std::optional<QJsonObject> reply =
            channel.request({{QStringLiteral("op"), QStringLiteral("activate")}});
        if (!reply)
            return std::nullopt;
        if (reply->value(QStringLiteral("window")).toBool())
            return 0; // it has come to the front itself
    }
    CMessageBoxPrompter prompter;
    auto link = std::make_unique<CAttachedServerLink>(settings.path());
    if (!link->connectToServer()) {
        prompter.showMessage(link->problem());
        return 1;
    }
    CMainFrame frame(settings, std::move(link), {}, prompter);
    // Parenting the prompter to the frame places its message boxes over it.
    prompter.setParent(&frame);
    QObject::connect(&frame, &CMainFrame::closed, qApp, &QCoreApplication::quit);
    frame.show();
    return QApplication::exec();
}

} // namespace wharfside::console
