#include "console_icons.h"

#include <QStyle>
#include <QWidget>

namespace wharfside::console::icons {

namespace {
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
