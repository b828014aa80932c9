/*
 * Reads MXCSR when a scope begins and rewrites its control bits only if the compared ones differ,
 * keeping the old word for the destructor.
 */
#include "Platform/CFloatingPointGuard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define TML_HAS_MXCSR 1
#endif

namespace tml {

uint32_t CFloatingPointGuard::readControlWord() {
#ifdef TML_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void CFloatingPointGuard::writeControlWord(uint32_t word) {
#ifdef TML_HAS_MXCSR
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

CFloatingPointGuard::CFloatingPointGuard() {
#ifdef TML_HAS_MXCSR
    const uint32_t word = readControlWord();
    // A word of 0x1F80 passes unchanged. 0x7F80, which rounds toward zero, does not, and becomes
    // 0x1F80.
    if ((word & kCompareMask) == kCompareValue) return;
    m_saved = word;
    m_changed = true;
    writeControlWord((word & ~kControlMask) | kControlValue);
#endif
}

CFloatingPointGuard::~CFloatingPointGuard() {
#ifdef TML_HAS_MXCSR
    if (!m_changed) return;
    // Only the bits the guard set go back; flags raised meanwhile stay.
    writeControlWord((readControlWord() & ~kControlMask) | (m_saved & kControlMask));
#endif
}

} // namespace tml
