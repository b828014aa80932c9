#pragma once
// The worker of the spectrum analyser (CModSpectrum). Its channel runs into a ring that holds the
// newest N samples. After each hop, the ring (oldest first) is multiplied by a Hann window scaled
// by (4 / sqrt 2) / N, taken through an N-point real FFT, and the power of each bin is folded into
// an accumulator. At most once per visualisation period (1 / the audio environment's
// "viz-fps"; never without one) it takes a snapshot of the accumulator and hands it to the
// collector as a CAudioVizDataSpectrum record, stamped with the centre of the last frame. A second
// accumulator with a mode of its own can run beside the first; its records go to the slot named
// after the process with "-sec" appended.
//
// Keys, with the value used while the key's storage holds no values or the key is not bound:
//   0 "block-size"  order = nearest(v) + 6, kept within 6..15 (N = 64 .. 32768)     5 (N 2048)
//   1 "overlap"     hop = nearest(N * (1 - v)), kept within 1..N                  0.5
//   2 "avgtime"     averaging time T in seconds, at least 0.001                   0.3
//   3 "type"        mode of the first accumulator                                 0
//   4 "reset"       a change restarts the accumulation                            -
//   5 "sectype"     mode of the second accumulator                                0
//   6 "secenable"   the second accumulator runs when >= 0.5                       off
// Modes: 1 "Max" (maximum), 2 "Avg" (mean since the restart), 3 "RT Max" (instant rise, decay by
// the coefficient), any other "RT Avg" (running average by the coefficient), with the coefficient
// c = 1 - 0.01^(1 / ((fs / hop) * T)). A change of keys 0, 3, 4 and 6 (and of 5 while the second
// accumulator runs) rebuilds the analysis; a change of 1 or 2 alone only changes hop and
// coefficient.
//
// Every buffer the analysis uses (ring, accumulators, frame, window state, snapshots) is taken when
// the analysis is rebuilt and held until the next rebuild, so the block step takes no slot. The
// records come from the module's recycler, which the rebuild fills with records of binCount values
// (kRecordsPerSlot for each running accumulator) and the collector refills as it releases them, so
// a snapshot never takes memory: while every record is out (the user interface has not taken the
// queued ones yet), snapshots are skipped and counted as dropped records in the environment's
// counters.
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Process/CAudioModule.h"
#include "Audio/Processes/CSpectrumSnapshot.h"

#include <cstdint>

class CKOLMARealDFTWorkspace;

namespace tml {

class CAudioVizRecycler;
class CKOLMARealDFT;
struct CAudioVizSlot;

class CModSpectrumModule : public CAudioModule {
public:
    static constexpr int kKeyCount = 7;
    static constexpr int32_t kMinOrder = 6;
    static constexpr int32_t kMaxOrder = 15;
    static constexpr double kMinAverageTime = 0.001;
    // Records the rebuild makes sure of for each running accumulator: a quarter of a second of
    // snapshots at 30 frames per second waiting for the user interface.
    static constexpr int32_t kRecordsPerSlot = 8;

    CModSpectrumModule() = default;
    // Releases the snapshots and every held buffer, gives the transform set-up back and lets go of
    // the recycler (records still queued keep it until they come back).
    ~CModSpectrumModule() override;

    void registerParams() override;
    // The set-up of a module newly taken into an entry: the primary and secondary collector slots;
    // the second accumulator off.
    void attach() override;
    // The module update: update.
    void setup() override { update(); }
    // The block step: processBlock.
    void run() override { processBlock(); }

    // Reads the changed keys (every key on a fresh start) and rebuilds when due.
    void update();
    // Takes the transform set-up and the buffers of the current order and clears ring and
    // accumulators.
    void setupAnalysis();
    // The reset part of the process's reset: rebuilds the analysis and restarts the accumulation
    // at the environment's current time; the frame countdown and the times stay.
    void resetAnalysis();
    // Analyses blockLength samples of the first input, then submitSnapshots.
    void processBlock();
    // Copies an accumulator (its mean in mode "Avg") into the snapshot of its kind.
    void takeSnapshot(KOLMAHandle accumulator, int32_t frames, bool secondary);
    // Hands the ready snapshots to the collector as records, primary first.
    void submitSnapshots();

    CAudioModuleParam records[kKeyCount];
    int32_t order = 0;
    int32_t fftSize = 0;
    double stepFraction = 0.5;
    double avgTime = 0.3;
    double lastSnapshotTime = 0.0;
    // Seconds: the end of the last input sample taken.
    double moduleTime = 0.0;
    double accumulationStart = 0.0;
    double snapshotInterval = 0.0;
    CAudioVizSlot* primarySlot = nullptr;
    CAudioVizSlot* secondarySlot = nullptr;
    int32_t primaryMode = 0;
    int32_t secondaryMode = 0;
    bool secondaryEnabled = false;
    uint8_t snapshotReady = 0;
    CKOLMARealDFT* dft = nullptr;
    CKOLMARealDFTWorkspace* workspace = nullptr;
    int32_t hop = 0;
    int32_t samplesToFrame = 0;
    int32_t ringPos = 0;
    int32_t binCount = 0;
    double coefficient = 0.0;
    double windowScale = 0.0;
    // N doubles: the last N input samples, the oldest at ringPos.
    KOLMAHandle ring = kKOLMANoHandle;
    // binCount doubles each; the second only while secondaryEnabled.
    KOLMAHandle primaryAcc = kKOLMANoHandle;
    KOLMAHandle secondaryAcc = kKOLMANoHandle;
    // N doubles: the windowed and transformed frame.
    KOLMAHandle frame = kKOLMANoHandle;
    // CKOLMAWindowState.
    KOLMAHandle windowState = kKOLMANoHandle;
    int32_t primaryFrames = 0;
    int32_t secondaryFrames = 0;
    // The primary and the secondary snapshot.
    CSpectrumSnapshot snapshots[2];
    // Where the records handed to the collector come from; made by the first rebuild.
    CAudioVizRecycler* recycler = nullptr;

private:
    double value(int key, double builtIn) const { return getParamValue(records[key], builtIn); }
    double environmentTime() const;
    // hop and coefficient from N, the step fraction, T and the sample rate.
    void updateHop();
    // Gives the set-up back and releases every buffer and snapshot.
    void releaseAnalysis();
    // Windows, transforms and accumulates the ring; takes the snapshots when due.
    void analyseFrame();
    void accumulate(KOLMAHandle accumulator, int32_t mode, int32_t& frames);
};

} // namespace tml
