#include "Platform/CSystemBackend.h"

#include "Platform/CHeadlessSystemBackend.h"

#include <atomic>

namespace tml {

namespace {

std::atomic<CSystemBackend*> g_installed{nullptr};

CHeadlessSystemBackend& defaultBackend() {
    // Never destroyed: a fatal error may be shown while static objects go away.
    static CHeadlessSystemBackend& backend = *new CHeadlessSystemBackend;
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

} // namespace tml
