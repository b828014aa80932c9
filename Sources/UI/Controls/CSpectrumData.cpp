/*
 * Moves a stored spectrum between a stream and memory and unpacks its levels into a spectrum
 * record. The levels stay packed in memory just as they are in the stream; level takes single ones
 * out, and getVizData uses it to fill a record.
 */
#include "UI/Controls/CSpectrumData.h"

#include "Audio/CAudioVizDataSpectrum.h"

#include <climits>
#include <cmath>

namespace tml {

CErrorList* CSpectrumData::read(CInputStream& in) {
    int32_t version = 0;
    TML_CHECK(in.readInt(version));
    if (version != kVersion) return nullptr;
    TML_CHECK(in.readDouble(sampleRate));
    TML_CHECK(in.readInt(fftSize));
    TML_CHECK(in.readInt(mode));
    TML_CHECK(in.readDouble(averagingTime));
    TML_CHECK(in.readString(groupName));
    TML_CHECK(in.readString(channelNames));
    int32_t count = 0;
    TML_CHECK(in.readInt(count));
    // The count comes from outside: its bytes must be in the stream before any are allocated.
    TML_CHECK(checkCount(in, count, 1));
    // Computed in 64 bits, because 2000000000 levels would take 3000000000 bytes, more than an
    // int32 holds.
    const int64_t bytes = packedBytes(count);
    if (bytes > CInputStream::kMaxDataBytes)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CSpectrumData_read_Count Invalid spectrum level count %1.",
                         CString::fromInt64(count));
    TML_CHECK(checkCount(in, int32_t(bytes), 1));
    levelCount = count;
    packedLevels.setSize(int(bytes));
    if (bytes > 0) TML_CHECK(in.read(packedLevels.data(), int(bytes)));
    return nullptr;
}

CErrorList* CSpectrumData::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(kVersion));
    TML_CHECK(out.writeDouble(sampleRate));
    TML_CHECK(out.writeInt(fftSize));
    TML_CHECK(out.writeInt(mode));
    TML_CHECK(out.writeDouble(averagingTime));
    TML_CHECK(out.writeString(groupName));
    TML_CHECK(out.writeString(channelNames));
    // read expects packedBytes(levelCount) bytes after this number, so packedLevels must hold
    // exactly that many.
    TML_CHECK(out.writeInt(levelCount));
    if (packedLevels.size() > 0) TML_CHECK(out.write(packedLevels.data(), packedLevels.size()));
    return nullptr;
}

int32_t CSpectrumData::level(int32_t index) const {
    if (index < 0 || index >= levelCount) return 0;
    // Two levels share three bytes, and each level touches two of them. The bytes BC 3A 12 (hex)
    // hold ABC, or 2748, at the even index and 123, or 291, at the odd one.
    const int64_t at = int64_t(index / 2) * 3 + (index % 2);
    if (at + 1 >= packedLevels.size()) return 0;
    const unsigned char* bytes = packedLevels.data();
    if (index % 2 == 0) return int32_t(bytes[at]) | int32_t(bytes[at + 1] & 0x0F) << 8;
    return int32_t(bytes[at] >> 4) | int32_t(bytes[at + 1]) << 4;
}

void CSpectrumData::getVizData(CAudioVizDataSpectrum& out, CString& outGroupName,
                               CString& outChannelNames) const {
    out.sampleRate = sampleRate;
    out.fftSize = fftSize;
    out.mode = mode;
    out.averagingTime = averagingTime;
    outGroupName = groupName;
    outChannelNames = channelNames;
    // A set whose bytes were cut short holds only the levels they carry.
    int32_t count = levelCount;
    // Only full groups of three bytes count then: 7 bytes give 4 levels.
    if (packedBytes(count) > packedLevels.size()) count = int32_t(packedLevels.size() / 3 * 2);
    out.setCount(count < 0 ? 0 : count);
    double* values = out.values();
    // Levels are powers, hence the division by 10: level 4095 is 20 dB and gives 100, level 0 is
    // -180 dB and gives 1e-18.
    for (int32_t i = 0; i < out.count(); ++i)
        values[i] = std::pow(10.0, (double(level(i)) * kLevelStep + kLevelFloor) / 10.0);
}

} // namespace tml
