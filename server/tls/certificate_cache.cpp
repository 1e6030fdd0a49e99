/*
 * Keeps one loaded TLS context per certificate-and-key pair, and loads it again only when a stamp
 * built from both files' stat data differs from the stamp stored with it. get() builds the stamp
 * outside the lock, then compares it under m_mutex with the map entry. On a first lookup the entry
 * is created empty, and its empty stamp never matches.
 */
#include "certificate_cache.h"

#include "tls_context.h"

#include <QFile>

#include <sys/stat.h>

namespace wharfside::tls {

namespace {

// Appends the file's device, inode, size and modification time, or "-;" when stat fails, so a file
// that is replaced, moved over or rewritten gives a different stamp.
void appendStamp(QByteArray& stamp, const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        stamp += "-;";
        return;
    }
    stamp += QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
             QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ':' +
             QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':' +
             QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
             QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec)) + ';';
}

} // namespace

CCertificateCache::Lookup CCertificateCache::get(const QString& certificateFile,
                                                 const QString& keyFile)
{
    QByteArray stamp;
    appendStamp(stamp, certificateFile);
    appendStamp(stamp, keyFile);
    const std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[{certificateFile, keyFile}];
    // A matching stamp returns the stored result with firstReport false, so an unchanged broken
    // pair is reported only once.
    if (!entry.stamp.isEmpty() && entry.stamp == stamp)
        return {entry.context, entry.problem, false};
    QString problem;
    std::shared_ptr<const CTlsContext> context =
        CTlsContext::load(certificateFile, keyFile, &problem);
    if (context)
        problem.clear();
    // Sessions that hold the older context keep it until they end.
    entry = {stamp, std::move(context), problem};
    // firstReport is true only when this reload failed.
    return {entry.context, entry.problem, !entry.context};
}

} // namespace wharfside::tls
