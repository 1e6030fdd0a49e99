#pragma once

#include <QString>
#include <QStringList>

namespace wharfside::settings {

// Where a server keeps the files that exist only while it runs for a settings store
// (its single-instance lock and its local sockets): "<folder>/wharfside-<hash>", where
// <hash> comes from the settings file's absolute path, so servers with separate
// settings stores never meet, and <folder> is $XDG_RUNTIME_DIR, or the settings folder
// when that is unset or not writable. Append the file's own ending.
QString runtimeFileBase(const QString& settingsFile);

// The places a client looks for a running server's files, best first: the server may
// have been started with another $XDG_RUNTIME_DIR than the client (or with none), and
// then its files are in the settings folder.
QStringList runtimeFileBaseCandidates(const QString& settingsFile);

} // namespace wharfside::settings
