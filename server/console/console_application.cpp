/*
 * Builds the widget-based Qt application object for a windowed start, which keeps running after
 * its last window closes.
 */
#include "console_application.h"

#include <QApplication>

namespace wharfside::console {

std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

} // namespace wharfside::console
