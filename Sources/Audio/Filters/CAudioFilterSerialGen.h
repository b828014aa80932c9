#pragma once
// A chain of other generators' stages (class tag "audio:fltgen-serial"): its children of tag
// "audio:fltgen-serial-item" each name a generator ("fltgen", an object path) and factors for the
// values handed to it ("adjust", numbers separated by commas: factor k multiplies value k, values
// beyond the list keep factor 1; a part that is not a number gives 1). generate runs the items in
// child order into the caller's list, each with the caller's values scaled afresh by its factors.
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

namespace tml {

class CAudioFilterSerialGenItem;

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    CAudioFilterSerialGen() = default;

    // Runs the object's initChilds, then collects the item children in child order (children of
    // other classes are ignored).
    [[nodiscard]] CErrorList* initChilds() override;

    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override;

    // The items, not owned (they are children).
    const CArray<CAudioFilterSerialGenItem*>& items() const { return m_items; }

private:
    CArray<CAudioFilterSerialGenItem*> m_items;
};

// One link of a serial generator's chain: the generator it runs and the factors of its values.
class CAudioFilterSerialGenItem : public CObject {
public:
    CAudioFilterSerialGenItem() = default;

    // Runs the object's init, then resolves "fltgen" (required, a generator) and reads "adjust".
    [[nodiscard]] CErrorList* init() override;

    // Not owned: an object of the shared tree.
    CAudioFilterGen* generator() const { return m_generator; }
    const CArray<double>& adjust() const { return m_adjust; }

private:
    CAudioFilterGen* m_generator = nullptr;
    CArray<double> m_adjust;
};

} // namespace tml
