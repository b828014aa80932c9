/*
 * Turns two attribute lists into one half-band stage. init parses and checks the lists; generate
 * copies them into a stage without reading the sample rate or the values, so the cut-off moves in
 * proportion to the sample rate. halfbandKernelSet picks the kernels by list length, and stages of
 * equal length in one context share a set.
 */
#include "Audio/Filters/CAudioFilterHBFGen.h"

#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"

namespace tml {

namespace {

// Reads a list of numbers separated by commas into values; false when it has no part.
bool readList(const CString& text, CArray<double>& values) {
    COwnedArray<CString> parts;
    // "0.2,,x" yields two values, 0.2 and 0: the empty part is dropped, while the unreadable one
    // keeps its place so that later coefficients do not shift.
    text.split(parts, ',', true);
    if (parts.isEmpty()) return false;
    values.setCount(parts.count());
    for (int i = 0; i < parts.count(); ++i) {
        const CString& part = *parts[i];
        bool ok = false;
        const double value =
            part.isWide() ? parseDecimal(part.chars16(), &ok) : parseDecimal(part.chars8(), &ok);
        values[i] = ok ? value : 0.0;
    }
    return true;
}

} // namespace

CErrorList* CAudioFilterHBFGen::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    if (!readList(getAttrString(CString("a")), m_coeffsA))
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioFilterHBFGen_init_NoCoeffsA Not enough 'a' coefficients defined.");
    if (!readList(getAttrString(CString("b")), m_coeffsB))
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioFilterHBFGen_init_NoCoeffsB Not enough 'b' coefficients defined.");
    // One K selects the kernels for both branches, so the lists must be equally long.
    if (m_coeffsA.count() != m_coeffsB.count())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioFilterHBFGen_init_CoeffsCountError Coefficient count should "
                         "match in 'a' and 'b' coefficient lists.");
    // Longer lists have no kernel to run them.
    if (m_coeffsA.count() > kMaxCoefficients)
        return TML_ERROR(fullName(), "@tmlstr_CAudioFilterHBFGen_init_TooManyCoeffs Too many coefficients "
                                     "defined: at most 8 per list are supported.");
    return nullptr;
}

const CKOLMAFilterKernelSet* CAudioFilterHBFGen::halfbandKernelSet(CKOLMAContext* context, int32_t K) {
    if (!context || K < 1 || K > kMaxCoefficients) return nullptr;
    bool created = false;
    // K itself is the key; a limit raised to 11 would run into the biquad keys.
    CKOLMAFilterKernelSet* set = CKOLMAFilterWorkspace::getKernelSet(context, K, created);
    if (created) {
        // The kernel lookups take the total over both branches: K = 3 asks for 6.
        set->initKernel = kolmaHalfbandInitKernel(2 * K);
        set->updateKernel = set->initKernel;
        set->processKernel = kolmaHalfbandKernel(2 * K);
        set->stateSize = kolmaHalfbandStateBytes(2 * K);
        set->isStateFinite = kolmaHalfbandStateCheck(2 * K);
    }
    return set;
}

void CAudioFilterHBFGen::generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                  int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                                  void* reserved) const {
    // init stores the lists before it checks them, so a generator whose init failed can still hold
    // unequal or overlong ones.
    const int32_t K = m_coeffsA.count();
    // Only a configured generator has lists its kernels can run.
    if (K < 1 || K > kMaxCoefficients || m_coeffsB.count() != K) return;
    CAudioFilterStage* stage = stages.addStage();
    stage->kernelSet = halfbandKernelSet(context, K);
    // Branch A goes into b because consumers lay out b before a in the buffer the kernels read.
    for (double c : m_coeffsA) stage->b.add(c);
    for (double c : m_coeffsB) stage->a.add(c);
}

} // namespace tml
