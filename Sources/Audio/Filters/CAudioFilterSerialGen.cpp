/*
 * Runs several generators one after another into one stage list, so their filters act in series.
 * Each item's init reads its generator and factors, and initChilds collects the items in child
 * order. generate scales the caller's values into a scratch array for each item and passes that on
 * with the same index, so names keep their positions.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Core/CPoolAllocator.h"

namespace tml {

CErrorList* CAudioFilterSerialGenItem::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    TML_CHECK_OWNER(findObjectByAttr(m_generator, CString("fltgen"), true), fullName());
    m_adjust.clear();
    COwnedArray<CString> parts;
    getAttrString(CString("adjust")).split(parts, ',', true);
    for (int i = 0; i < parts.count(); ++i) {
        const CString& part = *parts[i];
        bool ok = false;
        const double factor =
            part.isWide() ? parseDecimal(part.chars16(), &ok) : parseDecimal(part.chars8(), &ok);
        // An unreadable factor still takes its place, so later factors stay matched to their
        // values.
        m_adjust.add(ok ? factor : 1.0);
    }
    return nullptr;
}

CErrorList* CAudioFilterSerialGen::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    m_items.clear();
    for (int i = 0; i < childCount(); ++i)
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(child(i))) m_items.add(item);
    return nullptr;
}

void CAudioFilterSerialGen::generate(CAudioFilterStageList& stages, double sampleRate, const double* values,
                                     int32_t valueCount, const ValueIndex& valueIndex, CKOLMAContext* context,
                                     void* reserved) const {
    constexpr int32_t kInlineValues = 4;
    double inlineScratch[kInlineValues];
    // A negative count is treated as no values here, though the generators receive valueCount
    // unchanged.
    const int32_t n = valueCount > 0 ? valueCount : 0;
    double* scratch = n > kInlineValues
                          ? static_cast<double*>(CPoolAllocator::allocate(size_t(n) * sizeof(double)))
                          : inlineScratch;
    for (const CAudioFilterSerialGenItem* item : m_items) {
        const CArray<double>& adjust = item->adjust();
        // Scales from values, not from the previous scratch, so factors do not build up along the
        // chain. Factors 1, 0.5 turn 1000, 2, 3 into 1000, 1, 3.
        for (int32_t k = 0; k < n; ++k) scratch[k] = values[k] * (k < adjust.count() ? adjust[k] : 1.0);
        if (item->generator())
            item->generator()->generate(stages, sampleRate, scratch, valueCount, valueIndex, context,
                                        reserved);
    }
    // The scratch array ends with this call, so a generator must not keep the pointer.
    if (scratch != inlineScratch) CPoolAllocator::free(scratch);
}

} // namespace tml
