/*
 * Owns at most one context buffer slot and the completion notice tied to it. A slot must be held
 * before arming has any effect, and letting it go withdraws the notice first.
 */
#include "Audio/Processes/CSpectrumSnapshot.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

CSpectrumSnapshot::~CSpectrumSnapshot() {
    release();
}

void CSpectrumSnapshot::hold(CKOLMAContext* owner, int32_t count) {
    release();
    // The context is kept because cancelling, releasing and reading all go through it later.
    context = owner;
    buffer = context->acquireSlot(count * int32_t(sizeof(double)));
}

void CSpectrumSnapshot::arm(uint8_t* moduleReady) {
    ready = 0;
    if (buffer == kKOLMANoHandle) return;
    notice.target1 = &ready;
    notice.target2 = moduleReady;
    context->requestNotice(buffer, &notice);
    armed = true;
}

void CSpectrumSnapshot::disarm() {
    // A notice that has not fired would otherwise fire into a record that may be gone.
    if (armed && buffer != kKOLMANoHandle) context->cancelNotice(buffer);
    armed = false;
    ready = 0;
}

void CSpectrumSnapshot::release() {
    // The notice is cancelled by handle, so this comes before the handle is given up.
    disarm();
    if (buffer != kKOLMANoHandle) context->releaseSlot(buffer);
    buffer = kKOLMANoHandle;
}

const double* CSpectrumSnapshot::values() const {
    return buffer == kKOLMANoHandle ? nullptr : context->slotSamples(buffer);
}

} // namespace tml
