#pragma once
// Helpers shared by the stream tests: streams that record or refuse, and error texts.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tml::test {

using Bytes = std::vector<uint8_t>;

// The first entry of an error list (its message); deletes the list. Empty for success.
inline std::string takeErrorText(CErrorList* list) {
    if (!list) return "";
    CString out;
    CErrorList::takeText(list, out, false);
    CString utf8 = out.toUTF8();
    std::string s(utf8.chars8(), size_t(utf8.length()));
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    return s;
}

// An output stream that keeps every write as a separate piece.
class RecordingStream : public COutputStream {
public:
    std::vector<Bytes> pieces;
    CErrorList* write(const void* bytes, int count) override {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        pieces.emplace_back(p, p + count);
        return nullptr;
    }
    Bytes all() const {
        Bytes out;
        for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
        return out;
    }
    std::vector<size_t> sizes() const {
        std::vector<size_t> out;
        for (const Bytes& piece : pieces) out.push_back(piece.size());
        return out;
    }
};

// An output stream that accepts a number of bytes and refuses the write that would pass them.
class FailingOutputStream : public COutputStream {
public:
    explicit FailingOutputStream(int capacity) : m_capacity(capacity) {}
    int written = 0;
    CErrorList* write(const void*, int count) override {
        if (written + count > m_capacity)
            return TML_ERROR(CString::empty(), "@tmlstr_Test_write_Full Disk full.");
        written += count;
        return nullptr;
    }

private:
    int m_capacity;
};

// An input stream whose reads always fail.
class FailingInputStream : public CInputStream {
public:
    CErrorList* consume(int) override {
        return TML_ERROR(CString::empty(), "@tmlstr_Test_read_Broken Broken.");
    }
    CErrorList* read(void*, int) override {
        return TML_ERROR(CString::empty(), "@tmlstr_Test_read_Broken Broken.");
    }
};

inline Bytes contentOf(CMemoryWriteBuffer& buffer) {
    CMemoryBlock block;
    buffer.getData(block, true);
    return Bytes(block.data(), block.data() + block.size());
}

// Deterministic bytes that zlib cannot compress.
inline Bytes noise(size_t n, uint32_t seed = 12345) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = uint8_t(seed >> 24);
    }
    return out;
}

} // namespace tml::test
