#include "resource_limits.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

namespace wharfside::host {

rlim_t raiseFileDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == limit.rlim_max)
        return limit.rlim_cur;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning("Cannot raise the open file limit from %llu to %llu: %s",
                 static_cast<unsigned long long>(before),
                 static_cast<unsigned long long>(limit.rlim_max), std::strerror(errno));
        return before;
    }
    return limit.rlim_cur;
}

} // namespace wharfside::host
