#pragma once
// The base of the statistics modules (the meter's worker, CModMeterModule): it cuts each block into
// sub-blocks that end where a measuring period ends, has the derived class measure every sub-block
// (computeStats, with a result at the end of each period), and hands every result that its kernel
// has filled to the visualisation collector as a record the derived class makes (makeVizData),
// stamped with the time of the block's end.
//
// The period is nearest(fs / fps) samples, at least 32; the block length of the statistics,
// nearest(fs / fps), is at least 1 sample. An fps that is not a finite number above 0 counts as
// 30, so a period is always a whole number of samples.
//
// Finished results are kept and started again (the restart makes sure of enough for a host block),
// and the derived class takes its records from a store it fills when it sets up: a period takes no
// memory. A record the derived class cannot make (its store has none free) is counted as dropped in
// the environment's counters.
#include "Audio/Process/CAudioModule.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CAudioVizData;
class CModStatsResult;
struct CAudioVizSlot;

class CModStatsModule : public CAudioModule {
public:
    static constexpr int32_t kMinPeriod = 32;
    static constexpr double kDefaultFps = 30.0;
    // The longest period and statistics block, in samples.
    static constexpr int32_t kMaxPeriod = 1 << 28;

    CModStatsModule() = default;
    // Destroys the pending and the kept results.
    ~CModStatsModule() override;

    // (Re)starts the statistics.
    virtual void setupStats() = 0;
    // Measures the current sub-block (subBlockLength samples from consumed on); with endOfPeriod
    // also produces a result (addResult).
    virtual void computeStats(bool endOfPeriod) = 0;
    // A record made from a result's two values; null when none can be made.
    virtual CAudioVizData* makeVizData(const double* values) = 0;

    // The per-block step: measures blockLength samples, then submits the ready results.
    void run() override;
    // The reset part of the process's reset: drops the pending results and, once active, restarts
    // the period, the time and the statistics.
    void resetStats();

    // fps, or 30 when it is not a finite number above 0.
    static double validFps(double fps);
    // nearest(fs / fps), from 1 to kMaxPeriod.
    int32_t samplesPerBlock() const;
    // period = to-next-result = max(32, samplesPerBlock()); time = the environment's current time
    // minus the latency; enough results for the periods of a host block.
    void restartPeriod();
    // A result started with its notice set for resultsReady (a kept one, else a new one), appended
    // to the pending ones.
    CModStatsResult* addResult();
    // Finishes every pending result and keeps it for later.
    void dropResults();
    // Keeps at least count results (pending or kept).
    void reserveResults(int32_t count);
    // Hands the ready results to the collector in creation order (when resultsReady is set).
    void submitResults();
    // The audio environment's current time; 0 without an environment.
    double environmentTime() const;

    double fps = kDefaultFps;
    int32_t subBlockLength = 0;
    int32_t consumed = 0;
    CAudioVizSlot* vizSlot = nullptr;
    // Seconds: the end of the last measured sub-block.
    double time = 0.0;
    bool active = false;
    uint8_t resultsReady = 0;
    int32_t period = 0;
    int32_t toNextResult = 0;
    CArray<CModStatsResult*> results;
    // Finished results, to be started again.
    CArray<CModStatsResult*> spareResults;
};

} // namespace tml
