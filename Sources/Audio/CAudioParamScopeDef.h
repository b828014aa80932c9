#pragma once
// A scope definition (class tag "audio:param-scope"), a child of a process definition: for the
// parameter "param-name" of the process it replaces the process definition's flags "is-group0"
// and "is-element0" (which bind the module to group 0 or element 0 of the run-time parameter in
// place of the process's own group and element) by its own, where it gives them.
//
// A flag is given when its text is not empty; it is true for exactly "1" or "true", false for any
// other text (compared exactly).
#include "Core/CObject.h"

namespace tml {

class CAudioParamScopeDef : public CObject {
public:
    CAudioParamScopeDef() = default;

    // The object's init, then the attributes; "Invalid parameter name specified." for an empty or
    // missing "param-name".
    CErrorList* init() override;

    // The text of "param-name" as the attribute map holds it.
    const CString& paramName() const { return *m_paramName; }
    bool hasGroup0() const { return m_hasGroup0; }
    bool isGroup0() const { return m_isGroup0; }
    bool hasElement0() const { return m_hasElement0; }
    bool isElement0() const { return m_isElement0; }

private:
    const CString* m_paramName = &CString::empty();
    bool m_hasGroup0 = false;
    bool m_isGroup0 = false;
    bool m_hasElement0 = false;
    bool m_isElement0 = false;
};

} // namespace tml
