#pragma once
// The base of the filter coefficient generators of the shared description: configured once from
// their attributes, then asked any number of times, at any sample rate and with any values, for
// the stages of their filter. generate reads only the configuration and writes only the caller's
// list, so the filter modules (with their kernel context) and the response graph of the editor
// (on the user-interface thread, without one) call the same generator at once.
//
// Values are taken by name: "freq" in Hz, "gain" as a linear factor, "bw" in octaves (or a Q for
// an RBJ generator with "is-q"). Missing a value it needs, or given a frequency above Nyquist, a
// generator adds no stage.
#include "Audio/Filters/CAudioFilterStageList.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CAudioFilterGen : public CObject {
public:
    // Value name to its index in the caller's values.
    using ValueIndex = CMap<CString, int32_t>;

    // The biquad kinds, each run by its own process kernel.
    static constexpr int32_t kBiquadGeneral = 0;
    static constexpr int32_t kBiquadLowPass = 1;
    static constexpr int32_t kBiquadHighPass = 2;
    static constexpr int32_t kBiquadBandPass = 3;
    static constexpr int32_t kBiquadNotch = 4;
    // The kernel-set key of biquad kind 0; kind k uses this plus k.
    static constexpr int32_t kBiquadKeyBase = 11;

    CAudioFilterGen() = default;
    // Forgets the designs kept for this generator (CAudioFilterDesignCache).
    ~CAudioFilterGen() override;

    // Appends the stages of this generator for the sample rate and values to stages (and adds
    // their delay to its latency). With a context each stage points at the context's kernel set
    // for its kind; without one (null) the stages have no kernel set and the same coefficients.
    // reserved is passed on by generators that call others and read by none.
    virtual void generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                          int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                          void* reserved) const = 0;

    // The value of a name: present when the name is in the index and its index lies in
    // 0 .. valueCount - 1.
    static bool findValue(const double* values, int32_t valueCount, const ValueIndex& valueIndex,
                          const char* name, double& value);

    // Appends one biquad stage of a kind from its raw coefficients: b0, b1, b2 over a0 into b,
    // a1, a2 over a0 into a, and with a context the kernel set of the kind.
    static void emitBiquad(CAudioFilterStageList& stages, CKOLMAContext* context, int32_t kind, double b0,
                           double b1, double b2, double a0, double a1, double a2);
    // The context's kernel set of a biquad kind (filled on first use); null without a context.
    static const CKOLMAFilterKernelSet* biquadKernelSet(CKOLMAContext* context, int32_t kind);
};

} // namespace tml
