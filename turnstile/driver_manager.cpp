#include "driver_manager.h"

#include <dlfcn.h>

namespace turnstile {

DriverManager::DriverManager(const char* file_name)
{
    handle_ = dlopen(file_name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : file_name;
        return;
    }
#define TURNSTILE_ODBC_CALL(name, params, args)                                                    \
    entry_points_.name = reinterpret_cast<decltype(entry_points_.name)>(dlsym(handle_, #name));
#include "odbc_calls.inc"
#undef TURNSTILE_ODBC_CALL
}

DriverManager::~DriverManager()
{
    if (handle_ != nullptr) {
        entry_points_ = {};
        dlclose(handle_);
    }
}

} // namespace turnstile
