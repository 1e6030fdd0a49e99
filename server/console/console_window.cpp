/*
 * Shows server console messages in a log pane that reads the window's own log object, with a
 * Console menu whose Clear item empties that log. The server link is told to follow the log only
 * after the pane and menu exist.
 */
#include "console_window.h"

#include "console_icons.h"
#include "log_pane.h"
#include "server_link.h"
#include "text_log.h"

#include <QMenu>
#include <QVBoxLayout>

namespace wharfside::console {

CConsoleWindow::CConsoleWindow(IServerLink& link, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("consoleWindow"));
    setWindowTitle(QStringLiteral("Message Console"));
    setWindowIcon(icons::console(this));
    // The log is a Qt child of the window, so it lives as long as the pane that reads it.
    m_log = new monitor::CConsoleLog(this);
    m_pane = new CLogPane(*m_log, this);
    m_pane->setObjectName(QStringLiteral("consoleText"));
    // The pane offers no context menu of its own; clearing is reached through m_menu.
    m_pane->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);

    m_menu = new QMenu(QStringLiteral("&Console"), this);
    m_menu->setObjectName(QStringLiteral("menuConsole"));
    QAction* clearItem = m_menu->addAction(icons::clear(this), QStringLiteral("&Clear"));
    clearItem->setObjectName(QStringLiteral("actionClearConsole"));
    connect(clearItem, &QAction::triggered, this, &CConsoleWindow::clear);
    // The link is handed the log last, once everything that shows it is built.
    link.followConsole(*m_log);
}

void CConsoleWindow::clear()
{
    m_log->clear();
}

} // namespace wharfside::console
