#include "password_hash.h"
#include "session_registry.h"
#include "user_slots.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;

namespace {

TEST(SessionRegistry, IdsStartAtOneAndWrapToZero)
{
    CSessionRegistry registry;
    auto handle = std::make_shared<CSessionHandle>();
    EXPECT_EQ(registry.add({}, handle), 1);
    EXPECT_EQ(registry.add({}, handle), 2);
    registry.setNextId(65535);
    EXPECT_EQ(registry.add({}, handle), 65535);
    EXPECT_EQ(registry.add({}, handle), 0);
    registry.remove(2);
    registry.remove(999); // not present: ignored
    EXPECT_EQ(registry.size(), 3u);
    std::vector<quint16> order;
    registry.forEach(
        [&](const CSessionRegistry::Entry& e) { order.push_back(e.info.connectionId); });
    EXPECT_EQ(order, (std::vector<quint16>{0, 65535, 1})); // newest first
    EXPECT_FALSE(registry.postText(42, "x"));
}

TEST(UserSlots, CountsSessionsPerAccount)
{
    CUserSlots userSlots;
    EXPECT_FALSE(userSlots.acquire(7, 0));
    EXPECT_FALSE(userSlots.acquire(7, -1));
    EXPECT_TRUE(userSlots.acquire(7, 1));
    EXPECT_FALSE(userSlots.acquire(7, 1));
    EXPECT_TRUE(userSlots.acquire(8, 2));
    userSlots.release(7);
    EXPECT_EQ(userSlots.count(7), 0);
    EXPECT_TRUE(userSlots.acquire(7, 1));
    userSlots.release(99); // no slot: ignored
    EXPECT_EQ(userSlots.count(8), 1);
}

TEST(Passwords, HashAndVerifyFoldCapitals)
{
    const QString stored = passwords::hash("Secret");
    ASSERT_TRUE(stored.startsWith("$y$"));
    EXPECT_NE(passwords::hash("Secret"), stored); // a fresh salt every time
    EXPECT_TRUE(passwords::verify("secret", stored));
    EXPECT_TRUE(passwords::verify("SECRET", stored));
    EXPECT_FALSE(passwords::verify("secre", stored));
    EXPECT_FALSE(passwords::verify("", ""));
    EXPECT_FALSE(passwords::verify("secret", "secret")); // only hashes are ever matched
}

} // namespace
