#pragma once
// The worker of the leveler: it links the detector levels of its input channels. The linked level
// L is the maximum (or minimum) of the channels blended with their average by "mix"; each channel's
// output is its own level blended with L by "linking". At full linking all channels share L and the
// worker has a single output (channel and group of its first input); at no linking the input blocks
// pass on unchanged.
//
// Keys (fallback when undefined), each read only when its changed flag is set: 0 "mode" (minimum
// when the rounded value is not 0; 0), 1 "mix" (fraction, 0), 2 "linking" (fraction, 0).
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Process/CAudioModule.h"
#include "Audio/Processes/CModUtilReduce.h"

namespace tml {

class CModLevelerModule : public CAudioModule {
public:
    static constexpr int kKeyCount = 3;
    enum Key { kMode, kMix, kLinking };
    static constexpr double kEpsilon = 2.220446049250313e-16;

    CModLevelerModule() = default;

    void registerParams() override;
    // Binds the reducers to the module's kernel context.
    void attach() override;
    // Takes the changed parameters; a change of the linking (or a fresh start) sets the outputs:
    // one when the linking is 1, one per input otherwise.
    void setup() override;
    // The reductions, the mix and the linking blend of one block.
    void run() override;

    CAudioModuleParam params[kKeyCount];
    bool isMinimum = false;
    double mix = 0.0;
    bool mixNotZero = false;
    bool mixNotOne = true;
    double oneMinusLinking = 1.0;
    bool linkingNotZero = false;
    bool linkingNotOne = true;
    double inverseCount = 1.0;
    // The output count was set by a set-up of this worker since its last fresh start.
    bool outputsSet = false;
    CModUtilReduce minimumReducer;
    CModUtilReduce maximumReducer;
    CModUtilReduce sumReducer;

private:
    // The extreme or the average of every input's current block.
    KOLMAHandle reduce(CModUtilReduce& reducer, bool average);
};

} // namespace tml
