/*
 * Drives one event both through its wait calls and through poll() on its handle. A successful wait
 * takes the signal, so the handle stops being readable too; create() comes first, as an event not
 * yet created gives no signal.
 */
#include "Platform/CAutoResetEvent.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>

using tml::CAutoResetEvent;

TEST(CAutoResetEvent, OneSignalWakesOneWaitHoweverOftenItWasSet) {
    CAutoResetEvent event;
    EXPECT_FALSE(event.tryWait()); // never made
    ASSERT_EQ(event.create(), 0);
    const int handle = event.pollHandle();
    EXPECT_EQ(event.create(), 0);
    EXPECT_EQ(event.pollHandle(), handle); // kept

    EXPECT_FALSE(event.wait(20));
    event.set();
    event.set();
    pollfd p = {event.pollHandle(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    EXPECT_TRUE(event.tryWait());
    EXPECT_FALSE(event.tryWait());
    EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST(CAutoResetEvent, WakesAWaiterOnAnotherThread) {
    CAutoResetEvent event;
    ASSERT_EQ(event.create(), 0);
    bool woke = false;
    std::thread waiter([&] { woke = event.wait(5000); });
    // May run before the waiter reaches wait(): the signal stays set until a wait takes it, so
    // either order wakes it.
    event.set();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(event.tryWait()); // the waiter consumed the signal
}
