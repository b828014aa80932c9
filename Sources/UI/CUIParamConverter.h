#pragma once
// Copies an audio parameter's value into an ordinary attribute of another object (class tag
// "ui:ui-param-converter"), so that an object that knows nothing of parameters follows one. Its
// child UI parameter (unnamed, any name) reports to it; at every report the converter reads the
// UI parameter's plain value at that report's first element, rounds it half away from zero in
// integer mode, adds "incr" and writes the result into the attribute "attr" of the object "target"
// (a path from the converter, "^" its parent), whose handler runs at once and whose linked
// attributes follow. Every report writes, also an unchanged value.
//
// Attributes read at init: "is-integer" (write an integer; otherwise a real) and
// "is-ignore-negative" (in integer mode a result below 0 is not written). Read at every report:
// "target" (required: an empty or unknown path fails the report), "attr" (empty: nothing is
// written) and "incr" (an integer in integer mode, a real otherwise). A read-only target is not
// written.
//
// User-interface thread only; no lock.
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace tml {

class CUIParamConverter : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CUIParamConverter)

public:
    CUIParamConverter() = default;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    bool isIgnoreNegative = false;
    bool isInteger = false;
};

} // namespace tml
