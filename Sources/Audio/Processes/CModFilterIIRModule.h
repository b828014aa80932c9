#pragma once
// The worker of the IIR filter module ("audio:modFilterIIR"): one channel through a cascade of
// recursive filter stages. Key 0 is the filter index, the item of the definition's generator array
// ("gen-array") that designs the filter; every other allocation except "count", "index" and
// "points" is a generator parameter, passed to the generator by its name ("freq", "gain", "bw").
//
// A change of the index rebuilds the cascade from silence (the frame cross-fades to a fresh worker
// when "index" is a smooth key); a change of a generator parameter hands the new coefficients to
// the running stage states through their update kernels, which blend to them (the biquads over
// 25 ms). A set-up whose index and values equal the last ones does nothing. Without a generator
// array, with an index outside the array, or with a generator that yields no stage (the bypass),
// the worker hands its input block on unchanged. When a stage's running values are no longer
// numbers after a block, every stage restarts from silence and the environment's nonFiniteStates
// counts it.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterStageList.h"
#include "Audio/Process/CAudioModule.h"
#include "Audio/Processes/CAudioFilterStageState.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CAudioFilterGenArray;

class CModFilterIIRModule : public CAudioModule {
public:
    CModFilterIIRModule() = default;
    // Deletes the stages and releases the stage states (last first).
    ~CModFilterIIRModule() override;

    // Key 0, the index.
    void registerParams() override;
    // Binds the generator (once per worker).
    void attach() override { bindGenerator(); }
    // A fresh start (every key changed) drops the cascade first; then the set-up proper.
    void setup() override;
    // The stages' process kernels one after the other over the block, or the input handed on.
    void run() override;
    // Without a band in use the input is handed on.
    CAudioBlock** passedInput(int k) const override {
        return k == 0 && states.isEmpty() ? inputs[0] : nullptr;
    }

    // The routine that runs this worker's block call together with another worker's (two channels
    // at once), or null: only a worker of one stage whose kernel has a pair routine.
    KOLMAPairRoutine pairRoutine() const;
    // The block call of a worker of one stage, made but not run: a new output slot, which becomes
    // the worker's output, from the input block through the stage's state.
    CKOLMATask* newBlockTask();
    // After the stages ran: when a stage's running values are no longer numbers, every stage
    // restarts from silence and the environment's nonFiniteStates counts it.
    void checkState();

    // Resolves "gen-array" and binds the generator parameters; does nothing after the first call.
    void bindGenerator();
    // Generates the stages from the last values and initialises or updates one state per stage.
    void buildStages();
    // Restarts every stage state of the current stages from its initialiser with the stage's
    // coefficients (the process's reset).
    void restartStates();
    // Deletes the stages and releases every stage state (pass-through).
    void dropFilter();

    CAudioModuleParam indexParam;
    bool bindPending = true;
    // Generator parameter name to its position in the values.
    CAudioFilterGen::ValueIndex positions;
    CAudioFilterGenArray* generatorArray = nullptr;
    // The generator parameters in position order (their changed flag is not used).
    CArray<CAudioModuleParam, 4> generatorParams;
    // The flag all generator parameters' changed-flag pointers share; the set-up compares the
    // values itself.
    bool spareChanged = false;
    bool fresh = true;
    int32_t currentIndex = 0;
    CAudioFilterGen* generator = nullptr;
    // The values the stages were built from, in position order.
    CArray<double, 4> lastValues;
    CArray<CAudioFilterStageState, 2> states;
    CAudioFilterStageList stageList;

private:
    // A buffer of the stage's coefficients: its own one, or a new one (b then a) that *temporary
    // receives for release; the coefficient count into *count.
    KOLMAHandle coefficientsOf(const CAudioFilterStage& stage, int32_t* count, KOLMAHandle* temporary) const;
    void releaseStates();
};

} // namespace tml
