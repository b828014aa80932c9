#pragma once
// The multiplier: its one destination is source 0 times source 1, or source 0 divided by source 1
// when the definition's "is-division" is true (a division by 0 gives what floating-point division
// gives: an infinity, or NaN for 0 / 0).
#include "Audio/CAudioParamFilter.h"

namespace tml {

class CAudioParamFilterMult : public CAudioParamFilter {
public:
    TML_POOL_OBJECT

    // The base's init, then "is-division" of the definition (false when missing).
    [[nodiscard]] CErrorList* init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                   const COwnedArray<CString>& sourceNames,
                                   const COwnedArray<CString>& destinationNames) override;
    int32_t getSrcParamCount() const override { return 2; }
    int32_t getDstParamCount() const override { return 1; }
    int32_t compute(const SourceValues* sources, int32_t group, int32_t element,
                    double* output) const override;

    bool isDivision() const { return m_isDivision; }

private:
    bool m_isDivision = false;
};

} // namespace tml
