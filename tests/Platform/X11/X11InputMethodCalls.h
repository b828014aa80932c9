#pragma once
// The test program's own XOpenIM and XCloseIM (X11InputMethodCalls.cpp) come before libX11's, which
// they call: the window system (tml_x11, linked in statically) calls them in its place. While they
// are watched they count the calls and how many were under way at one moment, and make each call
// last a few milliseconds longer, so that calls which nothing keeps apart meet.
namespace tml::x11test {

struct InputMethodCalls {
    int opens = 0;
    // The opens that gave an input method.
    int opened = 0;
    int closes = 0;
    // The most calls, opens and closes together, under way at one moment, and how many calls began
    // while another was under way.
    int mostAtOnce = 0;
    int overlapping = 0;
};

// Starts watching, from no call counted.
void watchInputMethodCalls();
// Stops watching; the calls since the watch began.
InputMethodCalls watchedInputMethodCalls();

} // namespace tml::x11test
