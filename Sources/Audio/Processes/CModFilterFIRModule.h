#pragma once
// The worker of the FIR filter module ("audio:modFilterFIR"): one channel through an FIR filter
// whose taps a generator of the definition's generator array ("gen-array") designs at every
// set-up, convolved by the FIR block-convolution engine (CFIRConvolver). The design of one filter
// without point lists is kept in the process's cache of designs (CAudioFilterDesignCache), so that
// the set-ups after the first take its taps from there.
//
// Keys: 0 "count" (filters to generate, default 1), 1 "index" (the generator of each, default 0),
// 2 "latency" (the engine block size B = 2^latency, default 7), 3 "fixsr" (design at 44100 Hz,
// default 0); every further allocation is a generator parameter ("length", "freq", "power", and
// point lists "points", "points2", "points3" with their pseudo values "element-size",
// "element-count", "element-count2", "element-count3"). Values are read at the worker's element
// plus the filter's number.
//
// Exactly one generated FIR stage makes the filter: the output is the input convolved with its
// taps, N_0 samples late (the engine's first partition size), and the output reports the input's
// latency plus the generator's delay plus N_0. No generator array, an undefined generator
// parameter, no generator, no FIR stage, or more than one FIR stage (combining is not implemented:
// logged) leave the worker without a filter: it hands its input on with the input's latency.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterStageList.h"
#include "Audio/Process/CAudioModule.h"
#include "Audio/Processes/CFIRFilterState.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CAudioFilterGenArray;

class CModFilterFIRModule : public CAudioModule {
public:
    static constexpr int kKeys = 4;
    static constexpr double kDefaultCount = 1.0;
    static constexpr double kDefaultIndex = 0.0;
    static constexpr double kDefaultLatency = 7.0;
    static constexpr double kDefaultFixSampleRate = 0.0;
    // The design sample rate with "fixsr" on.
    static constexpr double kFixedSampleRate = 44100.0;

    CModFilterFIRModule() = default;
    // Deletes the filter state.
    ~CModFilterFIRModule() override;

    // Keys 0 to 3.
    void registerParams() override { registerParamRecords(records, kKeys); }
    // Binds the generator (once per worker).
    void attach() override { bindGenerator(); }
    void setup() override;
    // Convolves the block with the active filter, or hands the input on.
    void run() override;

    // Resolves "gen-array" and binds the generator parameters; does nothing after the first call.
    void bindGenerator();
    // Gathers the point lists into the values and returns the points data (null without points).
    const double* collectPoints(double* values);

    CAudioModuleParam records[kKeys];
    bool bindPending = true;
    // Parameter (and pseudo value) name to its index in the values.
    CAudioFilterGen::ValueIndex nameIndex;
    CAudioFilterGenArray* generatorArray = nullptr;
    CArray<CAudioModuleParam, 4> generatorParams;
    // What every generator parameter's changed-flag pointer points at (not tested).
    bool spareChanged = false;
    CFIRFilterState* filterState = nullptr;
    // Generator parameter positions of "points", "points2", "points3"; -1 when absent.
    int32_t pointsIndex[3] = {-1, -1, -1};
    int32_t pseudoCount = 0;
    // Value indexes of "element-size" and "element-count", "element-count2", "element-count3"; -1
    // when absent.
    int32_t elementSizeIndex = -1;
    int32_t elementCountIndex[3] = {-1, -1, -1};

private:
    CArray<double> m_values;
    CArray<double> m_gather;
};

} // namespace tml
