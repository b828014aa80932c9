#pragma once
// The resampler (class tag "audio:modResampler"): the oversampling process. Its chain holds one
// pair of stages per factor of two, a rate stage (an interpolator for an upsampler, a decimator for
// a downsampler) with a low-pass filter stage (a process switch) at the higher rate. The pair next
// to the base rate uses the steep filter definition, every other pair the soft one. Stages are
// added and removed at the high-rate end: the end of an upsampler's chain, the front of a
// downsampler's. With no stages the input reaches the consumers unchanged.
//
// Parameters: key 0 "mode" (0 "Auto", 1 to 4 for 1x to 8x), key 1 "host-mode" (the stage count
// "Auto" takes, 0 to 3). The stage count, mode - 1 or host-mode, is held to 0 to 3.
//
// Attributes of the definition: "is-upsampler". Every alternative of the filter switches must name
// an existing generator array by its "gen-array" (checked by init). Definitions used, by path from the
// definition: "shared::audio.modUpsamplerInterpolator" or "shared::audio.modDownsamplerDecimator",
// "shared::audio.modResamplerFilterSteep" and "shared::audio.modResamplerFilterSoft".
#include "Audio/Processes/CModProcessSeq.h"

#include <cstdint>

namespace tml {

class CAudioParamStorage;
class CAudioProcessDefBase;

class CModResampler : public CModProcessSeq {
public:
    static constexpr int32_t kMaxStagePairs = 3;

    CModResampler();

    // Reads "is-upsampler" and resolves the stage, steep and soft filter definitions, in that
    // order, then checks the filter stages; the first error is returned.
    [[nodiscard]] CErrorList* init() override;
    // Brings the chain to the length the parameters ask for.
    void update() override;
    // Binds key 0 to the mode binding and key 1 to the host-mode binding.
    void regParams() override;

    // Every alternative of a filter switch definition must bind its generator array ("gen-array"):
    // a filter stage without one would pass the zero-stuffed signal on with its images, so the
    // missing array is an error of the description, not a stage that runs unfiltered.
    static CErrorList* checkFilterStages(const CAudioProcessDefBase* filterDefinition);
    // The number of stage pairs the current parameter values ask for (0 to 3).
    int32_t targetPairs() const;

    CAudioParamStorage* modeStorage = nullptr;
    int32_t modeMask = 0;
    CAudioParamStorage* hostModeStorage = nullptr;
    int32_t hostModeMask = 0;
    bool isUpsampler = false;
    CAudioProcessDefBase* stageDefinition = nullptr;
    CAudioProcessDefBase* steepFilterDefinition = nullptr;
    CAudioProcessDefBase* softFilterDefinition = nullptr;
};

} // namespace tml
