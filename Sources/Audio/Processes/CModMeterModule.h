#pragma once
// The worker of the meter (CModMeter): measures its channel with one of three statistics and hands
// a CAudioVizDataMeter record (level and peak) to the collector slot named after the process once
// per period (CModStatsModule). The records come from the module's store, which the restart of the
// statistics fills with a second of records (kRecordSeconds, at least kMinRecords, at most what the
// collector queues per slot); a period whose record finds the store empty is not shown.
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

class CAudioVizRecycler;
struct CAudioBlock;

class CModMeterModule : public CModStatsModule {
public:
    static constexpr int kKeyCount = 10;
    // The longest hold ring, in statistics blocks.
    static constexpr int32_t kMaxHoldCount = 1 << 20;
    // The records the store holds: those of kRecordSeconds, at least kMinRecords.
    static constexpr double kRecordSeconds = 1.0;
    static constexpr int32_t kMinRecords = 4;

    CModMeterModule() = default;
    // Releases the history and state slots and lets go of the store (records still queued keep it
    // until they come back); the base destroys the results.
    ~CModMeterModule() override;

    void registerParams() override;
    // The set-up of a module newly taken into an entry: initStats.
    void attach() override { initStats(); }
    // The module update: updateParams.
    void setup() override { updateParams(); }

    void setupStats() override;
    void computeStats(bool endOfPeriod) override;
    // A record of the store; null when every record is out.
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
    // Where the records come from; made by the first restart.
    CAudioVizRecycler* recycler = nullptr;

private:
    double value(int key, double builtIn) const { return getParamValue(records[key], builtIn); }
};

} // namespace tml
