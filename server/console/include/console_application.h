#pragma once

#include <QCoreApplication>

#include <memory>

namespace wharfside::console {

// The application object of a windowed start. The program, not the last window,
// decides when it ends: a message box shown before the main window exists must not
// end it.
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv);

} // namespace wharfside::console
