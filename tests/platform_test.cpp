// The platform's socket ownership, on loopback.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

using platform::UniqueSocket;

static_assert(!std::is_copy_constructible_v<UniqueSocket> &&
                  !std::is_copy_assignable_v<UniqueSocket>,
              "two owners could close one handle");
static_assert(std::is_nothrow_move_constructible_v<UniqueSocket> &&
              std::is_nothrow_move_assignable_v<UniqueSocket>);

// A socket bound to a loopback port, and whether its handle still names an open socket.
platform::Socket BoundSocket() {
    const platform::Socket s = platform::OpenUdpSocket();
    EXPECT_TRUE(platform::Bind(s, platform::kLoopbackAddress, 0));
    return s;
}
bool IsOpen(platform::Socket s) { return platform::LocalPort(s) != 0; }

TEST(UniqueSocket, ClosesOnceWhateverHoldsItLast) {
    ASSERT_EQ(platform::StartSocketLibrary(), 0);
    const platform::Socket a = BoundSocket();
    {
        UniqueSocket first(a);
        UniqueSocket second(std::move(first));  // the handle moves; nothing closes
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), a);
        EXPECT_TRUE(IsOpen(a));
        UniqueSocket third;
        third = std::move(second);
        EXPECT_TRUE(IsOpen(a));
    }
    EXPECT_FALSE(IsOpen(a)) << "the last owner closes it";

    const platform::Socket b = BoundSocket();
    const platform::Socket c = BoundSocket();
    UniqueSocket held(b);
    held.Reset(c);  // the old handle closes, the new one is held
    EXPECT_FALSE(IsOpen(b));
    EXPECT_TRUE(IsOpen(c));
    const platform::Socket given = held.Release();  // given up, not closed
    EXPECT_FALSE(held.Valid());
    EXPECT_TRUE(IsOpen(given));
    platform::CloseSocket(given);
}

}  // namespace
