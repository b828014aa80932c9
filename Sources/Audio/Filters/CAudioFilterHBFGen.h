#pragma once
// A recursive half-band low-pass (class tag "audio:fltgen-hbf"): two branches side by side, each a
// cascade of all-pass sections of first order in z², set entirely by its attributes. "a" holds the
// coefficients of branch A, "b" those of the branch delayed by one sample, each as decimal numbers
// separated by commas (empty parts skipped, a part that is not a number read as 0). Both lists hold
// the same number K of coefficients, 1 to 8: the half-band kernels exist for those lengths only.
//
// generate appends one stage whatever the sample rate and values: b holds the "a" list, a the "b"
// list, and with a context the kernel set of K coefficients per branch (the initialiser also
// serves as updater, so new coefficients restart the filter from silence).
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CAudioFilterHBFGen : public CAudioFilterGen {
public:
    // The most coefficients per branch that a half-band kernel runs.
    static constexpr int32_t kMaxCoefficients = 8;

    CAudioFilterHBFGen() = default;

    // Runs the object's init, then reads both lists. Fails with "Not enough 'a' coefficients
    // defined.", "Not enough 'b' coefficients defined.", "Coefficient count should match in 'a'
    // and 'b' coefficient lists." or "Too many coefficients defined: at most 8 per list are
    // supported.".
    [[nodiscard]] CErrorList* init() override;

    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override;

    // The context's kernel set for K coefficients per branch (filled on first use); null without
    // a context or for K outside 1 to 8.
    static const CKOLMAFilterKernelSet* halfbandKernelSet(CKOLMAContext* context, int32_t K);

    const CArray<double>& coeffsA() const { return m_coeffsA; }
    const CArray<double>& coeffsB() const { return m_coeffsB; }

private:
    CArray<double> m_coeffsA;
    CArray<double> m_coeffsB;
};

} // namespace tml
