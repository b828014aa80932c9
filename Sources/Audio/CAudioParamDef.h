#pragma once
// The declaration of a parameter in the shared description (class tag "audio:param"): its init
// turns the object's attributes into a parameter info, which users find by the definition's full
// name and copy into their run-time parameters. The definition does nothing else.
//
// Attributes, read by init in this order:
//   "element-size"       integer, at least 1: components per element
//   "data-type"          "string", "str" or "1": string items; "raw": raw-data items; any other
//                        text, the empty one included: reals (compared exactly)
//   "is-single-group", "is-single-element", "is-persistent"   booleans
//   "is-storable"        boolean, read only without is-persistent (which clears it)
//   "is-global"          boolean, read only without is-persistent and is-storable (either sets it)
//   "is-discrete", "is-undo-disabled"                          booleans
//   "visual-name", "param-registry"                            texts
//   "converter", "converter2" ... "converterN"   the converter path of each of the N components
//   "min-values", "max-values"                   blank-separated ranges (real data only)
//   "def-values"                                 default values (CAudioParamInfo::parseDefValues)
// The info's name is the definition's full name; its valid flag and revision stay false and 0,
// to be set in the copies that run-time parameters install.
#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace tml {

class CAudioParamDef : public CObject {
public:
    CAudioParamDef() = default;

    // Runs the object's init and builds the info. Fails with "Invalid element size %1 specified."
    // (the attribute's text) for an element size below 1, with "Invalid element size %1 for
    // non-float data specified." for string or raw data with more than one component, and with the
    // errors of the info's parsers.
    CErrorList* init() override;

    // The definition's info, complete once init has succeeded; read-only afterwards.
    const CAudioParamInfo& info() const { return m_info; }

private:
    CAudioParamInfo m_info;
};

} // namespace tml
