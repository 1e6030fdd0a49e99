// libturnstile over a stub driver manager: serialisation, pass-through of codes and arguments,
// re-entry, load/unload and the missing-driver-manager case.

#include "library_handle.h"
#include "stub_control.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using turnstile_test::is_loaded;
using turnstile_test::LibraryHandle;

constexpr const char* kTurnstile = TURNSTILE_LIBRARY;
constexpr const char* kStub = TURNSTILE_STUB_DM;

// How long a call that should get through may take before we call it stuck, and how long a call
// that should be waiting is watched to see that it does not get through.
constexpr int kExpectedWithinMs = 5000;
constexpr int kStillWaitingMs = 200;

// The libturnstile functions the tests call.
struct Odbc {
    decltype(&::SQLAllocEnv) alloc_env = nullptr;
    decltype(&::SQLExecDirect) exec_direct = nullptr;
    decltype(&::SQLFetch) fetch = nullptr;
    decltype(&::SQLCancel) cancel = nullptr;
    decltype(&::SQLError) error = nullptr;
    decltype(&::SQLBindParameter) bind_parameter = nullptr;
    decltype(&::SQLPrepare) prepare = nullptr;

    static Odbc from(const LibraryHandle& library)
    {
        return {TURNSTILE_TEST_SYMBOL(library, SQLAllocEnv),
                TURNSTILE_TEST_SYMBOL(library, SQLExecDirect),
                TURNSTILE_TEST_SYMBOL(library, SQLFetch),
                TURNSTILE_TEST_SYMBOL(library, SQLCancel),
                TURNSTILE_TEST_SYMBOL(library, SQLError),
                TURNSTILE_TEST_SYMBOL(library, SQLBindParameter),
                TURNSTILE_TEST_SYMBOL(library, SQLPrepare)};
    }
};

struct Stub {
    decltype(&::stub_reset) reset = nullptr;
    decltype(&::stub_set_result) set_result = nullptr;
    decltype(&::stub_hold) hold = nullptr;
    decltype(&::stub_release) release = nullptr;
    decltype(&::stub_wait_for_entry) wait_for_entry = nullptr;
    decltype(&::stub_event_count) event_count = nullptr;
    decltype(&::stub_event) event = nullptr;
    decltype(&::stub_set_callback) set_callback = nullptr;
    decltype(&::stub_last_arguments) last_arguments = nullptr;

    static Stub from(const LibraryHandle& library)
    {
        return {TURNSTILE_TEST_SYMBOL(library, stub_reset),
                TURNSTILE_TEST_SYMBOL(library, stub_set_result),
                TURNSTILE_TEST_SYMBOL(library, stub_hold),
                TURNSTILE_TEST_SYMBOL(library, stub_release),
                TURNSTILE_TEST_SYMBOL(library, stub_wait_for_entry),
                TURNSTILE_TEST_SYMBOL(library, stub_event_count),
                TURNSTILE_TEST_SYMBOL(library, stub_event),
                TURNSTILE_TEST_SYMBOL(library, stub_set_callback),
                TURNSTILE_TEST_SYMBOL(library, stub_last_arguments)};
    }

    // Index of the first logged event matching all three, or -1.
    int position(const char* function, void* handle, int phase) const
    {
        for (int i = 0, count = event_count(); i < count; ++i) {
            const StubEvent e = event(i);
            if (e.phase == phase && e.handle == handle && std::string(e.function) == function) {
                return i;
            }
        }
        return -1;
    }

    std::vector<uint64_t> arguments_of(const char* function) const
    {
        std::vector<uint64_t> words(16);
        const int count = last_arguments(function, words.data(), static_cast<int>(words.size()));
        words.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        return words;
    }
};

