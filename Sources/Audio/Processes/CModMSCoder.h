#pragma once
// The mid/side coder: codes chosen pairs of channels to mid and side ("mode" 0, KOLMA_msenc:
// mid = (a + b) / 2, side = (a - b) / 2) or back ("mode" 1, KOLMA_msdec: a = mid + side,
// b = mid - side). "pairs" (key 0) gives per channel number the pair number, 1 to 4, or 0 for
// none; the first two channels of a number form the pair, in the order of their first channel.
// Every other channel passes by reference, as do all channels while "bypass" (key 2) is on. Rate
// and latency stay those of the input.
//
// update re-declares the outputs after a format change, rebuilds the pairs after a change of
// "pairs" or "bypass" and chooses the kernel after a change of "mode"; a format change counts as a
// change of every parameter.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Processes/CMSPair.h"
#include "Audio/Processes/CModDecimator.h"

#include <cstdint>

namespace tml {

struct CKOLMAKernelDesc;

class CModMSCoder : public CAudioProcessBase {
public:
    static constexpr int kMaxPairs = 4;
    static constexpr int kMaxChannels = 32;

    CModMSCoder();

    // Outputs, pairs and kernel as their inputs changed.
    void update() override;
    // The block loop: passed channels by reference, then one kernel per pair.
    void process() override;
    // Without pairs: the passed channels.
    int passedBlocks(PassedBlock* list, int capacity) const override;
    // Key 0 "pairs", key 1 "mode", key 2 "bypass".
    void regParams() override;

    CAudioParamStorage* pairs = nullptr;
    int32_t pairsMask = 0;
    CAudioParamStorage* mode = nullptr;
    int32_t modeMask = 0;
    CAudioParamStorage* bypass = nullptr;
    int32_t bypassMask = 0;
    const CKOLMAKernelDesc* kernel = nullptr;
    CMSPair pairTable[kMaxPairs];
    int32_t pairCount = 0;
    int32_t passList[kMaxChannels] = {};
    int32_t passCount = 0;
    // The output channels as the shared output set-up declared them (one per input channel).
    CModOutputChannel outputs[kMaxChannels];
    int32_t channelCount = 0;

private:
    void buildPairs();
    // The output block of a pair member, handed over on its channel.
    void emit(const CMSPair::Member& member);
};

} // namespace tml
