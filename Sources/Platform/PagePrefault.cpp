#include "Platform/PagePrefault.h"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

// Linux 5.14 and later; older headers lack the name.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tml {

namespace {

// Set once the kernel answered that it does not know the request.
std::atomic<bool> g_prefaultUnsupported{false};
thread_local int64_t t_prefaultCalls = 0;

uintptr_t pageBytes() {
    static const uintptr_t bytes = uintptr_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

} // namespace

bool prefaultPages(void* address, size_t bytes) {
    if (!address || bytes == 0 || g_prefaultUnsupported.load(std::memory_order_relaxed)) return false;
    const uintptr_t page = pageBytes();
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes + page - 1) & ~(page - 1);
    ++t_prefaultCalls;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0) return true;
    // The range is page-aligned, so EINVAL says the request is unknown to this kernel.
    if (errno == EINVAL) g_prefaultUnsupported.store(true, std::memory_order_relaxed);
    return false;
}

int64_t prefaultCallsOfThisThread() {
    return t_prefaultCalls;
}

} // namespace tml
