#pragma once
// A stored spectrum (data set type "aspc", version 1): the conditions of the analysis, the names of
// its channel group and channels, and one level per FFT bin packed as 12-bit numbers. A level q
// stands for q x 200/4095 - 180 dB. Stored spectra travel with presets as raw data items of a UI
// parameter; the spectrum views load them and turn them into a spectrum record with getVizData.
//
// Stream (integers little-endian): u32 version 1, double sample rate, int32 FFT size, int32 mode,
// double averaging time, string group name, string channel names, int32 level count n, then
// ceil(3n / 2) bytes of levels: for each pair the low 8 bits of the first, its high 4 bits with the
// low 4 bits of the second, the high 8 bits of the second; an odd last level takes two bytes. A
// set of another version reads as nothing (success, the set unchanged). The levels are read from
// untrusted bytes: a negative count, or one whose bytes the stream does not hold, fails before
// anything is allocated.
#include "Core/CDataSet.h"
#include "Core/CMemoryBlock.h"
#include "Core/CString.h"
#include "Core/FourCC.h"

#include <cstdint>

namespace tml {

class CAudioVizDataSpectrum;

class CSpectrumData : public CDataSet {
public:
    static constexpr uint32_t kTypeId = fourCC("aspc");
    static constexpr int32_t kVersion = 1;
    // One step of a stored level in dB, and the level 0.
    static constexpr double kLevelStep = 200.0 / 4095.0;
    static constexpr double kLevelFloor = -180.0;

    // The bytes that n packed levels take: 3n/2 rounded up.
    static int64_t packedBytes(int64_t levelCount) { return levelCount / 2 * 3 + (levelCount % 2) * 2; }

    uint32_t getTypeId() const override { return kTypeId; }
    [[nodiscard]] CErrorList* read(CInputStream& in) override;
    [[nodiscard]] CErrorList* write(COutputStream& out) const override;

    // The stored level i (0 to 4095); 0 outside the packed bytes.
    int32_t level(int32_t index) const;
    // Fills the record with the stored conditions and the levels as linear powers, and the two
    // names.
    void getVizData(CAudioVizDataSpectrum& out, CString& outGroupName, CString& outChannelNames) const;

    double sampleRate = 0.0;
    int32_t fftSize = 0;
    int32_t mode = 0;
    double averagingTime = 0.0;
    CString groupName;
    CString channelNames;
    CMemoryBlock packedLevels;
    int32_t levelCount = 0;
};

} // namespace tml
