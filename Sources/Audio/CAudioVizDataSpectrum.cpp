/*
 * Keeps a run of doubles either in a room inside the record or in a pool block, and writes and
 * reads it with its analysis settings. m_values points to the one in use, and comparing it with
 * m_room tells whether there is a block to free. Both setValues and load size the run through
 * setCount, which drops the old values before new ones are filled in.
 */
#include "Audio/CAudioVizDataSpectrum.h"

#include "Audio/StreamBudget.h"
#include "Core/CPoolAllocator.h"
#include <bit>

#include <cstring>

namespace tml {

CAudioVizDataSpectrum::~CAudioVizDataSpectrum() {
    releaseValues();
}

void CAudioVizDataSpectrum::clearFields() {
    CAudioVizData::clearFields();
    m_count = 0;
    sampleRate = 0.0;
    fftSize = mode = 0;
    averagingTime = 0.0;
}

void CAudioVizDataSpectrum::releaseValues() {
    if (m_values != m_room) CPoolAllocator::free(m_values);
    m_values = m_room;
    m_count = 0;
    m_capacity = kRoomValues;
}

// Growing does not carry the old values over: releaseValues gives them up and zeroes m_count, so
// the caller sets the count afterwards.
void CAudioVizDataSpectrum::reserve(int32_t capacity) {
    if (capacity <= m_capacity) return;
    releaseValues();
    m_values = static_cast<double*>(CPoolAllocator::allocate(size_t(capacity) * 8));
    m_capacity = capacity;
}

void CAudioVizDataSpectrum::setCount(int32_t count) {
    // A few values go back into the room; more reuse the block when they fit.
    if (count <= kRoomValues) releaseValues();
    m_count = 0;
    if (count <= 0) return;
    reserve(count);
    std::memset(m_values, 0, size_t(count) * 8);
    m_count = count;
}

// source must not point into this record's own values, because setCount frees or zeroes them
// before the copy.
void CAudioVizDataSpectrum::setValues(const double* source, int32_t count) {
    setCount(count);
    if (m_count > 0) std::memcpy(m_values, source, size_t(m_count) * 8);
}

// The body takes 52 + 8n bytes: 24 common, 4 for the count, 8n for the values and 24 for the
// settings; ten values make 132.
CErrorList* CAudioVizDataSpectrum::save(COutputStream& out) const {
    TML_CHECK(saveCommon(out));
    TML_CHECK(out.writeInt(m_count));
    if (m_count > 0) {
        static_assert(std::endian::native == std::endian::little, "values are written as they lie in memory");
        TML_CHECK(out.write(m_values, m_count * 8));
    }
    TML_CHECK(out.writeDouble(sampleRate));
    TML_CHECK(out.writeInt(fftSize));
    TML_CHECK(out.writeInt(mode));
    TML_CHECK(out.writeDouble(averagingTime));
    return nullptr;
}

CErrorList* CAudioVizDataSpectrum::load(CInputStream& in) {
    TML_CHECK(loadCommon(in));
    int32_t count = 0;
    TML_CHECK(in.readInt(count));
    // The count comes from outside: it must fit into what the stream still holds before anything
    // is released or allocated for it.
    int64_t left = int64_t(kMaxStreamValues) * 8;
    // A stream that is not a CPosInputStream keeps the bound of kMaxStreamValues * 8 bytes;
    // otherwise the real remainder counts, so 80 bytes left admit at most ten values.
    if (auto* positioned = dynamic_cast<CPosInputStream*>(&in)) TML_CHECK(bytesLeft(*positioned, left));
    if (!fitsInto(count, 8, left) || count > kMaxStreamValues)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioVizDataSpectrum_load_Count Invalid spectrum value count %1 (%2 bytes "
                         "left).",
                         CString::fromInt(count), bytesText(left));
    setCount(count);
    if (count > 0) TML_CHECK(in.read(m_values, count * 8));
    TML_CHECK(in.readDouble(sampleRate));
    TML_CHECK(in.readInt(fftSize));
    TML_CHECK(in.readInt(mode));
    TML_CHECK(in.readDouble(averagingTime));
    return nullptr;
}

} // namespace tml
