#include "console_library.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace wharfside::console {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString consoleLibraryPath()
{
    // The program's own file, not argv[0]: a start through a link in /usr/bin or from
    // another folder finds the library all the same. No application object is needed.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir folder(QFileInfo(program).absolutePath() +
                      QStringLiteral("/" WHARFSIDE_CONSOLE_LIBRARY_DIR));
    return QDir::cleanPath(folder.filePath(QStringLiteral(WHARFSIDE_CONSOLE_LIBRARY_FILE)));
}

IConsoleLibrary* loadConsoleLibrary(QString* error)
{
    static QPluginLoader loader;
    static IConsoleLibrary* library = nullptr;
    if (library)
        return library;
    loader.setFileName(consoleLibraryPath());
    // Every symbol the library takes from the program is bound now, so a library that
    // does not fit this program fails here with a reason instead of later in a window.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    QObject* root = loader.instance();
    library = qobject_cast<IConsoleLibrary*>(root);
    if (!library && error)
        *error = root ? QStringLiteral("%1 is not a Wharfside console").arg(loader.fileName())
                      : loader.errorString();
    return library;
}

} // namespace wharfside::console
