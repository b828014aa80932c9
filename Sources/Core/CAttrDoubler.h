#pragma once
// An attribute doubler (class tag "core:attr-doubler"): copies its own attribute "value" into the
// attribute named by "attr" of each object that "target" lists, whenever "value" is set. "value" is
// usually linked to an attribute of another object ({*path attribute}), so that every change of
// that attribute is fed on to several places.
//
// "target" is a list of object paths separated by blanks, resolved from the doubler. init checks
// that every one of them finds an object; the copy resolves each path again, so a target that has
// been destroyed in the meantime is passed over instead of being written through a stale pointer.
// The copy goes through text: the value's text form is set on each target as a description
// attribute is (expanded and typed again).
#include "Core/CArray.h"
#include "Core/CObject.h"

namespace tml {

class CAttrDoubler : public CObject {
    TML_OBJECT_CLASS(CAttrDoubler)

public:
    // One target: its path, as written in "target".
    struct Target {
        TML_POOL_OBJECT
        CString path;
    };

    CAttrDoubler() = default;
    ~CAttrDoubler() override;

    // Reads and checks the targets and reads "attr". Fails with "No target objects specified."
    // for a list without names, and with "Target object '%1' not found." for the first name that
    // finds nothing (the names after it are not looked at).
    [[nodiscard]] CErrorList* init() override;

    // The handler of "value": sets the attribute on every target that exists, in list order; the
    // first error stops the copy and is returned.
    [[nodiscard]] virtual CErrorList* attrValue(CAttrValue* value);

    // Binds "value" (the class of the "core:attr-doubler" row).
    static void describe(CClassBinder<CAttrDoubler>& binder);

    int targetCount() const { return m_targets.count(); }
    const CString& targetPath(int index) const { return m_targets[index]->path; }
    const CString& attributeName() const { return m_attributeName; }

private:
    void clearTargets();

    CArray<Target*, 3> m_targets; // three targets inline
    CString m_attributeName;
};

} // namespace tml
