#include "driver_manager.h"

#include <dlfcn.h>

namespace turnstile {

DriverManager::DriverManager(const char* file_name)
{
#ifdef TURNSTILE_SANITIZED
    // The sanitizer runtime refuses RTLD_DEEPBIND, so the driver manager's calls to its own
    // names may come back through us, which the recursive lock allows. And it stays loaded:
    // the driver manager keeps caches in its globals that it never frees, and unloading it
    // before the leak check at exit would turn them into leaks of an unknown module.
    handle_ = dlopen(file_name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The same for the installer library, which drivers open and close around each connect
    // and whose ini cache would otherwise be reported on every close.
    dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
#else
    handle_ = dlopen(file_name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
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
