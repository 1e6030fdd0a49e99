// libturnstile linked into the program, as in `ftp`, so that its SQL* names are in the global
// scope from the start, with TURNSTILE_DRIVER_MANAGER naming the stub (set by ctest). The driver
// manager exports the same names; its references to them must stay on its own definitions
// instead of coming back through libturnstile.

#include "library_handle.h"
#include "stub_control.h"

#include <sql.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TurnstileLinkedIn, DriverManagerReferencesToItsOwnNamesStayInsideIt)
{
#ifdef TURNSTILE_SANITIZED
    GTEST_SKIP() << "sanitized builds load the driver manager without deep binding";
#endif
    const char* stub_path = std::getenv("TURNSTILE_DRIVER_MANAGER");
    ASSERT_NE(stub_path, nullptr);
    turnstile_test::LibraryHandle stub(stub_path, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(stub) << "libturnstile did not load " << stub_path;
    const auto binds_to_itself = TURNSTILE_TEST_SYMBOL(stub, stub_binds_to_itself);
    ASSERT_NE(binds_to_itself, nullptr);

    EXPECT_TRUE(binds_to_itself());
    // And the program's own call still goes through libturnstile to the stub.
    int statement = 0;
    EXPECT_EQ(SQLFetch(&statement), SQL_SUCCESS);
    EXPECT_EQ(TURNSTILE_TEST_SYMBOL(stub, stub_event_count)(), 2);
}

} // namespace
