// Renders the console's windows to PNG files for review without a desktop:
//   render_screenshots DIR
// Run it offscreen (scripts/screenshots does); QT_SCALE_FACTOR gives other scales.
// Everything it touches is scratch: its own settings store and systemd root.
#include "about_dialog.h"
#include "main_frame.h"
#include "message_box_prompter.h"
#include "settings_dialog.h"
#include "splash_window.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace wharfside;
using namespace wharfside::console;

namespace {

bool save(QWidget& widget, const QDir& dir, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "render_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_screenshots DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    QTemporaryDir scratch;
    settings::CSettingsStore store(scratch.filePath(QStringLiteral("Wharfside.conf")));
    engine::CSessionDirectory sessions;
    data::CActivityLog activityLog(nullptr);
    CMessageBoxPrompter prompter;
    prompter.setScripted();
    const CSystemdService::Options service{scratch.filePath(QStringLiteral("root")), {}, {}};

    bool ok = true;
    CMainFrame frame({store, sessions, activityLog, [] {}, service}, prompter);
    frame.resize(800, 560);
    ok &= save(frame, dir, QStringLiteral("main_window"));

    CSplashWindow* splash = new CSplashWindow;
    ok &= save(*splash, dir, QStringLiteral("splash"));
    splash->close();

    CAboutDialog about(&frame);
    ok &= save(about, dir, QStringLiteral("about"));

    CSettingsDialog settingsDialog(store, prompter, service, &frame);
    auto* pages = settingsDialog.findChild<QTabWidget*>(QStringLiteral("settingsPages"));
    const char* names[] = {"settings_general", "settings_database", "settings_logging",
                           "settings_service"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        ok &= save(settingsDialog, dir, QString::fromLatin1(names[i]));
    }
    return ok ? 0 : 1;
}
