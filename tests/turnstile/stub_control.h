#pragma once

// Control interface of the stub driver manager (libturnstile_stub_dm.so). The stub exports a few
// of the driver manager's SQL* functions plus these controls; the tests reach the controls with
// dlsym on the stub's handle and the SQL* functions only through libturnstile.

#include <sql.h>

#include <stdint.h>

extern "C" {

enum StubPhase { kStubEnter = 0, kStubLeave = 1 };

// One entry in the stub's call log. `function` points at a string inside the stub.
struct StubEvent {
    const char* function;
    void* handle;
    int phase;
};

typedef void (*StubCallback)(void* context);

// Forget the log, results, holds and callbacks.
void stub_reset(void);
// Code that `function` returns from now on (SQL_SUCCESS until set).
void stub_set_result(const char* function, SQLRETURN code);
// The next call of `function` on `handle` waits inside the stub until stub_release().
void stub_hold(const char* function, void* handle);
void stub_release(void);
// Whether a call of `function` on `handle` has entered the stub, waiting up to timeout_ms for it.
int stub_wait_for_entry(const char* function, void* handle, int timeout_ms);
int stub_event_count(void);
StubEvent stub_event(int index);
// Run `callback` inside every later call of `function`, as a driver manager calling back would.
void stub_set_callback(const char* function, StubCallback callback, void* context);
// The arguments of the last call of `function` as machine words (pointers as addresses, integers
// sign-extended); returns how many there were, or -1 if it was never called.
int stub_last_arguments(const char* function, uint64_t* words, int capacity);
// Whether the stub's own reference to SQLFetch resolves inside the stub rather than to another
// object that exports the same name.
int stub_binds_to_itself(void);
}
