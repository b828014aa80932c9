#pragma once
// An allocation definition (class tag "audio:param-alloc"), a child of a process definition: the
// module parameter numbered "index" (0 when missing) is the parameter "param-name" of the process.
// The process definition links each allocation to its scope definition and its parameter
// definition of the same parameter name, once all its children exist.
#include "Core/CObject.h"

#include <cstdint>

namespace tml {

class CAudioParamDef;
class CAudioParamScopeDef;

class CAudioParamAllocDef : public CObject {
public:
    CAudioParamAllocDef() = default;

    // The object's init, then the attributes; "Invalid parameter name specified." for an empty or
    // missing "param-name".
    CErrorList* init() override;

    // The text of "param-name" as the attribute map holds it.
    const CString& paramName() const { return *m_paramName; }
    int32_t index() const { return m_index; }

    // Set by the owning process definition.
    CAudioParamDef* paramDef = nullptr;
    CAudioParamScopeDef* scope = nullptr;

private:
    const CString* m_paramName = &CString::empty();
    int32_t m_index = 0;
};

} // namespace tml
