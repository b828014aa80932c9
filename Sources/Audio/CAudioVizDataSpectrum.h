#pragma once
// A spectrum (type code 3): one value per frequency bin with the conditions of the analysis.
// Body: the common part, int32 count c, the c values as one block of 8c bytes (little-endian
// doubles), double sample rate, int32 FFT size, int32 mode, double averaging time (52 + 8c bytes).
//
// The record owns its values: up to kRoomValues live inside the record, more in a block that it
// keeps, and reuses for any larger count that fits (also when it goes back to a recycler).
#include "Audio/CAudioVizData.h"

namespace tml {

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr int32_t kRoomValues = 4;
    static constexpr int32_t kEmptyBodyBytes = 52;
    // The most values a load accepts from a stream whose size it cannot ask.
    static constexpr int32_t kMaxStreamValues = CInputStream::kMaxDataBytes / 8;

    CAudioVizDataSpectrum() : CAudioVizData(kSpectrum) {}
    ~CAudioVizDataSpectrum() override;

    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    // A count below 0, or above what the stream still holds (kMaxStreamValues for a stream without
    // a size), fails before the current values are released: "Invalid spectrum value count %1
    // (%2 bytes left)."
    [[nodiscard]] CErrorList* load(CInputStream& in) override;

    // No values (the block stays) and the kind's fields at their defaults.
    void clearFields() override;
    // Keeps room for count values: reserve.
    void reserveValues(int32_t count) override { reserve(count); }

    // Makes room for count values (count below 0 counts as 0), dropping the current ones; the new
    // values are 0.0. Up to kRoomValues go into the room inside the record (the block is released);
    // more reuse the block when they fit into it.
    void setCount(int32_t count);
    // Keeps room for at least capacity values (the current ones are dropped when the room grows).
    void reserve(int32_t capacity);
    // The values the record has room for without taking memory.
    int32_t capacity() const { return m_capacity; }
    // Replaces the values with a copy of count values.
    void setValues(const double* source, int32_t count);

    int32_t count() const { return m_count; }
    double* values() { return m_values; }
    const double* values() const { return m_values; }
    // The values live in the room inside the record.
    bool holdsValuesInside() const { return m_values == m_room; }

    double sampleRate = 0.0;
    int32_t fftSize = 0;
    // 0 "RT Avg", 1 "Max", 2 "Avg", 3 "RT Max".
    int32_t mode = 0;
    double averagingTime = 0.0;

private:
    void releaseValues();

    double m_room[kRoomValues] = {};
    double* m_values = m_room;
    int32_t m_count = 0;
    int32_t m_capacity = kRoomValues;
};

} // namespace tml
