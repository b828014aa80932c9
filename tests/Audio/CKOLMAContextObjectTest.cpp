/*
 * Checks that the context exists only between init and detach, and that the first slot acquired
 * from a fresh context has handle 0.
 */
#include "Audio/CKOLMAContextObject.h"

#include <gtest/gtest.h>

namespace tml {
namespace {

TEST(KOLMAContextObjectTest, OwnsTheContextFromInitToDetach) {
    CKOLMAContextObject object;
    EXPECT_EQ(object.context(), nullptr);
    ASSERT_EQ(object.init(), nullptr);
    ASSERT_NE(object.context(), nullptr);
    const KOLMAHandle handle = object.context()->acquireSlot(64);
    EXPECT_EQ(handle, 0);
    object.detach();
    EXPECT_EQ(object.context(), nullptr);
}

} // namespace
} // namespace tml
