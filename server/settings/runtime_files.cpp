/*
 * Derives where a server's runtime files live from the settings file's absolute path: a hashed
 * name in the runtime folder or beside the settings file, and for clients a list of both.
 */
#include "runtime_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace wharfside::settings {
namespace {

QString absoluteSettingsFile(const QString& settingsFile)
{
    // Cleaning the absolute path makes a relative spelling or one with ".." hash the same as the
    // plain path.
    return QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
}

QString baseIn(const QString& folder, const QString& settingsFile)
{
    // The first 16 hex characters of the SHA-1 of the path's encoded bytes name the files.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(settingsFile), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/wharfside-") + QString::fromLatin1(hash);
}

QString usableRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The folder must exist and allow writing and entering; otherwise the empty result sends
    // callers to the settings folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() &&
        ::access(QFile::encodeName(runtime).constData(), W_OK | X_OK) == 0)
        return runtime;
    return {};
}

} // namespace

QString runtimeFileBase(const QString& settingsFile)
{
    const QString file = absoluteSettingsFile(settingsFile);
    const QString runtime = usableRuntimeFolder();
    return baseIn(runtime.isEmpty() ? QFileInfo(file).absolutePath() : runtime, file);
}

QStringList runtimeFileBaseCandidates(const QString& settingsFile)
{
    const QString file = absoluteSettingsFile(settingsFile);
    QStringList bases{runtimeFileBase(file)};
    const QString inSettingsFolder = baseIn(QFileInfo(file).absolutePath(), file);
    // When the runtime folder is unusable both places are the same, and the list then holds one
    // entry.
    if (!bases.contains(inSettingsFolder))
        bases << inSettingsFolder;
    return bases;
}

} // namespace wharfside::settings
