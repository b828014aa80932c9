#pragma once
// A bypass state definition (class tag "audio:process-bypass-state") inside a container's
// definition: a condition on the value of the parameter "param" (paths relative to the container's
// full name), optionally together with one on "and-param", identified by "id". While it holds, the
// container leaves out every child and link whose "bypass-state-id" names it.
//
// A condition tests the value against "range" when one is given, else against "value" within an
// absolute tolerance of 0.1. "is-inverted" negates the whole state; "is-group0" and "is-and-group0"
// read the parameters at group 0 instead of the container's group; "is-multiband" reads them at the
// container's element instead of element 0.
#include "Audio/Process/CAudioBypassRange.h"
#include "Core/CObject.h"

#include <cstdint>

namespace tml {

class CAudioProcessBypassStateDef : public CObject {
public:
    // Values within this distance of "value" or "and-value" meet the condition.
    static constexpr double kValueTolerance = 0.1;

    CAudioProcessBypassStateDef() = default;

    // The object's init, then the attributes: "Invalid parameter name specified." for an empty
    // "param", "Invalid 'range' attribute value '%1' specified." and "Invalid 'and-range' attribute
    // value '%1' specified." for ranges that do not parse (the latter even without "and-param").
    CErrorList* init() override;

    // Whether a value meets the first (second) condition.
    bool matches(double value) const { return matches(value, range, this->value); }
    bool andMatches(double value) const { return matches(value, andRange, andValue); }

    int32_t id = 0;
    const CString* paramPath = &CString::empty();
    double value = 0.0;
    CAudioBypassRange range;
    const CString* andParamPath = &CString::empty();
    double andValue = 0.0;
    CAudioBypassRange andRange;
    bool isMultiband = false;
    bool isInverted = false;
    bool isGroup0 = false;
    bool isAndGroup0 = false;

private:
    static bool matches(double x, const CAudioBypassRange& r, double v);
};

} // namespace tml
