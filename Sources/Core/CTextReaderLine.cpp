#include "Core/CTextReaderLine.h"

#include "Core/LittleEndian.h"
#include "Core/Utf.h"

#include <cstring>

namespace tml {

namespace {

// Units are collected here and appended to the line in runs.
constexpr int kStageUnits = 40;

struct LineStage {
    char16_t units[kStageUnits];
    int count = 0;
    bool wide = false;

    void flush(CString& line) {
        if (count == 0) return;
        if (wide && !line.isWide()) line.makeWide();
        const int length = line.length();
        line.setLength(length + count, true);
        for (int i = 0; i < count; ++i) line.setUnitAt(length + i, units[i]);
        count = 0;
        wide = false;
    }
    void add(CString& line, unsigned unit) {
        if (count == kStageUnits) flush(line);
        units[count++] = char16_t(unit);
        if (unit > 255) wide = true;
    }
};

} // namespace

CTextReaderLine::~CTextReaderLine() {
    CErrorList::logAndDelete(m_file.close());
}

CErrorList* CTextReaderLine::open(const CString& path) {
    TML_CHECK(m_file.open(path, 0));
    m_buffer.setSize(kBufferSize);
    m_readPosition = m_buffer.data();
    m_available = 0;
    return nullptr;
}

CErrorList* CTextReaderLine::refill(int& got) {
    got = 0;
    uint8_t* start = m_buffer.data();
    // Before open there is no buffer, and so nothing to read.
    if (!start) return nullptr;
    if (m_available > 0 && m_readPosition != start) std::memmove(start, m_readPosition, size_t(m_available));
    m_readPosition = start;
    int count = m_buffer.size() - m_available;
    if (count <= 0) return nullptr;
    TML_CHECK(m_file.readStreamed(start + m_available, &count));
    if (count < 0) count = 0;
    m_available += count;
    got = count;
    return nullptr;
}

CErrorList* CTextReaderLine::readChar(uint32_t& ch) {
    for (;;) {
        if (m_encoding == kUTF8) {
            unsigned codePoint;
            const int used = decodeUTF8Sequence(m_readPosition, size_t(m_available), codePoint);
            if (used == kUtf8NotLead) {
                // Continuation bytes standing alone and 0xF8 to 0xFF begin nothing.
                ++m_readPosition;
                --m_available;
                continue;
            }
            if (used > 0) {
                ch = codePoint;
                m_readPosition += used;
                m_available -= used;
                return nullptr;
            }
        } else {
            const int need = m_encoding == kUTF16LE ? 2 : m_encoding == kUTF32LE ? 4 : 1;
            if (m_available > 0 && m_available >= need) {
                const uint8_t* b = m_readPosition;
                if (need == 2) {
                    ch = loadU16LE(b);
                } else if (need == 4) {
                    ch = loadU32LE(b);
                } else {
                    ch = b[0];
                }
                m_readPosition += need;
                m_available -= need;
                return nullptr;
            }
        }

        // Too few bytes for a whole character: read more behind them. Every turn of this loop
        // either returns, skips bytes or reads some, so it ends with the data.
        int got = 0;
        TML_CHECK(refill(got));
        if (got == 0) {
            m_readPosition += m_available;
            m_available = 0;
            ch = 0;
            return nullptr;
        }
    }
}

CErrorList* CTextReaderLine::readLine(CString& line, int& lastChar) {
    line.setLength(0, false);
    LineStage stage;
    for (;;) {
        uint32_t ch = 0;
        if (CErrorList* error = readChar(ch)) {
            stage.flush(line);
            return TML_PASS(error, CString::empty());
        }
        if (ch == 13) continue;
        if (ch == 10 || ch == 0) {
            stage.flush(line);
            lastChar = int(ch);
            return nullptr;
        }
        // Beyond the 16-bit units a surrogate pair, as everywhere else in the framework; beyond
        // U+10FFFF the replacement character.
        appendCodePointAsUTF16(ch, [&](unsigned unit) { stage.add(line, unit); });
    }
}

} // namespace tml
