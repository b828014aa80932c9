/*
 * Multiplies or divides two sources per element, the choice being fixed in init and read by
 * compute.
 */
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

#include "Audio/CAudioParamFilterDef.h"

namespace tml {

CErrorList* CAudioParamFilterMult::init(const CAudioParamFilterDef* definition,
                                        CAudioParamCollector* collector,
                                        const COwnedArray<CString>& sourceNames,
                                        const COwnedArray<CString>& destinationNames) {
    // The base goes first, so its error leaves m_isDivision untouched; a null definition that
    // passes means multiplication.
    TML_CHECK(CAudioParamFilter::init(definition, collector, sourceNames, destinationNames));
    m_isDivision = definition && definition->getAttrBool(CString("is-division"));
    return nullptr;
}

int32_t CAudioParamFilterMult::compute(const SourceValues* sources, int32_t /*group*/, int32_t element,
                                       double* output) const {
    const double b = sources[0].at(element);
    const double c = sources[1].at(element);
    // Sources 6 and 3 give 2 when dividing, 18 otherwise.
    output[0] = m_isDivision ? b / c : b * c;
    return 1;
}

} // namespace tml
