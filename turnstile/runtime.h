#pragma once

#include "driver_manager.h"

#include <mutex>

namespace turnstile {

// Everything libturnstile holds while it is loaded: the lock that serialises every ODBC call in
// the process, and the driver manager the calls go to. Created by the library's load hook and
// destroyed by its unload hook (see library.cpp).
struct Runtime {
    explicit Runtime(const char* driver_manager_file) : driver_manager(driver_manager_file) {}

    // Recursive because a driver manager or driver may call back into an exported function on the
    // thread that already holds the lock.
    std::recursive_mutex lock;
    DriverManager driver_manager;
};

// The one process-global pointer to the lock and the driver manager; null before load and after
// unload.
extern Runtime* g_runtime;

} // namespace turnstile
