/*
 * Feeds a UI parameter's value into an attribute of another object. init caches the two mode
 * flags, while updateParamState looks up the target, the attribute name and the increment afresh
 * on each report, so changes to those three take effect at the next one.
 */
#include "UI/CUIParamConverter.h"

#include "Core/ObjectClass.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <cmath>
#include <limits>

namespace tml {

CErrorList* CUIParamConverter::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    isIgnoreNegative = getAttrBool(CString("is-ignore-negative"));
    isInteger = getAttrBool(CString("is-integer"));
    return nullptr;
}

CErrorList* CUIParamConverter::updateParamState(CUIParam* param, int32_t first, int32_t) {
    CObject* target = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(target, CString("target"), true), fullName());
    CUIParamValue value;
    // Without a parameter the value counts as 0, so the increment alone is written.
    const double v = param ? param->getValue(value, first, -1)[0] : 0.0;
    const CString& attr = getAttrString(CString("attr"));

    if (isInteger) {
        // Half away from zero; a value outside int32 (or none) is held at the edges.
        double rounded = std::round(v);
        // The negated test is also true for NaN, which thus becomes the minimum; a plain less-than
        // would let it reach the integer cast.
        if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
            rounded = std::numeric_limits<int32_t>::min();
        if (rounded > double(std::numeric_limits<int32_t>::max()))
            rounded = std::numeric_limits<int32_t>::max();
        // The sum is taken in 64 bits so that it cannot overflow before the clamp: 2147483647 plus
        // 1 is written as 2147483647. A value of -2.5 rounds to -3, and with an increment of 2
        // gives -1, which isIgnoreNegative drops.
        const int64_t sum = int64_t(getAttrInt(CString("incr"))) + int64_t(rounded);
        if (isIgnoreNegative && sum < 0) return nullptr;
        const int32_t n = sum > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
                          : sum < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                      : int32_t(sum);
        // The setter ignores a read-only target and an empty name.
        TML_CHECK_OWNER(target->setAttrInt(attr, n, true), fullName());
        return nullptr;
    }
    TML_CHECK_OWNER(target->setAttrReal(attr, v + getAttrReal(CString("incr")), true), fullName());
    return nullptr;
}

} // namespace tml
