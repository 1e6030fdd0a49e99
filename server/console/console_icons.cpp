/*
 * Supplies the console's icons. Each one is taken from the desktop icon theme by name and, when
 * the theme lacks that name, from the widget style's standard pixmap. Tree node icons choose a
 * closed or an open look by node kind, drawn from a fixed table.
 */
#include "console_icons.h"

#include <QStyle>
#include <QWidget>

namespace wharfside::console::icons {

namespace {
// The style's fallback icon is built before the theme is consulted, so widget must be non-null
// even when the theme has the named icon.
QIcon themed(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            widget->style()->standardIcon(fallback));
}
} // namespace

QIcon connections(const QWidget* widget)
{
    return themed("network-workgroup", QStyle::SP_DriveNetIcon, widget);
}

QIcon console(const QWidget* widget)
{
    return themed("utilities-terminal", QStyle::SP_ComputerIcon, widget);
}

QIcon spy(const QWidget* widget)
{
    return themed("edit-find", QStyle::SP_FileDialogContentsView, widget);
}

QIcon spyEnded(const QWidget* widget)
{
    return themed("network-offline", QStyle::SP_DialogCancelButton, widget);
}

QIcon kill(const QWidget* widget)
{
    return themed("process-stop", QStyle::SP_BrowserStop, widget);
}

QIcon message(const QWidget* widget)
{
    return themed("mail-send", QStyle::SP_MessageBoxInformation, widget);
}

QIcon clear(const QWidget* widget)
{
    return themed("edit-clear", QStyle::SP_DialogResetButton, widget);
}

} // namespace wharfside::console::icons

namespace wharfside::console::icons {

QIcon treeNode(int kind, bool open, const QWidget* widget)
{
    // Kinds in the order of admin::TreeNode::Kind: domain, group, user, directory, link.
    struct Look {
        const char* closedTheme;
        const char* openTheme;
        QStyle::StandardPixmap closed, opened;
    };
    // Rows are indexed by the integer kind, so their order must match the kinds listed above.
    static const Look looks[] = {
        {"network-server", "network-server", QStyle::SP_DriveNetIcon, QStyle::SP_DriveNetIcon},
        {"system-users", "system-users", QStyle::SP_FileDialogListView,
         QStyle::SP_FileDialogDetailedView},
        {"user-home", "user-home", QStyle::SP_DirHomeIcon, QStyle::SP_DirHomeIcon},
        {"folder", "folder-open", QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon},
        {"folder-remote", "folder-open", QStyle::SP_DirLinkIcon, QStyle::SP_DirLinkOpenIcon},
    };
    // A kind outside the table's five rows yields a null QIcon instead of reading past the array.
    // For example, -1 or 5 both give an empty icon.
    if (kind < 0 || kind >= static_cast<int>(std::size(looks)))
        return {};
    const Look& look = looks[kind];
    // Domains and users look the same open or closed. Groups change only their fallback pixmap,
    // while directories and links change both theme name and pixmap.
    return open ? themed(look.openTheme, look.opened, widget)
                : themed(look.closedTheme, look.closed, widget);
}

} // namespace wharfside::console::icons
