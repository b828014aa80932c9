#pragma once
// The filter of one FIR filter module worker: the engine block size, the active convolver the
// block step runs, and the convolver a set-up hands over to it under the hand-over lock, taken in
// at the worker's next block.
#include "Audio/Processes/CFIRConvolver.h"
#include "Core/CPoolAllocator.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CFIRFilterState {
public:
    TML_POOL_OBJECT

    CFIRFilterState(CKOLMAContext* kernelContext, int32_t engineBlockSize)
        : context(kernelContext), blockSize(engineBlockSize) {}
    // Deletes both convolvers.
    ~CFIRFilterState();
    CFIRFilterState(const CFIRFilterState&) = delete;
    CFIRFilterState& operator=(const CFIRFilterState&) = delete;

    // Stores a convolver for the next block (one stored earlier and not yet taken in is deleted).
    void handOver(CFIRConvolver* convolver);
    // Makes a handed-over convolver the active one; returns the active convolver.
    CFIRConvolver* takeOver();

    CKOLMAContext* context;
    int32_t blockSize;
    CCriticalSection lock;
    bool pending = false;
    CFIRConvolver* pendingConvolver = nullptr;
    CFIRConvolver* activeConvolver = nullptr;
};

} // namespace tml
