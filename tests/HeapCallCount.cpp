/*
 * Counts the heap calls of a thread in thread-local integers: the entry points here call
 * heapCallHit(), which adds to the total only while the thread's flag is set. A HeapCallCount sets
 * that flag and reports the total less what it was at construction. With the address or thread
 * sanitizer the calls come in through the sanitizer's malloc and free hooks, otherwise through
 * replacements of the C library's functions that forward to its __libc_ entries.
 */
#include "HeapCallCount.h"

#include "SanitizerSupport.h"

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define TML_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TML_TEST_TSAN 1
#endif
#endif
#ifndef TML_TEST_TSAN
#define TML_TEST_TSAN 0
#endif

namespace {

// Plain integers of the thread: nothing here may allocate, and the functions below run before
// anything is constructed.
thread_local bool t_heapCallCounting = false;
thread_local int64_t t_heapCalls = 0;

inline void heapCallHit() {
    if (t_heapCallCounting) ++t_heapCalls;
}

} // namespace

#if TML_TEST_ASAN || TML_TEST_TSAN

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

const bool kHooksInstalled = [] {
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { heapCallHit(); },
                                              [](const volatile void*) { heapCallHit(); });
    return true;
}();

} // namespace

#else

// The C library's own entries, which every replacement below hands the request to.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    heapCallHit();
    return __libc_malloc(size);
}
void free(void* pointer) {
    if (pointer) heapCallHit();
    __libc_free(pointer);
}
void* calloc(size_t count, size_t size) {
    heapCallHit();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    heapCallHit();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    heapCallHit();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    heapCallHit();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
    heapCallHit();
    // The second test finds powers of two: 16 & 15 is 0, while 24 & 23 is 16 and is refused. The
    // error is the return value, and *result is left alone on failure.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22; // EINVAL
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return 12; // ENOMEM
    *result = pointer;
    return 0;
}
}

#endif

namespace tml::test {

// The total is not reset, so counts can nest: one begun at a total of 5 reports 2 once the total
// is 7, whatever an outer one began at.
HeapCallCount::HeapCallCount() : m_start(t_heapCalls), m_wasCounting(t_heapCallCounting) {
    t_heapCallCounting = true;
}

HeapCallCount::~HeapCallCount() {
    // Puts the earlier flag back instead of clearing it, so the end of an inner count leaves an
    // outer one running.
    t_heapCallCounting = m_wasCounting;
}

int64_t HeapCallCount::calls() const {
    return t_heapCalls - m_start;
}

} // namespace tml::test
