#pragma once
// The worker of the meter (CModMeter): measures its channel with one of three statistics and hands
// a CAudioVizDataMeter record (level and peak) to the collector slot named after the process once
// per period (CModStatsModule).
//
// Variants, from the definition: "is-diff" (the ratio of the power levels of the first input and of
// the second input, found on input port 1), else "is-compression" (minima of a gain signal), else
// plain (power level with a held peak). "is-inverted" makes the records carry reciprocals. "fps"
// (a decimal text, '.' or ',' as the point) replaces the audio environment's "viz-fps"; a text of
// any other form gives 30.
//
// Keys, with the value used while the key's storage holds no values or the key is not bound:
//   0 "peak-time"  hold window, 1.0 s          5 "release"    release time, 0 s
//   1 "rms-time"   integration time, 0.15 s    6 "peakgain"   extra factor on the peak, 1.0
//   2 "gain"       factor on both results, 1.0 7 "rms-time2"  integration time with key 9, 0.15 s
//   3 "bias-time"  bias averaging time, 1.0 s  8 "release2"   release time with key 9, 0 s
//   4 "use-bias"   bias on when >= 0.5, off     9 "use-time2"  keys 7 and 8 when >= 0.5, off
// A change of keys 2 and 6 scales the next records; any other change restarts the statistics.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Processes/CModStatsModule.h"

namespace tml {

struct CAudioBlock;

class CModMeterModule : public CModStatsModule {
public:
    static constexpr int kKeyCount = 10;
    // The longest hold ring, in statistics blocks.
    static constexpr int32_t kMaxHoldCount = 1 << 20;

    CModMeterModule() = default;
    // Releases the history and state slots; the base destroys the pending results.
    ~CModMeterModule() override;

    void registerParams() override;
    // The set-up of a module newly taken into an entry: initStats.
    void attach() override { initStats(); }
    // The module update: updateParams.
    void setup() override { updateParams(); }

    void setupStats() override;
    void computeStats(bool endOfPeriod) override;
    CAudioVizData* makeVizData(const double* values) override;

    // The collector slot, the fps, the variant and its kernels.
    void initStats();
    // Applies the changed keys (every key on a fresh start).
    void updateParams();

    CAudioModuleParam records[kKeyCount];
    bool inverted = false;
    bool isDiff = false;
    double gain = 1.0;
    double peakGain = 1.0;
    const CKOLMAKernelDesc* statsKernel = nullptr;
    const CKOLMAKernelDesc* resultKernel = nullptr;
    double initialValue = 0.0;
    // The difference variant's second input (a channel cell of input port 1, or input 1); null for
    // none.
    CAudioBlock** secondInput = nullptr;
    // CKOLMAMeterState; -1 for none.
    KOLMAHandle state = kKOLMANoHandle;
    // The hold ring; -1 for none.
    KOLMAHandle history = kKOLMANoHandle;

private:
    double value(int key, double builtIn) const { return getParamValue(records[key], builtIn); }
};

} // namespace tml
