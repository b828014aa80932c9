#pragma once
// Memory with guard zones on both sides, for tests of numerical routines: the bytes before and after
// the usable range hold a known pattern, and intact() tells whether a routine wrote outside its range.
// The usable range starts at a chosen byte offset from a 64-byte boundary, so that routines can be run
// on aligned and misaligned data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tml::test {

class GuardedMemory {
public:
    static constexpr size_t kGuardBytes = 64;
    static constexpr uint8_t kPattern = 0xA5;

    GuardedMemory(size_t bytes, size_t misalignment = 0)
        : m_bytes(bytes), m_misalignment(misalignment),
          m_storage(kGuardBytes * 2 + misalignment + bytes + kGuardBytes + 64, kPattern) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.data());
        const uintptr_t start = (base + kGuardBytes + 63) & ~uintptr_t(63);
        m_begin = m_storage.data() + (start - base) + misalignment;
    }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    void* data() { return m_begin; }
    size_t size() const { return m_bytes; }
    template <typename T> T* as() { return reinterpret_cast<T*>(m_begin); }

    // Every byte outside [data(), data() + size()) still holds the pattern.
    bool intact() const {
        const size_t front = size_t(m_begin - m_storage.data());
        for (size_t i = 0; i < front; ++i)
            if (m_storage[i] != kPattern) return false;
        for (size_t i = front + m_bytes; i < m_storage.size(); ++i)
            if (m_storage[i] != kPattern) return false;
        return true;
    }

private:
    size_t m_bytes;
    size_t m_misalignment;
    std::vector<uint8_t> m_storage;
    uint8_t* m_begin = nullptr;
};

// A guarded array of doubles.
class GuardedDoubles : public GuardedMemory {
public:
    GuardedDoubles(size_t count, size_t misalignment = 0)
        : GuardedMemory(count * sizeof(double), misalignment) {}
    double* values() { return as<double>(); }
    double& operator[](size_t i) { return as<double>()[i]; }
    void assign(const std::vector<double>& values) {
        if (!values.empty()) std::memcpy(data(), values.data(), values.size() * sizeof(double));
    }
    std::vector<double> toVector() {
        return std::vector<double>(values(), values() + size() / sizeof(double));
    }
};

} // namespace tml::test
