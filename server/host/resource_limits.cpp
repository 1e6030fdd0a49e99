/*
 * Measures how much room the process has for sessions and turns that into a connection ceiling.
 * readProcessLimits reads the open file soft limit and the descriptors already open. It also reads
 * each thread limit from getrlimit, /proc and the cgroup files, less the threads already counted
 * against it, and keeps only the tightest. connectionCeiling then divides and reserves against the
 * constants in the header and reports which limit set the number. raiseFileDescriptorLimit stands
 * apart and is meant to run before the measuring, so that the raised limit is the one measured.
 */
#include "resource_limits.h"

#include <QtGlobal>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace wharfside::host {

rlim_t raiseFileDescriptorLimit()
{
    rlimit limit{};
    // Returns 0 when the limit cannot even be read, which a caller cannot mistake for a real soft
    // limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // Already at the hard limit: there is nothing to raise, and setrlimit is not called.
    if (limit.rlim_cur == limit.rlim_max)
        return limit.rlim_cur;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning("Cannot raise the open file limit from %llu to %llu: %s",
                 static_cast<unsigned long long>(before),
                 static_cast<unsigned long long>(limit.rlim_max), std::strerror(errno));
        // The soft limit is left as it was, so the old value is the one still in force.
        return before;
    }
    return limit.rlim_cur;
}

namespace {

std::optional<std::string> readText(const std::string& path)
{
    // Reads the whole file; empty when it cannot be opened, as for a process that has exited since
    // it was listed.
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first number in a file such as /proc/sys/kernel/threads-max; empty when the file
// is missing or says "max".
std::optional<long long> readNumber(const std::string& path)
{
    const std::optional<std::string> text = readText(path);
    if (!text)
        return std::nullopt;
    // errno is cleared first so that ERANGE from this strtoll is not confused with an earlier
    // failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    // No leading digits, as with "max", or a value out of range gives nothing, so the caller
    // treats that limit as absent.
    if (end == text->c_str() || errno != 0)
        return std::nullopt;
    return value;
}

// Directory entries, without "." and "..".
template <typename Visit> void forEachEntry(const char* path, Visit visit)
{
    DIR* dir = ::opendir(path);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    }
    ::closedir(dir);
}

long long openDescriptors()
{
    long long count = 0;
    forEachEntry("/proc/self/fd", [&count](const char*) { ++count; });
    // opendir holds a descriptor of its own while listing, and that descriptor shows up in
    // /proc/self/fd.
    return count > 0 ? count - 1 : 0; // the listing's own descriptor
}

// Every thread on the system: /proc/loadavg's "running/total" field.
long long threadsOnTheSystem()
{
    const std::optional<std::string> text = readText("/proc/loadavg");
    if (!text)
        return 0;
    const size_t slash = text->find('/');
    // For "0.52 0.40 0.31 3/812 4567" the text after the slash parses as 812; without a slash the
    // count is 0.
    return slash == std::string::npos ? 0 : std::atoll(text->c_str() + slash + 1);
}

// The threads that RLIMIT_NPROC counts: every thread whose real user is this one's.
long long threadsOfThisUser()
{
    const std::string uid = std::to_string(::getuid());
    long long count = 0;
    forEachEntry("/proc", [&](const char* name) {
        // Only the numeric entries of /proc are processes.
        if (name[0] < '0' || name[0] > '9')
            return;
        const std::optional<std::string> status =
            readText(std::string("/proc/") + name + "/status");
        if (!status)
            return;
        std::istringstream lines(*status);
        std::string line, realUid;
        long long threads = 0;
        while (std::getline(lines, line)) {
            // The first field after "Uid:" is the real user id, compared as decimal text with
            // getuid's.
            if (line.rfind("Uid:", 0) == 0)
                std::istringstream(line.substr(4)) >> realUid;
            else if (line.rfind("Threads:", 0) == 0)
                threads = std::atoll(line.c_str() + 8);
        }
        if (realUid == uid)
            count += threads;
    });
    return count;
}

// The tightest pids.max of this process's cgroup and the ones above it: max less current.
std::optional<long long> cgroupPidsLeft()
{
    const std::optional<std::string> groups = readText("/proc/self/cgroup");
    if (!groups)
        return std::nullopt;
    std::optional<long long> left;
    std::istringstream lines(*groups);
    std::string line;
    while (std::getline(lines, line)) {
        // "0::/path" is the unified hierarchy, "N:pids:/path" the older pids controller.
        std::string base;
        if (line.rfind("0::", 0) == 0)
            base = "/sys/fs/cgroup";
        else if (line.find(":pids:") != std::string::npos)
            base = "/sys/fs/cgroup/pids";
        else
            continue;
        // For "0::/a/b" the group is "/a/b"; the loop then reads "/a/b", "/a" and "/", which is
        // the base folder itself.
        std::string group = line.substr(line.find(":/") + 1);
        for (;;) {
            const std::string folder = base + (group == "/" ? "" : group);
            const std::optional<long long> max = readNumber(folder + "/pids.max");
            const std::optional<long long> current = readNumber(folder + "/pids.current");
            // A level whose pids.max says "max" has no number and is skipped, so it sets no limit.
            if (max && current)
                left = std::min(left.value_or(*max - *current), *max - *current);
            if (group == "/" || group.empty())
                break;
            // Cutting at the last slash, but never below index 1, turns "/a" into "/" and not into
            // an empty path.
            group.erase(std::max<size_t>(group.rfind('/'), 1));
        }
    }
    return left;
}

} // namespace

