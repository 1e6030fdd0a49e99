#pragma once

#include <QCoreApplication>

#include <memory>

namespace wharfside::console {

// Whether there is a desktop to show the console on: $DISPLAY or $WAYLAND_DISPLAY, or
// a platform chosen through QT_QPA_PLATFORM (offscreen in tests and screenshots).
bool hasDisplay();

// The application object of a windowed start. The program, not the last window,
// decides when it ends: a message box shown before the main window exists must not
// end it.
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv);

} // namespace wharfside::console
