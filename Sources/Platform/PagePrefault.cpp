#include "Platform/PagePrefault.h"

#include "Platform/AudioThreadMark.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// Linux 5.14 and later; older headers lack the name.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tml {

namespace {

// Set once the kernel answered that it does not know the request.
std::atomic<bool> g_prefaultUnsupported{false};
thread_local int64_t t_prefaultCalls = 0;
thread_local int t_prefaultHolds = 0;

uintptr_t pageBytes() {
    static const uintptr_t bytes = uintptr_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

struct PageRange {
    uintptr_t start;
    uintptr_t end;
};

struct NotedRanges {
    std::mutex lock;
    std::vector<PageRange> ranges;
    std::atomic<int> count{0};
    // Set by a prefault asked on an audio thread.
    std::atomic<bool> requested{false};
};

NotedRanges& noted() {
    static NotedRanges n;
    return n;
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

void notePagesToPrefault(void* address, size_t bytes) {
    if (!address || bytes == 0) return;
    NotedRanges& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    const auto start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t page = pageBytes();
    // Blocks allocated one after another mostly lie one after another: a range whose pages touch
    // the last one's extends it.
    if (!n.ranges.empty()) {
        PageRange& last = n.ranges.back();
        if ((start & ~(page - 1)) <= ((last.end + page - 1) & ~(page - 1)) &&
            start >= (last.start & ~(page - 1))) {
            last.end = std::max(last.end, start + bytes);
            return;
        }
    }
    n.ranges.push_back({start, start + bytes});
    n.count.store(int(n.ranges.size()), std::memory_order_relaxed);
}

int notedPrefaultRanges() {
    return noted().count.load(std::memory_order_relaxed);
}

PagePrefaultHold::PagePrefaultHold() {
    ++t_prefaultHolds;
}

PagePrefaultHold::~PagePrefaultHold() {
    --t_prefaultHolds;
}

void prefaultNotedPages() {
    NotedRanges& n = noted();
    if (n.count.load(std::memory_order_relaxed) == 0 || t_prefaultHolds > 0) return;
    if (isAudioThread()) {
        n.requested.store(true, std::memory_order_relaxed);
        return;
    }
    n.requested.store(false, std::memory_order_relaxed);
    std::vector<PageRange> ranges;
    {
        std::lock_guard<std::mutex> guard(n.lock);
        ranges.swap(n.ranges);
        n.count.store(0, std::memory_order_relaxed);
    }
    // Blocks allocated one after another mostly lie one after another.
    std::sort(ranges.begin(), ranges.end(),
              [](const PageRange& a, const PageRange& b) { return a.start < b.start; });
    const uintptr_t page = pageBytes();
    for (size_t i = 0; i < ranges.size();) {
        PageRange merged = ranges[i];
        for (++i;
             i < ranges.size() && (ranges[i].start & ~(page - 1)) <= ((merged.end + page - 1) & ~(page - 1));
             ++i)
            merged.end = std::max(merged.end, ranges[i].end);
        prefaultPages(reinterpret_cast<void*>(merged.start), size_t(merged.end - merged.start));
    }
}

void prefaultRequestedPages() {
    if (noted().requested.load(std::memory_order_relaxed)) prefaultNotedPages();
}

int64_t prefaultCallsOfThisThread() {
    return t_prefaultCalls;
}

} // namespace tml
