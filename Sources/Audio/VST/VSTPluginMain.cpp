// The library's only exported function: a host calls it with its callback to create an effect.
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CLibraryEntry.h"
#include "Platform/CFloatingPointGuard.h"

using tml::AEffect;
using tml::VstHostCallback;

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback host) {
    if (!host) return nullptr;
    // A host that does not know VST 2 gets no effect; nothing of the library is started for it and
    // its floating-point mode is not touched.
    if (host(nullptr, tml::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    tml::CFloatingPointGuard floatingPoint;
    // The first call starts the library; after a failed start-up every call answers null.
    if (!tml::CLibraryEntry::attach()) return nullptr;
    return tml::CAudioWrapperVST::createEffect(host);
}
