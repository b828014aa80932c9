/*
 * Builds the X11 message loop on the heap and gives it the monotonic clock.
 */
#include "Platform/X11/CX11MessageLoop.h"

#include "Platform/MonotonicClock.h"

namespace tml {

CMessageLoop* CX11MessageLoop::make() {
    return new CX11MessageLoop();
}

uint64_t CX11MessageLoop::now() const {
    return uint64_t(monotonicMilliseconds());
}

} // namespace tml
