#include "Platform/CSystemBackend.h"

#include "Platform/CHeadlessSystemBackend.h"

#include <atomic>

namespace tml {

namespace {

std::atomic<CSystemBackend*> g_installed{nullptr};

// The default backend once made, for releaseDefaultAtUnload.
CHeadlessSystemBackend* g_madeDefault = nullptr;

CHeadlessSystemBackend& defaultBackend() {
    // Not destroyed with the static objects: a fatal error may be shown while static objects go
    // away. An unloaded library frees it last (releaseDefaultAtUnload).
    static CHeadlessSystemBackend& backend = *(g_madeDefault = new CHeadlessSystemBackend);
    return backend;
}

} // namespace

CSystemBackend& CSystemBackend::current() {
    CSystemBackend* backend = g_installed.load(std::memory_order_acquire);
    return backend ? *backend : defaultBackend();
}

CSystemBackend* CSystemBackend::install(CSystemBackend* backend) {
    return g_installed.exchange(backend, std::memory_order_acq_rel);
}

void CSystemBackend::releaseDefaultAtUnload() {
    delete g_madeDefault;
    g_madeDefault = nullptr;
}

} // namespace tml
