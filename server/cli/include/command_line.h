#pragma once

#include <QStringList>
#include <QTextStream>

namespace wharfside::cli {

class ITerminal;

// Whether the arguments (without the program name) name an administration command
// ("user add ...", "help", "--version", or an unknown word the command line reports),
// which runs without the server.
bool isCommandLine(const QStringList& args);

// Runs one administration command and returns the exit status: 0 done, 1 refused or
// failed, 2 not understood. Results go to `out`, messages to `err`.
int runCommandLine(const QString& programName, const QStringList& args, QTextStream& out,
                   QTextStream& err, ITerminal& terminal);

} // namespace wharfside::cli
