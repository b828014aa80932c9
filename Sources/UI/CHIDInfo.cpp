/*
 * Keeps one record of pointer, button and modifier state up to date from two sources: the window
 * system, asked directly, or the attributes of an input event. The readers overwrite the fields
 * and do not call notifyListeners, so whoever wants the listeners told does that after the update.
 */
#include "UI/CHIDInfo.h"

#include "Platform/CNativeWindowSystem.h"

namespace tml {

namespace {

// The argument under key, inserted empty when missing.
const CAttrValue& argument(CAttrMap& arguments, const char* key) {
    return arguments.findOrInsertAttr(key)->value();
}

} // namespace

void CHIDInfo::readSystemState(bool readCursor, bool setCurrent) {
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    if (readCursor) {
        int32_t x = 0, y = 0;
        // A failed query leaves the last known position in place.
        if (system.cursorPos(x, y)) cursorPos = CPoint{double(x), double(y)};
    }
    const InputState state = system.queryInputState();
    isAlt = state.alt;
    isCtrl = state.ctrl;
    isButtonL = state.buttonL;
    isButtonR = state.buttonR;
    isShift = state.shift;
    // setCurrent counts only together with readCursor; otherwise the point drags measure from
    // stays put.
    if (readCursor && setCurrent) currentPos = cursorPos;
}

void CHIDInfo::readMouseArgs(CAttrMap& arguments) {
    cursorPos.x = argument(arguments, "x").getReal();
    cursorPos.y = argument(arguments, "y").getReal();
    isButtonL = argument(arguments, "is-button-l").getBool();
    isButtonR = argument(arguments, "is-button-r").getBool();
    isAlt = argument(arguments, "is-alt").getBool();
    isCtrl = argument(arguments, "is-ctrl").getBool();
    isShift = argument(arguments, "is-shift").getBool();
    currentPos = cursorPos;
}

void CHIDInfo::readKeyArgs(CAttrMap& arguments) {
    isAlt = argument(arguments, "is-alt").getBool();
    isCtrl = argument(arguments, "is-ctrl").getBool();
    isShift = argument(arguments, "is-shift").getBool();
}

void CHIDInfo::addListener(CHIDInfoUpdateHandler* listener) {
    // Null and repeated registrations are dropped, so one removeListener is enough.
    if (listener && m_listeners.indexOf(listener) < 0) m_listeners.add(listener);
}

void CHIDInfo::removeListener(CHIDInfoUpdateHandler* listener) {
    const int index = m_listeners.indexOf(listener);
    if (index >= 0) m_listeners.removeAt(index);
}

void CHIDInfo::notifyListeners() {
    // A listener may remove itself while it is told.
    for (int i = 0; i < m_listeners.count();) {
        CHIDInfoUpdateHandler* listener = m_listeners[i];
        listener->handleHIDInfoUpdate();
        // With A, B, C registered, A removing itself moves B into slot 0; the index then stays, so
        // B is not skipped.
        if (i < m_listeners.count() && m_listeners[i] == listener) ++i;
    }
}

} // namespace tml
