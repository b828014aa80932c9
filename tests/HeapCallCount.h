#pragma once
// Counts the calls of the C heap (malloc, free, calloc, realloc and the aligned forms; operator new
// and delete among them) that the calling thread makes while a HeapCallCount lives on it, in every
// build: plain builds replace the C library's allocation functions in the program (HeapCallCount.cpp
// must be one of the program's own sources, not a library's), sanitizer builds count through the
// sanitizer's allocation hooks. In a build that routes the framework's pool to malloc, every
// framework allocation counts too.
#include <cstdint>

namespace tml::test {

class HeapCallCount {
public:
    HeapCallCount();
    ~HeapCallCount();
    HeapCallCount(const HeapCallCount&) = delete;
    HeapCallCount& operator=(const HeapCallCount&) = delete;

    // The calls the thread made since the count started.
    int64_t calls() const;

private:
    int64_t m_start;
    bool m_wasCounting;
};

} // namespace tml::test
