#pragma once
// Pointer position, left and right buttons and modifier keys, as one editor's windows see them
// (kept by the window shared data, reachable from any view). The window renderer updates it from
// each pointer or key event before handling it, and from the window system when the host turns the
// wheel. Views map the pointer into their own coordinates with it, drags take their distances from
// it, and objects that care when we warp the pointer ourselves listen to it. Not copied;
// user-interface thread only.
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CPoint.h"

namespace tml {

class CHIDInfo {
public:
    CHIDInfo() = default;
    CHIDInfo(const CHIDInfo&) = delete;
    CHIDInfo& operator=(const CHIDInfo&) = delete;

    // Refreshes Alt, Ctrl, the left and right buttons and Shift from the window system; with
    // readCursor also the pointer position, which with setCurrent becomes the current position too.
    // Whether the cursor is shown is left as it is.
    void readSystemState(bool readCursor, bool setCurrent);
    // Reads "x", "y", "is-button-l", "is-button-r", "is-alt", "is-ctrl" and "is-shift" of a
    // pointer event (a key that is missing is inserted empty and reads as 0 or false); the
    // position becomes the current one too.
    void readMouseArgs(CAttrMap& arguments);
    // Takes "is-alt", "is-ctrl" and "is-shift" of a key event the same way; nothing else changes.
    void readKeyArgs(CAttrMap& arguments);

    // Listeners are told, in the order they registered, each once, when the program moves the
    // pointer; removing one closes the gap. The listeners are not owned.
    void addListener(CHIDInfoUpdateHandler* listener);
    void removeListener(CHIDInfoUpdateHandler* listener);
    void notifyListeners();
    const CArray<CHIDInfoUpdateHandler*>& listeners() const { return m_listeners; }

    // The last known pointer position in screen pixels, and the one drags measure from.
    CPoint cursorPos;
    CPoint currentPos;
    bool isAlt = false;
    bool isCtrl = false;
    // The program shows the pointer (views compare the wanted state with it before they ask the
    // window system).
    bool isCursorShown = true;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;

private:
    CArray<CHIDInfoUpdateHandler*> m_listeners;
};

} // namespace tml
