#include "host_path.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wharfside::data::disk {

namespace {

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

UniqueFd openDirectoryAsWritten(const QString& path, int access)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), access | O_DIRECTORY | O_CLOEXEC));
}

// Cleared at the first call that finds no openat2 in the kernel (or a filter that
// forbids it); the walk then goes name by name for the rest of the process.
std::atomic<bool> g_openat2Usable{true};

// Answers -1 with errno ENOSYS when openat2 cannot be used at all.
int openBeneath(int attached, const QStringList& names)
{
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_NO_SYMLINKS refuses a link anywhere on the way, the last name included;
    // RESOLVE_BENEATH keeps the walk inside the attached directory.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const QByteArray relative = QFile::encodeName(names.join(u'/'));
    const long fd = ::syscall(SYS_openat2, attached, relative.constData(), &how, sizeof how);
    if (fd >= 0)
        return static_cast<int>(fd);
    // Older kernels do not know the call (or its size); some sandboxes forbid it.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
        g_openat2Usable = false;
        errno = ENOSYS;
    }
    return -1;
}

UniqueFd nameByName(UniqueFd directory, const QStringList& names)
{
    for (const QString& name : names) {
        // O_NOFOLLOW with O_DIRECTORY: a link at the name fails, as anything else that
        // is not a directory does.
        UniqueFd next(::openat(directory.get(), QFile::encodeName(name).constData(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return {};
        directory = std::move(next);
    }
    return directory;
}

} // namespace

std::optional<HostPath> HostPath::attached(const QString& directory)
{
    if (!directory.startsWith(u'/') || directory.contains(QChar(0)))
        return std::nullopt;
    return HostPath(directory, {});
}

bool isPathElement(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<HostPath> HostPath::child(const QString& name) const
{
    if (!isPathElement(name))
        return std::nullopt;
    QStringList names = m_names;
    names.append(name);
    return HostPath(m_attached, std::move(names));
}

std::optional<HostPath> HostPath::parent() const
{
    if (m_names.isEmpty())
        return std::nullopt;
    return HostPath(m_attached, m_names.first(m_names.size() - 1));
}

QString HostPath::text() const
{
    QString path = m_attached;
    for (const QString& name : m_names) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += name;
    }
    return path;
}

std::optional<HostPath> directoryOfRow(const std::optional<HostPath>& parent,
                                       const QString& rowName, const QString& rowPath)
{
    if (parent)
        if (std::optional<HostPath> below = parent->child(rowName);
            below && below->text() == rowPath)
            return below;
    return HostPath::attached(rowPath);
}

UniqueFd reachDirectory(const HostPath& directory, Walk walk)
{
    UniqueFd attached = openDirectoryAsWritten(directory.attachedDirectory(), O_PATH);
    if (!attached || directory.names().isEmpty())
        return attached;
    if (walk == Walk::Best && g_openat2Usable) {
        const int fd = openBeneath(attached.get(), directory.names());
        if (fd >= 0)
            return UniqueFd(fd);
        if (errno != ENOSYS)
            return {};
    }
    return nameByName(std::move(attached), directory.names());
}

UniqueFd openDirectoryForListing(const HostPath& directory)
{
    if (directory.names().isEmpty())
        return openDirectoryAsWritten(directory.attachedDirectory(), O_RDONLY);
    const UniqueFd reached = reachDirectory(directory);
    if (!reached)
        return {};
    return UniqueFd(::openat(reached.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<EntryPlace> reachEntry(const HostPath& entry)
{
    EntryPlace place;
    if (entry.names().isEmpty()) {
        const QString path = withoutTrailingSlashes(entry.attachedDirectory());
        const qsizetype slash = path.lastIndexOf(u'/');
        if (path.size() <= 1 || slash < 0)
            return std::nullopt; // "/" has no directory that holds it
        place.directory =
            openDirectoryAsWritten(slash == 0 ? QStringLiteral("/") : path.left(slash), O_PATH);
        place.name = QFile::encodeName(path.mid(slash + 1));
    } else {
        place.name = QFile::encodeName(entry.names().last());
        place.directory = reachDirectory(*entry.parent());
    }
    if (!place.directory)
        return std::nullopt;
    return place;
}

} // namespace wharfside::data::disk
