#include "Core/CTextReaderLine.h"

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
        int need = 1;
        if (m_encoding == kUTF8) {
            // Continuation bytes standing alone and 0xF8 to 0xFF begin nothing.
            while (m_available > 0 &&
                   ((*m_readPosition >= 0x80 && *m_readPosition < 0xC0) || *m_readPosition >= 0xF8)) {
                ++m_readPosition;
                --m_available;
            }
            if (m_available > 0) {
                const uint8_t lead = *m_readPosition;
                need = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            }
        } else {
            need = m_encoding == kUTF16LE ? 2 : m_encoding == kUTF32LE ? 4 : 1;
        }

        if (m_available > 0 && m_available >= need) {
            const uint8_t* b = m_readPosition;
            if (m_encoding == kUTF8) {
                switch (need) {
                case 1:
                    ch = b[0];
                    break;
                case 2:
                    ch = uint32_t(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
                    break;
                case 3:
                    ch = uint32_t(b[0] & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
                    break;
                default:
                    ch = uint32_t(b[0] & 0x07) << 18 | uint32_t(b[1] & 0x3F) << 12 |
                         uint32_t(b[2] & 0x3F) << 6 | (b[3] & 0x3F);
                }
            } else if (need == 2) {
                ch = uint32_t(b[0]) | uint32_t(b[1]) << 8;
            } else if (need == 4) {
                ch = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            } else {
                ch = b[0];
            }
            m_readPosition += need;
            m_available -= need;
            return nullptr;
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
        if (ch <= 0xFFFF) {
            stage.add(line, ch);
        } else if (ch <= 0x10FFFF) {
            // Beyond the 16-bit units: a surrogate pair, as everywhere else in the framework.
            ch -= 0x10000;
            stage.add(line, 0xD800 + (ch >> 10));
            stage.add(line, 0xDC00 + (ch & 0x3FF));
        } else {
            stage.add(line, 0xFFFD);
        }
    }
}

} // namespace tml
