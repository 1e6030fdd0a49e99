// A stand-in for libodbc.so.2 that the tests load through TURNSTILE_DRIVER_MANAGER. It exports a
// handful of the driver manager's functions, logs every entry and exit in order, and can hold a
// call inside itself, return a chosen code or call back into the caller.

#include "stub_control.h"

#include <sqlext.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Callback {
    StubCallback function = nullptr;
    void* context = nullptr;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<StubEvent> events;
    std::map<std::string, SQLRETURN> results;
    std::map<std::string, std::vector<uint64_t>> last_arguments;
    std::map<std::string, Callback> callbacks;
    std::string held_function;
    void* held_handle = nullptr;
    bool released = true;
};

State g_state;

uint64_t word(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
template <std::integral Integer> uint64_t word(Integer value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// One call into the stub: logs the entry (then waits if this call is held) on construction and
// the exit on destruction, so the exit is logged before control returns to libturnstile.
class Call {
public:
    template <typename... Args>
    Call(const char* function, void* handle, Args... args) : function_(function), handle_(handle)
    {
        std::unique_lock lock(g_state.mutex);
        g_state.events.push_back({function, handle, kStubEnter});
        g_state.last_arguments[function] = {word(args)...};
        g_state.changed.notify_all();
        if (g_state.held_function == function && g_state.held_handle == handle) {
            g_state.held_function.clear();
            g_state.changed.wait(lock, [] { return g_state.released; });
        }
    }

    ~Call()
    {
        std::lock_guard lock(g_state.mutex);
        g_state.events.push_back({function_, handle_, kStubLeave});
        g_state.changed.notify_all();
    }

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Runs the callback for this function, outside the stub's own mutex so that it can call back
    // into libturnstile and the stub, then gives the code to return.
    SQLRETURN finish() const
    {
        Callback callback;
        SQLRETURN code = SQL_SUCCESS;
        {
            std::lock_guard lock(g_state.mutex);
            if (auto found = g_state.callbacks.find(function_); found != g_state.callbacks.end()) {
                callback = found->second;
            }
            if (auto found = g_state.results.find(function_); found != g_state.results.end()) {
                code = found->second;
            }
        }
        if (callback.function != nullptr) {
            callback.function(callback.context);
        }
        return code;
    }

private:
    const char* function_;
    void* handle_;
};

int marker_inside_stub()
{
    return 0;
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* env)
{
    Call call("SQLAllocEnv", nullptr, env);
    static int environment;
    *env = &environment;
    return call.finish();
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER text_len)
{
    return Call("SQLExecDirect", stmt, stmt, text, text_len).finish();
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt)
{
    return Call("SQLFetch", stmt, stmt).finish();
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt)
{
    return Call("SQLCancel", stmt, stmt).finish();
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT param, SQLSMALLINT io_type,
                                   SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN value_max,
                                   SQLLEN* indicator)
{
    return Call("SQLBindParameter", stmt, stmt, param, io_type, c_type, sql_type, column_size,
                digits, value, value_max, indicator)
        .finish();
}

// Fills the caller's buffers the way a driver manager reports a diagnostic.
SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sql_state,
                           SQLINTEGER* native_error, SQLCHAR* message, SQLSMALLINT message_max,
                           SQLSMALLINT* message_len)
{
    Call call("SQLError", stmt, env, dbc, stmt, sql_state, native_error, message, message_max,
              message_len);
    static constexpr char kText[] = "stub diagnostic";
    std::memcpy(sql_state, "HY000", 6);
    *native_error = 4242;
    if (message_max > 0) {
        const auto copied = std::min<std::size_t>(sizeof kText - 1, message_max - 1);
        std::memcpy(message, kText, copied);
        message[copied] = '\0';
    }
    *message_len = sizeof kText - 1;
    return call.finish();
}

void stub_reset(void)
{
    std::lock_guard lock(g_state.mutex);
    g_state.events.clear();
    g_state.results.clear();
    g_state.last_arguments.clear();
    g_state.callbacks.clear();
    g_state.held_function.clear();
    g_state.held_handle = nullptr;
    g_state.released = true;
}

void stub_set_result(const char* function, SQLRETURN code)
{
    std::lock_guard lock(g_state.mutex);
    g_state.results[function] = code;
}

void stub_hold(const char* function, void* handle)
{
    std::lock_guard lock(g_state.mutex);
    g_state.held_function = function;
    g_state.held_handle = handle;
    g_state.released = false;
}

void stub_release(void)
{
    std::lock_guard lock(g_state.mutex);
    g_state.released = true;
    g_state.changed.notify_all();
}

int stub_wait_for_entry(const char* function, void* handle, int timeout_ms)
{
    std::unique_lock lock(g_state.mutex);
    return g_state.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const StubEvent& event : g_state.events) {
            if (event.phase == kStubEnter && event.handle == handle &&
                std::strcmp(event.function, function) == 0) {
                return true;
            }
        }
        return false;
    });
}

int stub_event_count(void)
{
    std::lock_guard lock(g_state.mutex);
    return static_cast<int>(g_state.events.size());
}

StubEvent stub_event(int index)
{
    std::lock_guard lock(g_state.mutex);
    return g_state.events.at(static_cast<std::size_t>(index));
}

void stub_set_callback(const char* function, StubCallback callback, void* context)
{
    std::lock_guard lock(g_state.mutex);
    g_state.callbacks[function] = {callback, context};
}

int stub_last_arguments(const char* function, uint64_t* words, int capacity)
{
    std::lock_guard lock(g_state.mutex);
    const auto found = g_state.last_arguments.find(function);
    if (found == g_state.last_arguments.end()) {
        return -1;
    }
    const auto& arguments = found->second;
    for (std::size_t i = 0; i < arguments.size() && i < static_cast<std::size_t>(capacity); ++i) {
        words[i] = arguments[i];
    }
    return static_cast<int>(arguments.size());
}

// Taking SQLFetch's address goes through the symbol lookup like any call the stub would make to
// its own exported functions, so it shows where such calls end up.
int stub_binds_to_itself(void)
{
    Dl_info fetch{};
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&SQLFetch), &fetch) == 0 ||
        dladdr(reinterpret_cast<void*>(&marker_inside_stub), &self) == 0) {
        return 0;
    }
    return fetch.dli_fbase == self.dli_fbase;
}

} // extern "C"
