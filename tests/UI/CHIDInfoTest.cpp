// The shared pointer and modifier state: what pointer and key events, and the window system, change
// of it, and its listeners.
#include "UI/CHIDInfo.h"

#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CHeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tml;

namespace {

// Writes its id into a log that several listeners share, so the order of the entries is the order
// in which they were told. The id is pushed before onUpdate runs, so a listener that removes
// itself in that callback still leaves its entry.
struct HIDListener : CHIDInfoUpdateHandler {
    explicit HIDListener(std::vector<int>& log, int id) : log(log), id(id) {}
    void handleHIDInfoUpdate() override {
        log.push_back(id);
        if (onUpdate) onUpdate();
    }
    std::vector<int>& log;
    int id;
    std::function<void()> onUpdate;
};

} // namespace

TEST(CHIDInfo, EventsTakeWhatTheyCarryAndMissingArgumentsReadAsZeroOrFalse) {
    CHIDInfo info;
    EXPECT_TRUE(info.isCursorShown);
    EXPECT_FALSE(info.isAlt || info.isCtrl || info.isShift || info.isButtonL || info.isButtonR);

    // Each value is stored in another form, a real, a negative integer, an integer flag and a
    // text, and the reader has to turn each into a coordinate or a bool.
    CAttrMap mouse;
    mouse.setReal("x", 120.5);
    mouse.setInt("y", -7);
    mouse.setInt("is-button-l", 1);
    mouse.setFromText("is-shift", CString("true"));
    info.readMouseArgs(mouse);
    EXPECT_EQ(info.cursorPos.x, 120.5);
    EXPECT_EQ(info.cursorPos.y, -7.0);
    EXPECT_EQ(info.currentPos.x, 120.5);
    EXPECT_EQ(info.currentPos.y, -7.0);
    EXPECT_TRUE(info.isButtonL);
    EXPECT_FALSE(info.isButtonR);
    EXPECT_TRUE(info.isShift);
    // The keys it read and did not find are in the list now, empty.
    ASSERT_NE(mouse.findAttr(CString("is-alt")), nullptr);
    EXPECT_TRUE(mouse.findAttr(CString("is-alt"))->isEmpty());

    // Without "x" both positions' x become 0.
    CAttrMap withoutX;
    withoutX.setInt("y", 3);
    info.readMouseArgs(withoutX);
    EXPECT_EQ(info.cursorPos.x, 0.0);
    EXPECT_EQ(info.currentPos.x, 0.0);
    ASSERT_NE(withoutX.findAttr(CString("x")), nullptr);
    EXPECT_TRUE(withoutX.findAttr(CString("x"))->isEmpty());

    // A key event changes the modifiers and nothing else.
    info.isButtonL = true;
    // The event without "x" carried no button either, so isButtonL was set by hand just before.
    // The "x" of 999 must be ignored: the position stays at 0 and 3 from that earlier event.
    CAttrMap key;
    key.setInt("is-ctrl", 1);
    key.setInt("x", 999);
    info.readKeyArgs(key);
    EXPECT_TRUE(info.isCtrl);
    EXPECT_FALSE(info.isAlt);
    EXPECT_FALSE(info.isShift);
    EXPECT_TRUE(info.isButtonL);
    EXPECT_EQ(info.cursorPos.x, 0.0);
    EXPECT_EQ(info.cursorPos.y, 3.0);
}

TEST(CHIDInfo, TheWindowSystemGivesTheModifiersAndButtonsAndOnRequestThePointer) {
    CHeadlessMessageLoop loop;
    CHeadlessWindowSystem system;
    // The installed system lives on this test's stack, so the previous one must be put back before
    // the function ends.
    CNativeWindowSystem* previous = CNativeWindowSystem::install(&system);
    system.setCursorPos(300, 200);
    system.setModifiers(true, false, true);
    system.press(MouseButton::Right);
    system.processInput();
    CHIDInfo info;
    // These values differ from the pointer at 300, 200 and from the default isCursorShown, so a
    // field that is overwritten by mistake shows up.
    info.cursorPos = CPoint{1, 2};
    info.currentPos = CPoint{3, 4};
    info.isCursorShown = false;
    info.readSystemState(false, false);
    EXPECT_TRUE(info.isShift);
    EXPECT_TRUE(info.isAlt);
    EXPECT_FALSE(info.isCtrl);
    EXPECT_TRUE(info.isButtonR);
    EXPECT_FALSE(info.isButtonL);
    EXPECT_EQ(info.cursorPos.x, 1.0); // neither position without the flags
    EXPECT_EQ(info.currentPos.x, 3.0);
    EXPECT_FALSE(info.isCursorShown);
    // The first flag refreshes cursorPos alone; currentPos keeps its 3 until the second flag is
    // set too.
    info.readSystemState(true, false);
    EXPECT_EQ(info.cursorPos.x, 300.0);
    EXPECT_EQ(info.currentPos.x, 3.0);
    info.readSystemState(true, true);
    EXPECT_EQ(info.currentPos.y, 200.0);
    CNativeWindowSystem::install(previous);
}

TEST(CHIDInfo, ListenersAreToldInOrderEachOnceAndMayLeaveWhileTold) {
    std::vector<int> log;
    HIDListener a(log, 1), b(log, 2), c(log, 3);
    CHIDInfo info;
    info.addListener(&a);
    info.addListener(&b);
    // Adding a listener twice keeps its first place: the count is 3 and the log holds 1 once, at
    // the front.
    info.addListener(&a);
    info.addListener(&c);
    EXPECT_EQ(info.listeners().count(), 3);
    // b leaves while the list is being walked, and c behind it must still be told: 1, 2, 3 now,
    // then 1, 3.
    b.onUpdate = [&] { info.removeListener(&b); };
    info.notifyListeners();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    log.clear();
    info.notifyListeners();
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    info.removeListener(&b); // not there: nothing changes
    EXPECT_EQ(info.listeners().count(), 2);
}
