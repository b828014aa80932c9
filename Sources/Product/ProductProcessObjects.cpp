// The process-wide objects that the plug-in holds, in the order of their set-up (setUpProcessObjects,
// Core/ProcessObjects.h); they are released at unload from the last to the first. A subsystem adds
// its objects here, at their place in the order.
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/Filters/CAudioFilterDesignCache.h"
#include "Audio/Process/StampCounter.h"
#include "Core/CBridgeRegistry.h"
#include "Core/CClassRegistry.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CNotifyServer.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Core/CThread.h"
#include "Core/CTimerClass.h"
#include "Core/Log.h"
#include "Core/ProcessObjects.h"
#include "Platform/RealFFT.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CFileDialog.h"
#include "UI/CKeyboardHook.h"
#include "UI/CUIWindowClass.h"
#include "UI/CWindowSharedData.h"

namespace tml {

// Made before this list runs, when the library is loaded, and released after everything in it:
//   - the pool allocator's size classes (set up before any other static object of the library);
//   - the global empty string (constant, nothing to release);
//   - the window system's state (Core/ProcessObjects.cpp).
const ProcessObject kProductProcessObjects[] = {
    // Diagnostic lines may be written while anything below is released.
    {"the log sink", [] { logFilePath(); }, nullptr},
    {"the module path and folder", [] { CSystem::modulePath(); }, nullptr},
    {"the resource reader's fall-back folder", [] { CResourceReader::fallbackFolder(); }, nullptr},
    {"the thread-name registry: its lock, then its map",
     [] {
         CString name;
         findThreadName(0, name);
     },
     nullptr},
    {"the bridge registry: 64 buckets, each with its lock and its set",
     [] { CBridgeRegistry::isRegistered(nullptr); }, nullptr},
    {"the resource map", [] { CResourceMap::count(); }, nullptr},
    {"CGlobalData, the maker-level application data store", [] { CGlobalData::instance(); }, nullptr},
    {"CLocalData, the per-product application data store", [] { CLocalData::instance(); }, nullptr},
    // The shared root is a plain pointer, null at load. The shared tree is destroyed when the
    // application object is finalised, while the registries below still exist.
    {"the plain class description, the creator map and the class description list",
     [] { CClassRegistry::creatorCount(); }, nullptr},
    {"the global notify server list: its map, then its lock", [] { CNotifyServer::serverCount(); }, nullptr},
    {"the timer window class record", [] { CTimerClass::isRegistered(); }, &CTimerClass::release},
    {"the export slot registry's creation lock, then its registry pointer (null until a collector uses "
     "export slots)",
     [] { CAudioVizSlotManager::setUpProcessObject(); }, &CAudioVizSlotManager::destroyShared},
    // Added here by their subsystems, in this order:
    //   - the empty raw value of the parameter data items (audio parameters).
    // A hook still installed at unload is removed.
    {"the keyboard hook's lock, target window and hook handle", [] { CKeyboardHook::isInstalled(); },
     &CKeyboardHook::release},
    {"the editor windows' class record", [] { CUIWindowClass::isRegistered(); }, &CUIWindowClass::release},
    {"the event-bridge window class record", [] { CBridgeWindowClass::isRegistered(); },
     &CBridgeWindowClass::release},
    {"the window shared data objects' list and its lock", [] { CWindowSharedData::listCount(); }, nullptr},
    // Added here by their subsystems, in this order:
    //   - the texts "[N/A]" and "[IMG=is.button#HR:Action]" (buttons, text views).
    // The file dialog's requests end with their choosers (terminated and reaped), then its class:
    // both its state and its class record are made here, so that they outlive that release.
    {"the file dialog record: its requests, their choosers and its window class",
     [] {
         CFileDialog::isRegistered();
         CFileDialog::pendingCount();
     },
     &CFileDialog::releaseAll},
    {"the processing modules' stamp counter, seeded with the system's tick count", &seedStampCounter,
     nullptr},
    {"the designs of FIR taps kept for the FIR filter modules (empty until a module is set up)", [] {},
     &CAudioFilterDesignCache::releaseAll},
    // Added here by their subsystems, in this order:
    //   - the FIR convolution engine's lock (filter and utility modules);
    //   - the spectrum data's scale constant 200/4095 (spectrum and response graphs).
    // The plans of the real transforms the graphs use, made by an instance's first resume
    // (realFFT::ensurePlanned), so that a host scanning the library does not wait for them, and of a
    // larger order by its first set-up; released here with FFTW's planner state.
    {"the real FFT plans of orders 1 to 15 (up to 11 planned at the first resume, the others at their "
     "first use), and FFTW's planner",
     [] {}, &realFFT::releaseAll},
    {nullptr, nullptr, nullptr},
};

} // namespace tml
