// libturnstile 1.0.0.1 - SQL Locking mechanism for non-multithreaded ODBC drivers.
//
// Load and unload hooks: open the driver manager and create the lock when the library is loaded,
// close and destroy them when it is unloaded. Nothing happens per thread.

#include "runtime.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace turnstile {

Runtime* g_runtime = nullptr;

namespace {

// Kept in the binary so `strings libturnstile.so` identifies it; internal, never exported.
[[gnu::used]] const char kIdentification[] =
    "libturnstile 1.0.0.1: SQL Locking mechanism for non-multithreaded ODBC drivers";

constexpr const char* kDefaultDriverManager = "libodbc.so.2";

// TURNSTILE_DRIVER_MANAGER names another driver manager to load (a file name searched like any
// dlopen name, or a path); tests point it at a stub. secure_getenv ignores it in set-user-ID and
// set-group-ID processes so that the environment cannot choose code for a privileged program.
const char* driver_manager_file()
{
    const char* chosen = secure_getenv("TURNSTILE_DRIVER_MANAGER");
    return chosen != nullptr && *chosen != '\0' ? chosen : kDefaultDriverManager;
}

// If the driver manager cannot be opened the library stays loaded rather than failing the whole
// program at start-up: it writes one line to stderr now, and every exported function then returns
// SQL_ERROR without touching its arguments, which callers already treat as a failed call.
[[gnu::constructor]] void load()
{
    g_runtime = new Runtime(driver_manager_file());
    if (!g_runtime->driver_manager.loaded()) {
        std::fprintf(stderr,
                     "libturnstile: cannot load the ODBC driver manager (%s); every ODBC call will "
                     "fail with SQL_ERROR\n",
                     g_runtime->driver_manager.error().c_str());
    }
}

[[gnu::destructor]] void unload()
{
    delete std::exchange(g_runtime, nullptr);
}

} // namespace
} // namespace turnstile
