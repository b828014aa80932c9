#pragma once
// The decimator (class tag "audio:modDecimator"): drops every other sample of each channel of input
// port 0, halving its rate. There is no filter here; an oversampling chain puts a low-pass stage
// in front of it, at the higher rate.
//
// The latency it states stays a whole number of output samples: when the input latency L is odd,
// every channel first runs through a one-sample pad (a delay line primed with the channel's first
// sample), so the output latency is (L + 1) / 2 and output sample k is input sample 2k - 1;
// otherwise it is L / 2 and output sample k is input sample 2k. The decimation grid (the phase)
// runs on across blocks of any length.
//
// A half-band filter process whose only target is the decimator may leave its block's calls to it
// (CModFilterIIR): the decimator's block then runs them with its own in one loop where its input
// blocks are those calls' outputs, and runs them by themselves before anything else (another
// block, a reset, an update, a disconnection, the deletion).
#include "Audio/Process/CAudioProcessBase.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

struct CKOLMAKernelDesc;
class CModFilterIIR;
class CModUtilDelay;

// One output channel of a process that declares an output channel for every channel of its input
// port 0: its channel number, group, latency in output samples and the block being produced.
struct CModOutputChannel {
    int32_t channel = 0;
    int32_t group = 0;
    int32_t latency = 0;
    KOLMAHandle handle = kKOLMANoHandle;
};

class CModDecimator : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = CAudioProcessPort::kMaxChannels;
    // The pads' ring block and cross-fade length.
    static constexpr int32_t kPadBlockSize = 512;
    static constexpr double kPadFadeSeconds = 0.015;

    CModDecimator() = default;
    // Runs the calls a filter left to it, deletes the pads, then the base.
    ~CModDecimator() override;

    // The two kernels and phase 0; never fails.
    [[nodiscard]] CErrorList* init() override;
    // The base reset, phase 0, and every pad reset (primed again from the next input sample).
    void reset() override;
    // After an input format change only: the output format at half the rate and the pads.
    void update() override;
    void disconnect() override;
    void process() override;

    // The output set-up of the processes that make one output channel of each channel of their
    // input port 0 (the decimator, the interpolator, the mid/side coder): the output rate becomes
    // factor times the input rate, every outgoing stream begins a segment of the new format, and
    // each input channel, in list order, is declared as an output channel with its channel number
    // and group at the latency given (in output samples), into table as well. Returns input port 0
    // (whose channel list the block loop reads); channelCount receives its channel count.
    static CAudioProcessPort* setupOutputs(CAudioProcessBase& process, double factor, int32_t latency,
                                           CModOutputChannel* table, int32_t& channelCount);
    // The set-up for this decimator.
    void setupOutputs(double factor, int32_t latency);

    // Phase 0: KOLMA_decim2 (out[k] = in[2k]); phase 1: KOLMA_decim2s (out[k] = in[2k + 1]).
    const CKOLMAKernelDesc* kernels[2] = {};
    // Index, in the next input block, of the first sample that is kept.
    int32_t phase = 0;
    CAudioProcessPort* inputChannels = nullptr;
    // A one-sample delay for each channel when the input latency is odd, else none.
    COwnedArray<CModUtilDelay> pads;
    int32_t channelCount = 0;
    CModOutputChannel outputs[kMaxChannels];
    // The filter process whose block calls wait for this decimator's, or null.
    CModFilterIIR* waitingFeeder = nullptr;
    // The blocks decimated in one loop with their filter's calls.
    int64_t joinedBlocks = 0;

private:
    // Runs the waiting filter's calls with this block's decimation; false when they do not match
    // this block (the filter's calls then ran by themselves).
    bool runWithFeeder(int32_t produced);
    // Runs the waiting filter's calls by themselves.
    void runFeederCalls();
};

} // namespace tml
