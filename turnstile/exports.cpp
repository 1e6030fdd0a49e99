// The 54 exported ODBC 2.x functions. Each one takes the process-wide lock, calls the driver
// manager's function of the same name with its arguments untouched, releases the lock and returns
// the driver manager's code. Only these names leave the library: it is built with hidden
// visibility and exports.map lists exactly them.

#include "locked_call.h"

#define TURNSTILE_EXPORT __attribute__((visibility("default")))

#define TURNSTILE_ODBC_CALL(name, params, args)                                                    \
    extern "C" TURNSTILE_EXPORT SQLRETURN SQL_API name params                                      \
    {                                                                                              \
        return turnstile::LockedCall(turnstile::g_runtime,                                         \
                                     &turnstile::DriverManager::EntryPoints::name) args;           \
    }
#include "odbc_calls.inc"
#undef TURNSTILE_ODBC_CALL
