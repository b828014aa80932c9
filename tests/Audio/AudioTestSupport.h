#pragma once
// Helpers of the audio tests: little-endian byte vectors, stored forms written to memory, and a
// snapshot of everything a storage holds, to show that a failed load changed nothing.
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FileTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "SanitizerSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Builds that route the pool to malloc under AddressSanitizer can count every allocation of the
// framework through the sanitizer's allocation hooks.
#if TML_TEST_ASAN && TML_POOL_USE_MALLOC
#define TML_AUDIOTEST_COUNTS_ALLOCATIONS 1
#else
#define TML_AUDIOTEST_COUNTS_ALLOCATIONS 0
#endif

namespace tml::audiotest {

using filetest::takeMessage;
using filetest::utf8;
using test::Bytes;
using test::contentOf;

// Builds a byte vector field by field: int32 and doubles little-endian, stream strings.
class ByteWriter {
public:
    ByteWriter& i32(int32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    ByteWriter& i32s(std::initializer_list<int32_t> values) {
        for (int32_t value : values) i32(value);
        return *this;
    }
    ByteWriter& f64(double value) {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) m_bytes.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    ByteWriter& f64s(std::initializer_list<double> values) {
        for (double value : values) f64(value);
        return *this;
    }
    ByteWriter& str(const std::string& text) {
        i32(int32_t(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    ByteWriter& bytes(const Bytes& more) {
        m_bytes.insert(m_bytes.end(), more.begin(), more.end());
        return *this;
    }
    operator Bytes() const { return m_bytes; }
    const Bytes& get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// What an object's save writes: its stream form.
template <typename T> Bytes streamOf(const T& object) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(object.save(out)), "");
    return contentOf(out);
}

// The stored form of a storage (every group, or one).
inline Bytes storedForm(const CAudioParamStorage& storage, int group = -1) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeMessage(storage.save(out, group)), "");
    return contentOf(out);
}

// Loads bytes into a storage; the message of the failure, empty for success.
inline std::string load(CAudioParamStorage& storage, const Bytes& bytes) {
    CMemoryReader in(bytes.data(), int(bytes.size()));
    return takeMessage(storage.load(in));
}

// Everything a storage holds, as text: format, defined flag, groups with their values (items shown
// by content), the template and the pool's items and counter.
inline std::string snapshot(const CAudioParamStorage& storage) {
    const CAudioParamFormat& f = storage.format();
    std::string out = "esize=" + std::to_string(f.elementSize) + " dtype=" + std::to_string(f.dataType) +
                      " defined=" + std::to_string(storage.isDefined()) +
                      " rev=" + std::to_string(f.revision);
    const CAudioParamData& data = storage.data();
    auto value = [&](double v) {
        if (!f.isDataTyped()) return std::to_string(v);
        const int32_t index = CAudioParamData::indexOf(v);
        std::string text = "#";
        text += std::to_string(index);
        const CAudioParamDataItem* item = data.getItem(index);
        if (!item) {
            text += "(missing)";
        } else if (item->getType() == CAudioParamFormat::kString) {
            text += "'";
            text += utf8(data.getString(index));
        } else {
            const CMemoryBlock& raw = data.getRaw(index);
            text += "<";
            text.append(raw.data(), raw.data() + raw.size());
        }
        return text;
    };
    const int s = f.elementSize > 0 ? f.elementSize : 1;
    for (int g = 0; g < storage.groupCount(); ++g) {
        out += " | g";
        out += std::to_string(g);
        out += ":";
        for (int i = 0; i < storage.elementCount(g) * s; ++i) {
            out += " ";
            out += value(storage.row(g)[i]);
        }
    }
    out += " | template:";
    for (double v : storage.templateValues()) {
        out += " ";
        out += value(v);
    }
    out += " | pool " + std::to_string(data.count()) + " counter " + std::to_string(data.counter());
    return out;
}

// The values of a group (real storages).
inline std::vector<double> rowOf(const CAudioParamStorage& storage, int group) {
    const double* row = storage.row(group);
    const int n = storage.elementCount(group) * storage.format().elementSize;
    return row ? std::vector<double>(row, row + n) : std::vector<double>();
}

// The texts of a group's items (string storages).
inline std::vector<std::string> textsOf(const CAudioParamStorage& storage, int group) {
    std::vector<std::string> out;
    for (int e = 0; e < storage.elementCount(group); ++e)
        out.push_back(utf8(storage.data().getString(CAudioParamData::indexOf(storage.row(group)[e]))));
    return out;
}

inline CAudioParamFormat formatOf(int32_t elementSize, int32_t dataType, int32_t revision = 0) {
    CAudioParamFormat format;
    format.elementSize = elementSize;
    format.dataType = dataType;
    format.revision = revision;
    return format;
}

// A change with its own values; not copied, since the change points at them.
struct TestChange {
    TestChange(int32_t group, int32_t first, std::vector<double> values, bool resize,
               const CAudioParamFormat& format, const CAudioParamData* data = nullptr)
        : values(std::move(values)) {
        change.group = group;
        change.firstElement = first;
        change.elementCount = format.elementSize > 0 ? int32_t(this->values.size()) / format.elementSize : 0;
        change.resize = resize;
        change.format = format;
        change.values = this->values.data();
        change.data = data;
    }
    TestChange(const TestChange&) = delete;
    TestChange& operator=(const TestChange&) = delete;

    std::vector<double> values;
    CAudioParamChange change;
};

// Applies a change and returns the message of a refusal, empty when it was applied or ignored.
inline std::string apply(CAudioParamStorage& storage, int32_t group, int32_t first,
                         std::vector<double> values, bool resize, const CAudioParamData* data = nullptr) {
    TestChange c(group, first, std::move(values), resize, storage.format(), data);
    return takeMessage(storage.applyChange(c.change));
}

inline CMemoryBlock blockOf(const std::string& text) {
    CMemoryBlock block;
    block.assign(text.data(), int(text.size()));
    return block;
}

#if TML_AUDIOTEST_COUNTS_ALLOCATIONS
// The allocations the calling thread has made since the hook was installed.
inline int& allocationCounter() {
    static thread_local int count = 0;
    return count;
}
inline void installAllocationHook() {
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { ++allocationCounter(); },
                                                  [](const volatile void*) {});
        return true;
    }();
    (void)installed;
}
#endif

// The allocations that the calling thread makes while fn runs; -1 in builds that cannot count.
template <typename F> int allocationsDuring(F&& fn) {
#if TML_AUDIOTEST_COUNTS_ALLOCATIONS
    installAllocationHook();
    const int before = allocationCounter();
    fn();
    return allocationCounter() - before;
#else
    fn();
    return -1;
#endif
}

// Expects fn to allocate nothing, where the build can count allocations.
template <typename F> void expectNoAllocation(F&& fn) {
    const int allocations = allocationsDuring(fn);
    if (allocations >= 0) {
        EXPECT_EQ(allocations, 0);
    }
}

} // namespace tml::audiotest