uint64_t word(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
uint64_t word(int64_t value)
{
    return static_cast<uint64_t>(value);
}

// Runs `call` on a thread of its own and gives its result. A call that does not return means a
// lock that was never released or a re-entry that deadlocked; the process cannot get that thread
// back, so it ends here with a clear message instead of hanging until the ctest timeout.
template <typename Call> auto run_bounded(Call call)
{
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(std::chrono::milliseconds(kExpectedWithinMs)) !=
        std::future_status::ready) {
        std::fprintf(stderr, "FATAL: ODBC call still blocked after %d ms (lock not released?)\n",
                     kExpectedWithinMs);
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return result.get();
}

// libturnstile freshly loaded over the stub for each test, and unloaded after it.
class TurnstileOverStub : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setenv("TURNSTILE_DRIVER_MANAGER", kStub, 1), 0);
        turnstile_ = LibraryHandle(kTurnstile, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(turnstile_) << turnstile_.error();
        stub_library_ = LibraryHandle(kStub, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(stub_library_) << "libturnstile did not load the stub driver manager";
        odbc_ = Odbc::from(turnstile_);
        stub_ = Stub::from(stub_library_);
        stub_.reset();
    }

    // Holds SQLExecDirect on `executing_` inside the stub, starts `second` on another thread and
    // checks that it reaches the stub only after the execution has returned.
    void expect_waits_for_held_execution(const char* function, void* handle,
                                         const std::function<SQLRETURN()>& second_call)
    {
        std::future<SQLRETURN> first;
        std::future<SQLRETURN> second;
        // Declared after the futures so that an early return releases the stub before their
        // destructors wait for the threads.
        struct ReleaseOnExit {
            const Stub& stub;
            ~ReleaseOnExit() { stub.release(); }
        } release_on_exit{stub_};

        stub_.hold("SQLExecDirect", executing_);
        first = std::async(std::launch::async,
                           [&] { return odbc_.exec_direct(executing_, query_, SQL_NTS); });
        ASSERT_TRUE(stub_.wait_for_entry("SQLExecDirect", executing_, kExpectedWithinMs));

        std::promise<void> calling;
        second = std::async(std::launch::async, [&] {
            calling.set_value();
            return second_call();
        });
        calling.get_future().wait();
        EXPECT_FALSE(stub_.wait_for_entry(function, handle, kStillWaitingMs))
            << function << " reached the driver manager while another thread was inside it";

        stub_.release();
        EXPECT_EQ(first.get(), SQL_SUCCESS);
        EXPECT_EQ(second.get(), SQL_SUCCESS);
        const int execution_left = stub_.position("SQLExecDirect", executing_, kStubLeave);
        const int second_entered = stub_.position(function, handle, kStubEnter);
        ASSERT_NE(execution_left, -1);
        ASSERT_NE(second_entered, -1);
        EXPECT_LT(execution_left, second_entered);
    }

    // Members close in reverse order: the stub reference first, then libturnstile.
    LibraryHandle turnstile_;
    LibraryHandle stub_library_;
    Odbc odbc_;
    Stub stub_;

    // Stand-ins for two statement handles; the stub never dereferences them.
    int statement_a_ = 0;
    int statement_b_ = 0;
    SQLHSTMT executing_ = &statement_a_;
    SQLHSTMT other_ = &statement_b_;
    SQLCHAR query_[16] = "select 1";
};

TEST_F(TurnstileOverStub, CallsFromOtherThreadsWaitUntilTheCallInsideReturns)
{
    SQLHENV environment = nullptr;
    SQLCHAR sql_state[6];
    SQLINTEGER native_error = 0;
    SQLCHAR message[64];
    SQLSMALLINT message_len = 0;
    const struct {
        const char* function;
        void* handle; // as the stub logs it
        std::function<SQLRETURN()> call;
    } cases[] = {
        {"SQLExecDirect", other_, [&] { return odbc_.exec_direct(other_, query_, SQL_NTS); }},
        {"SQLCancel", executing_, [&] { return odbc_.cancel(executing_); }},
        {"SQLError", other_,
         [&] {
             return odbc_.error(nullptr, nullptr, other_, sql_state, &native_error, message,
                                sizeof message, &message_len);
         }},
        {"SQLAllocEnv", nullptr, [&] { return odbc_.alloc_env(&environment); }},
    };
    for (const auto& second : cases) {
        SCOPED_TRACE(second.function);
        stub_.reset();
        expect_waits_for_held_execution(second.function, second.handle, second.call);
    }
}

TEST_F(TurnstileOverStub, DriverManagerCodeComesBackUnchangedAndTheLockIsFreeAfterwards)
{
    const SQLRETURN codes[] = {
        SQL_SUCCESS_WITH_INFO, SQL_ERROR,     SQL_NO_DATA, SQL_INVALID_HANDLE,
        SQL_STILL_EXECUTING,   SQL_NEED_DATA, -7};
    for (const SQLRETURN code : codes) {
        SCOPED_TRACE(code);
        stub_.set_result("SQLFetch", code);
        EXPECT_EQ(odbc_.fetch(executing_), code);
        EXPECT_EQ(run_bounded([&] { return odbc_.fetch(other_); }), code);
    }
}

