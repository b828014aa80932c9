// The library's only exported function: a host calls it with its callback to create an effect.
#include "Audio/VST/VstHostCallback.h"
#include "Core/CLibraryEntry.h"
#include "Platform/CFloatingPointGuard.h"

using tml::AEffect;
using tml::VstHostCallback;

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback host) {
    tml::CFloatingPointGuard floatingPoint;
    if (!host) return nullptr;
    // A host that does not know VST 2 gets no effect, and nothing of the library is started for it.
    if (host(nullptr, tml::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // The first call starts the library; after a failed start-up every call answers null.
    if (!tml::CLibraryEntry::attach()) return nullptr;
    // The effect is made here by the VST adaptor; until it exists no host gets one.
    return nullptr;
}
