#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace turnstile {

// Owns the dlopen handle of the real ODBC driver manager and its entry points.
//
// The driver manager is opened RTLD_LOCAL so that its names never enter the global scope, and
// RTLD_DEEPBIND so that its own references to SQL* names bind to itself: libturnstile exports the
// very same names and sits in the global scope of the program that links it, so without deep
// binding a call the driver manager makes to one of its own functions would come back through us.
class DriverManager {
public:
    // One pointer per forwarded function. Null when the driver manager could not be opened or does
    // not export that name; the pointer types come from the declarations in <sql.h>/<sqlext.h>.
    struct EntryPoints {
#define TURNSTILE_ODBC_CALL(name, params, args) decltype(&::name) name = nullptr;
#include "odbc_calls.inc"
#undef TURNSTILE_ODBC_CALL
    };

    explicit DriverManager(const char* file_name);
    ~DriverManager();
    DriverManager(const DriverManager&) = delete;
    DriverManager& operator=(const DriverManager&) = delete;

    bool loaded() const noexcept
    {
        return handle_ != nullptr;
    }
    // Why opening failed, as dlerror() reported it; empty when loaded().
    const std::string& error() const noexcept
    {
        return error_;
    }
    const EntryPoints& entry_points() const noexcept
    {
        return entry_points_;
    }

private:
    void* handle_ = nullptr;
    EntryPoints entry_points_{};
    std::string error_;
};

} // namespace turnstile
