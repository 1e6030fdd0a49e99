/*
 * Owns the console's main window, its prompter and the refresh progress windows. open builds the
 * main frame, parents the prompter and refresh windows to it, quits the application when the frame
 * closes, and shows a splash over it. The forwarding methods do nothing when no window exists, so
 * they are harmless before open and after close. close also runs from the destructor.
 */
#include "windowed_server.h"

#include "main_frame.h"
#include "splash_window.h"

#include <QCoreApplication>

namespace wharfside::console {

CWindowedServer::CWindowedServer() : m_refreshWindows(m_prompter) {}

CWindowedServer::~CWindowedServer()
{
    close();
}

void CWindowedServer::open(ConsoleServer server)
{
    m_window = std::make_unique<CMainFrame>(std::move(server), m_prompter);
    m_prompter.setParent(m_window.get());
    m_refreshWindows.setParent(m_window.get());
    QObject::connect(m_window.get(), &CMainFrame::closed, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    m_window->show();
    (new CSplashWindow)->show();
}

void CWindowedServer::followRefresh(tools::CRefreshProgress& progress, std::function<void()> cancel)
{
    m_refreshWindows.follow(progress, std::move(cancel));
}

void CWindowedServer::allSessionsEnded()
{
    if (m_window)
        m_window->allSessionsEnded();
}

void CWindowedServer::bringToFront()
{
    if (m_window)
        m_window->bringToFront();
}

void CWindowedServer::close()
{
    m_refreshWindows.close();
    // The prompter is a member, so it is detached first; otherwise the frame would delete it as
    // its child when reset.
    m_prompter.setParent(nullptr);
    m_window.reset();
}

} // namespace wharfside::console