TEST_F(TurnstileOverStub, CallbackIntoTurnstileOnTheSameThreadDoesNotDeadlock)
{
    struct Reentry {
        const Odbc* odbc;
        SQLHSTMT statement;
        SQLRETURN nested = SQL_SUCCESS;
    } reentry{&odbc_, other_};
    stub_.set_callback(
        "SQLExecDirect",
        [](void* context) {
            auto* self = static_cast<Reentry*>(context);
            self->nested = self->odbc->fetch(self->statement);
        },
        &reentry);
    stub_.set_result("SQLFetch", SQL_NO_DATA);

    EXPECT_EQ(run_bounded([&] { return odbc_.exec_direct(executing_, query_, SQL_NTS); }),
              SQL_SUCCESS);
    EXPECT_EQ(reentry.nested, SQL_NO_DATA);
    // Entered twice on one thread, the lock must also be left twice before others get it.
    EXPECT_EQ(run_bounded([&] { return odbc_.fetch(executing_); }), SQL_NO_DATA);
}

TEST_F(TurnstileOverStub, ArgumentsAndBuffersReachTheDriverManagerUnchanged)
{
    EXPECT_EQ(odbc_.exec_direct(executing_, query_, 8), SQL_SUCCESS);
    EXPECT_EQ(stub_.arguments_of("SQLExecDirect"),
              (std::vector<uint64_t>{word(executing_), word(query_), word(8)}));

    // Ten arguments, so some travel on the stack; each has a value of its own to catch a mix-up.
    char value[32];
    SQLLEN indicator = 0;
    EXPECT_EQ(odbc_.bind_parameter(other_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                   SQLULEN{0x1'0000'0005}, 6, value, -70, &indicator),
              SQL_SUCCESS);
    EXPECT_EQ(stub_.arguments_of("SQLBindParameter"),
              (std::vector<uint64_t>{word(other_), word(3), word(SQL_PARAM_INPUT), word(SQL_C_CHAR),
                                     word(SQL_VARCHAR), word(0x1'0000'0005), word(6), word(value),
                                     word(-70), word(&indicator)}));

    // The driver manager writes its diagnostic straight into the caller's buffers.
    SQLHENV environment = &statement_a_;
    SQLHDBC connection = &statement_b_;
    SQLCHAR sql_state[6] = {};
    SQLINTEGER native_error = 0;
    SQLCHAR message[8] = {};
    SQLSMALLINT message_len = 0;
    EXPECT_EQ(odbc_.error(environment, connection, other_, sql_state, &native_error, message,
                          sizeof message, &message_len),
              SQL_SUCCESS);
    EXPECT_EQ(stub_.arguments_of("SQLError"),
              (std::vector<uint64_t>{word(environment), word(connection), word(other_),
                                     word(sql_state), word(&native_error), word(message),
                                     word(sizeof message), word(&message_len)}));
    EXPECT_STREQ(reinterpret_cast<char*>(sql_state), "HY000");
    EXPECT_EQ(native_error, 4242);
    EXPECT_STREQ(reinterpret_cast<char*>(message), "stub di"); // truncated to the caller's size
    EXPECT_EQ(message_len, 15);
}

TEST_F(TurnstileOverStub, FunctionTheDriverManagerLacksFailsWithSqlError)
{
    // The stub has no SQLPrepare.
    EXPECT_EQ(odbc_.prepare(executing_, query_, SQL_NTS), SQL_ERROR);
}

TEST(TurnstileLifecycle, LoadsAndUnloadsRepeatedlyOpeningAndClosingTheDriverManager)
{
    ASSERT_EQ(setenv("TURNSTILE_DRIVER_MANAGER", kStub, 1), 0);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        LibraryHandle turnstile(kTurnstile, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(turnstile) << turnstile.error();
        EXPECT_TRUE(is_loaded(kStub));
        ASSERT_EQ(turnstile.close(), 0);
        EXPECT_FALSE(is_loaded(kTurnstile));
#ifndef TURNSTILE_SANITIZED // there the driver manager stays until the process ends
        EXPECT_FALSE(is_loaded(kStub));
#endif
    }
}

TEST(TurnstileLifecycle, WithoutADriverManagerSaysSoOnceAndEveryCallFails)
{
    constexpr const char* kMissing = "/nonexistent/libodbc-missing.so.2";
    ASSERT_EQ(setenv("TURNSTILE_DRIVER_MANAGER", kMissing, 1), 0);

    testing::internal::CaptureStderr();
    LibraryHandle turnstile(kTurnstile, RTLD_NOW | RTLD_LOCAL);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(turnstile) << turnstile.error();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(kMissing), std::string::npos) << said;

    const Odbc odbc = Odbc::from(turnstile);
    SQLHENV environment = nullptr;
    SQLCHAR query[] = "select 1";
    EXPECT_EQ(odbc.alloc_env(&environment), SQL_ERROR);
    EXPECT_EQ(environment, nullptr);
    EXPECT_EQ(odbc.exec_direct(&environment, query, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(odbc.fetch(&environment), SQL_ERROR);
}

} // namespace