ProcessLimits readProcessLimits()
{
    ProcessLimits limits;
    rlimit files{};
    // An unlimited soft limit is counted as a full connection table's worth of descriptors.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0)
        limits.descriptors =
            files.rlim_cur == RLIM_INFINITY
                ? kConnectionTableSize * static_cast<long long>(kDescriptorsPerSession)
                : static_cast<long long>(files.rlim_cur);
    limits.descriptorsOpen = openDescriptors();

    const auto consider = [&limits](const char* name, long long left) {
        // The first limit always replaces -1. After that a smaller remainder wins, compared before
        // it is clamped at 0.
        if (limits.threadsLeft < 0 || left < limits.threadsLeft) {
            limits.threadsLeft = std::max(0LL, left);
            limits.threadLimit = QString::fromLatin1(name);
        }
    };
    const long long systemThreads = threadsOnTheSystem();
    // Both kernel limits are system-wide, so the threads of every process count against them.
    if (const auto max = readNumber("/proc/sys/kernel/threads-max"))
        consider("kernel.threads-max", *max - systemThreads);
    if (const auto max = readNumber("/proc/sys/kernel/pid_max"))
        consider("kernel.pid_max", *max - systemThreads);
    rlimit processes{};
    // RLIMIT_NPROC is not enforced for root, so it is left out when the real user is root.
    if (::getuid() != 0 && ::getrlimit(RLIMIT_NPROC, &processes) == 0 &&
        processes.rlim_cur != RLIM_INFINITY)
        consider("RLIMIT_NPROC", static_cast<long long>(processes.rlim_cur) - threadsOfThisUser());
    if (const auto left = cgroupPidsLeft())
        consider("the cgroup's pids.max", *left);
    return limits;
}

ConnectionCeiling connectionCeiling(const ProcessLimits& limits)
{
    // Each tighter bound replaces both the number and its reason, so the last one applied is the
    // one reported.
    ConnectionCeiling ceiling{kConnectionTableSize, QStringLiteral("the connection table")};
    // For example, a limit of 1024 with 10 descriptors open gives (1024 - 10 - 64) / 3 = 316
    // connections.
    const long long byDescriptors =
        (limits.descriptors - limits.descriptorsOpen - kReservedDescriptors) /
        kDescriptorsPerSession;
    if (byDescriptors < ceiling.connections)
        ceiling = {static_cast<int>(std::max(0LL, byDescriptors)),
                   QStringLiteral("the open file limit of %1").arg(limits.descriptors)};
    // When no thread limit was found, only the table and the descriptors bound the connections.
    if (limits.threadsLeft >= 0) {
        const long long byThreads = limits.threadsLeft - kReservedThreads;
        if (byThreads < ceiling.connections)
            ceiling = {static_cast<int>(std::max(0LL, byThreads)),
                       QStringLiteral("%1, with %2 threads left")
                           .arg(limits.threadLimit)
                           .arg(limits.threadsLeft)};
    }
    return ceiling;
}

} // namespace wharfside::host
