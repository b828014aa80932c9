// The bitmap whose pixels are a surface of the window system: sizes, the copy to a window, and
// each step of making the surface failing on its own.
#include "UI/CLinearBitmapDC.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"

#include "Core/FileTestSupport.h"

#include <gtest/gtest.h>

using namespace tml;
using filetest::takeEntries;

namespace {

// Answers each message with 0, so the window that uses it takes no action of its own during a
// copy.
intptr_t quietProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// Puts a headless window system in place for one test. SetUp keeps what install returned and
// TearDown hands it back, which happens before the members are destroyed, so the installed pointer
// does not outlive the system it points to.
class LinearBitmapDCTest : public ::testing::Test {
protected:
    void SetUp() override { previous = CNativeWindowSystem::install(&system); }
    void TearDown() override { CNativeWindowSystem::install(previous); }

    CHeadlessMessageLoop loop;
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previous = nullptr;
};

} // namespace

TEST_F(LinearBitmapDCTest, ASizeGivesASurfaceTheSameSizeKeepsItAndZeroLeavesNone) {
    CLinearBitmapDC bitmap;
    EXPECT_EQ(bitmap.pixels(), nullptr);
    ASSERT_EQ(bitmap.resize(128, 128), nullptr);
    ASSERT_NE(bitmap.surface(), nullptr);
    EXPECT_EQ(bitmap.pixels(), bitmap.surface()->pixels());
    // 128 pixels of 4 bytes make a row of 512 bytes.
    EXPECT_EQ(bitmap.stride(), 512);
    uint8_t* const pixels = bitmap.pixels();
    // Asking for the size it already has must keep both the pixel address and the single surface.
    ASSERT_EQ(bitmap.resize(128, 128), nullptr);
    EXPECT_EQ(bitmap.pixels(), pixels);
    EXPECT_EQ(system.surfaceCount(), 1);

    // A different size replaces the surface: the count stays at 1 only if the old one is released.
    ASSERT_EQ(bitmap.resize(64, 32), nullptr);
    EXPECT_EQ(bitmap.width(), 64);
    EXPECT_EQ(system.surfaceCount(), 1);

    // One zero dimension empties the bitmap, and the height reads 0 too although 5 was asked for.
    ASSERT_EQ(bitmap.resize(0, 5), nullptr);
    EXPECT_EQ(bitmap.pixels(), nullptr);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_EQ(bitmap.surface(), nullptr);
    EXPECT_EQ(system.surfaceCount(), 0);
    bitmap.blitTo(CPaintTarget{}, 0, 0); // nothing to copy

    // A copy takes the source's size through the bitmap's own resize.
    CLinearBitmap source;
    ASSERT_EQ(source.resize(3, 2), nullptr);
    std::fill(source.pixels(), source.pixels() + 3 * 2 * 4, uint8_t(0x5C));
    bitmap.copyFrom(source);
    ASSERT_NE(bitmap.surface(), nullptr);
    EXPECT_EQ(bitmap.surface()->width(), 3);
    // Pixel (2, 1) is the last of the 3 x 2 source, so its value shows that the copy reached the
    // end of the data.
    EXPECT_EQ(bitmap.pixelAt(2, 1)[0], 0x5C);
}

TEST_F(LinearBitmapDCTest, EachStepThatFailsGivesItsMessageAndLeavesTheBitmapEmpty) {
    struct Case {
        CHeadlessWindowSystem::Fault step;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {CHeadlessWindowSystem::Fault::CreateSurface, 19, "CreateCompatibleDC() execution error 19."},
        {CHeadlessWindowSystem::Fault::Allocate, 12, "CreateDIBSection() error 12 (width=40, height=30)."},
        {CHeadlessWindowSystem::Fault::Attach, 5, "SelectObject() error 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CLinearBitmapDC bitmap;
        // Starts from a working surface, so the failing resize below has something to drop and
        // cannot pass merely because the bitmap was empty.
        ASSERT_EQ(bitmap.resize(8, 8), nullptr);
        system.injectFault(c.step, c.code);
        const std::vector<std::string> entries = takeEntries(bitmap.resize(40, 30));
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0], c.message);
        // A reverse search from position 0 can match only at the start, so this checks that the
        // second entry begins with the source path.
        EXPECT_EQ(entries[1].rfind("Sources/UI/CLinearBitmapDC.cpp( ", 0), 0u) << entries[1];
        EXPECT_EQ(bitmap.pixels(), nullptr);
        EXPECT_EQ(bitmap.width(), 0);
        EXPECT_EQ(bitmap.surface(), nullptr);
        EXPECT_EQ(system.surfaceCount(), 0); // nothing half made is left (the sanitizers see the rest)
        // The fault is used up by the call that failed: the same size succeeds now without any
        // reset.
        ASSERT_EQ(bitmap.resize(40, 30), nullptr);
    }
}

// Marks the first and the last pixel of a 4 x 3 bitmap, copies it to (0, 0) of a window and reads
// the window's frame, so a flipped or shifted copy shows in one of the two corners.
TEST_F(LinearBitmapDCTest, PixelZeroLandsAtTheTopLeftOfTheTarget) {
    ASSERT_EQ(system.registerClass("Bitmap DC Test", &quietProc, 0, WindowCursor::Inherit), 0);
    NativeWindowParams params;
    params.className = "Bitmap DC Test";
    params.bounds = {0, 0, 20, 10};
    WindowHandle window = 0;
    ASSERT_EQ(system.createWindow(window, params), 0);
    CLinearBitmapDC bitmap;
    ASSERT_EQ(bitmap.resize(4, 3), nullptr);
    std::fill(bitmap.pixels(), bitmap.pixels() + 4 * 3 * 4, uint8_t(0));
    uint8_t* first = bitmap.pixelAt(0, 0);
    first[0] = 0x11; // blue
    first[1] = 0x22; // green
    first[2] = 0x33; // red
    uint8_t* last = bitmap.pixelAt(3, 2);
    last[2] = 0xEE;
    CPaintTarget target;
    ASSERT_TRUE(system.beginPaint(window, target));
    // Sets the clip to the whole 20 x 10 window, whatever beginPaint left there, so that it cannot
    // hide either marked pixel.
    target.clip = WindowRect{0, 0, 20, 10};
    bitmap.blitTo(target, 0, 0);
    system.endPaint(window, target);
    const CHeadlessWindowSystem::Frame* frame = system.frame(window);
    // Bytes 0x11, 0x22, 0x33 in the order blue, green, red read back as 0x332211. The mask leaves
    // the top byte out of the comparison.
    EXPECT_EQ(frame->pixel(0, 0) & 0xFFFFFF, 0x332211u);
    EXPECT_EQ(frame->pixel(3, 2) & 0xFFFFFF, 0xEE0000u);
    // Column 4 is the first one right of the bitmap and must stay untouched, top byte included.
    EXPECT_EQ(frame->pixel(4, 0), 0u);
    // Destroyed before its class is unregistered, because the window still uses that class.
    system.destroyWindow(window);
    EXPECT_EQ(CWindowRegistry::unregisterClass("Bitmap DC Test"), 0);
}
