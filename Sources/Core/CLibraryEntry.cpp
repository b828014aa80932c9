#include "Core/CLibraryEntry.h"

#include "Core/Application.h"
#include "Core/CLifeGuard.h"
#include "Core/CSystem.h"
#include "Core/ProcessObjects.h"

#include <atomic>
#include <mutex>

namespace tml {

namespace {

std::once_flag g_attachOnce;
std::atomic<bool> g_attached{false};
std::atomic<bool> g_ready{false};
CLifeGuard* g_lifeGuard = nullptr;

// Made at the end of the attach, after every static object that the library has made by then, so
// that its destructor runs first when the library is unloaded (or the process ends).
struct DetachAtUnload {
    ~DetachAtUnload() { CLibraryEntry::detach(); }
};

void processAttach() {
    setUpProcessObjects();

    g_lifeGuard = new CLifeGuard();
    if (CErrorList* error = AppInit()) {
        CSystem::showErrorWindow(error);
        g_lifeGuard->startFailed = 1;
    } else {
        g_lifeGuard->startFailed = 0;
    }
    g_ready.store(g_lifeGuard->startFailed == 0);

    static DetachAtUnload detachAtUnload;
    g_attached.store(true);
}

} // namespace

bool CLibraryEntry::attach() {
    std::call_once(g_attachOnce, processAttach);
    return g_ready.load();
}

bool CLibraryEntry::isAttached() {
    return g_attached.load();
}

void CLibraryEntry::detach() {
    CLifeGuard* guard = g_lifeGuard;
    g_lifeGuard = nullptr;
    g_ready.store(false);
    delete guard;
}

} // namespace tml
