#pragma once
// A snapshot of a spectrum analyser's accumulator (CModSpectrumModule): a buffer slot of one value
// per bin that the module holds from one rebuild to the next and fills at each snapshot, with the
// snapshot's time. While armed, the slot carries a completion notice that sets the snapshot's ready
// flag and the module's flag when the kernel that fills it has run; the module then copies the
// values into a record.
#include "Audio/KOLMA/CKOLMANotice.h"
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CSpectrumSnapshot {
public:
    CSpectrumSnapshot() = default;
    // release.
    ~CSpectrumSnapshot();
    CSpectrumSnapshot(const CSpectrumSnapshot&) = delete;
    CSpectrumSnapshot& operator=(const CSpectrumSnapshot&) = delete;

    // Holds a buffer of count doubles (releasing the one held before).
    void hold(CKOLMAContext* owner, int32_t count);
    // Clears ready and arms the notice for ready and *moduleReady.
    void arm(uint8_t* moduleReady);
    // Withdraws an armed notice; the snapshot is no longer pending.
    void disarm();
    // disarm, then releases the buffer.
    void release();
    // The values; null without a buffer.
    const double* values() const;

    uint8_t ready = 0;
    CKOLMAContext* context = nullptr;
    // -1 when none is held.
    KOLMAHandle buffer = kKOLMANoHandle;
    // Taken and not yet handed on.
    bool armed = false;
    // The armed notice's targets: ready and the module's flag.
    CKOLMANotice notice;
    // Seconds: the centre of the last analysed frame.
    double time = 0.0;
    bool secondary = false;
};

} // namespace tml
