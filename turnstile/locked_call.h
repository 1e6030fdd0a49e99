#pragma once

#include "runtime.h"

namespace turnstile {

// Calls one driver-manager entry point while holding the process-wide lock.
//
// Arguments are passed on as they came and the driver manager's return code is handed back as it
// is; the lock is released on every path, whatever the code. The only code of our own is
// SQL_ERROR when there is nothing to call: the driver manager could not be loaded (reported once
// on stderr at load), it lacks this function, or the call arrives after the library was unloaded
// (e.g. from another library's exit-time cleanup).
template <typename... Args> class LockedCall {
public:
    using EntryPoint = SQLRETURN (*)(Args...);
    using Slot = EntryPoint DriverManager::EntryPoints::*;

    LockedCall(Runtime* runtime, Slot slot) noexcept : runtime_(runtime), slot_(slot) {}

    SQLRETURN operator()(Args... args) const noexcept
    {
        if (runtime_ == nullptr) {
            return SQL_ERROR;
        }
        const EntryPoint entry = runtime_->driver_manager.entry_points().*slot_;
        if (entry == nullptr) {
            return SQL_ERROR;
        }
        std::lock_guard hold(runtime_->lock);
        return entry(args...);
    }

private:
    Runtime* runtime_;
    Slot slot_;
};

} // namespace turnstile
