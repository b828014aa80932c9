/*
 * Follows a window class record through registering a class under a prefix and a suffix, using it
 * and releasing it. The record gives up a class that it registered itself and leaves one that was
 * already there; the registry is asked directly to confirm both.
 */
#include "Core/CWindowClassRecord.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CWindowRegistry.h"

#include <gtest/gtest.h>

using namespace tml;

namespace {

intptr_t quietProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// The prefix and the suffix joined, which is the name under which the registry knows the class.
const char* const kName = "Record Test Probe";

} // namespace

TEST(CWindowClassRecord, ANameWithSuffixIsRegisteredAndReleasedOnceItsWindowsAreGone) {
    CHeadlessMessageLoop loop;
    CWindowClassRecord record;
    ASSERT_EQ(record.registerClass(CString("Record Test "), "Probe", &quietProc), 0);
    EXPECT_TRUE(record.className().isWide());
    EXPECT_EQ(record.registryName(), kName);
    EXPECT_TRUE(record.isRegistered());

    // A class with a window stays registered and remembered: the next release tries again.
    const WindowHandle window = CWindowRegistry::createWindow(kName, nullptr);
    ASSERT_NE(window, 0u);
    record.release();
    EXPECT_TRUE(record.isRegistered());
    EXPECT_EQ(record.registryName(), kName);
    EXPECT_TRUE(CWindowRegistry::isClassRegistered(kName));

    // The window goes first, since the registry keeps a class that still has windows.
    EXPECT_EQ(CWindowRegistry::destroyWindow(window), 0);
    record.release();
    EXPECT_FALSE(record.isRegistered());
    EXPECT_TRUE(record.className().isEmpty());
    EXPECT_FALSE(CWindowRegistry::isClassRegistered(kName));
    record.release(); // nothing left to do
}

TEST(CWindowClassRecord, AClassMadeElsewhereIsUsedAndLeftInPlace) {
    ASSERT_EQ(CWindowRegistry::registerClass(kName, &quietProc), 0);
    CWindowClassRecord record;
    EXPECT_EQ(record.registerClass(CString("Record Test "), "Probe", &quietProc), 0);
    EXPECT_FALSE(record.isRegistered());
    record.release();
    EXPECT_TRUE(CWindowRegistry::isClassRegistered(kName));
    // The test registered the class itself, so it also has to unregister it, or the name would
    // stay taken.
    EXPECT_EQ(CWindowRegistry::unregisterClass(kName), 0);

    // Another failure of the registry is handed back.
    EXPECT_NE(record.registerClass(CString("Record Test "), "Probe", nullptr), 0);
    EXPECT_FALSE(record.isRegistered());
}
