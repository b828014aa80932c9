#pragma once
// One module entry of a terminal process: its current module and, while it is replaced smoothly,
// the previous module fading out beside it, with one cross-fade state slot per output channel.
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CAudioModule;
class CKOLMAContext;

// A kernel buffer slot held by an entry; -1 when none.
struct CAudioModuleFadeSlot {
    CKOLMAContext* context = nullptr;
    KOLMAHandle handle = kKOLMANoHandle;
};

class CAudioModuleEntry {
public:
    TML_POOL_OBJECT

    CAudioModuleEntry() = default;
    // Releases the fade slots (last first), then deletes prevModule and module.
    ~CAudioModuleEntry();
    CAudioModuleEntry(const CAudioModuleEntry&) = delete;
    CAudioModuleEntry& operator=(const CAudioModuleEntry&) = delete;

    // Releases every held fade slot and empties the list.
    void releaseFadeSlots();

    CAudioModule* module = nullptr;
    CAudioModule* prevModule = nullptr;
    bool isFading = false;
    // Set by the process's timed notice when the fade time has passed.
    uint8_t fadeDone = 0;
    // Another smooth change arrived during the fade.
    bool fadeRestart = false;
    // How many more samples of the old output go out before the fade begins.
    int32_t waitSamples = 0;
    int32_t fadeSamplesLeft = 0;
    CArray<CAudioModuleFadeSlot, 2> fadeSlots;
};

} // namespace tml
