/*
 * Fans one attribute value out to a list of other objects. init turns the target list into stored
 * paths; after that each set of the bound attribute runs attrValue, which looks the paths up
 * afresh and sets the text on whatever it finds.
 */
#include "Core/CAttrDoubler.h"

#include "Core/ObjectClass.h"

namespace tml {

CAttrDoubler::~CAttrDoubler() {
    clearTargets();
}

void CAttrDoubler::clearTargets() {
    while (m_targets.count() > 0) {
        const int last = m_targets.count() - 1;
        Target* target = m_targets[last];
        m_targets.removeAt(last);
        delete target;
    }
}

void CAttrDoubler::describe(CClassBinder<CAttrDoubler>& binder) {
    TML_BIND_ATTR(binder, "value", attrValue);
}

CErrorList* CAttrDoubler::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());

    // Every maximal run of characters other than the blank is one name.
    const CString& list = getAttrString(CString("target"));
    const int n = list.length();
    for (int i = 0; i < n;) {
        while (i < n && list.unitAt(i) == ' ') ++i;
        // Trailing blanks end here; without the break an empty name would be looked up.
        if (i == n) break;
        const int start = i;
        while (i < n && list.unitAt(i) != ' ') ++i;
        // For "a  bc" the runs start at 0 and 3 and give "a" and "bc".
        CString name = list.mid(start, i - start);
        if (!findObject(name)) {
            // Names before the missing one are already stored; dropping them leaves attrValue
            // nothing to copy to after a failed init.
            clearTargets();
            return TML_ERROR(fullName(),
                             "@tmlstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", name);
        }
        Target* target = new Target;
        target->path = name;
        m_targets.add(target);
    }
    if (m_targets.count() == 0)
        return TML_ERROR(fullName(), "@tmlstr_CAttrDoubler_init_NoTargets No target objects specified.");

    // Read once: attrValue uses this stored name, so changing "attr" later does not redirect the
    // copy.
    m_attributeName = getAttrString(CString("attr"));
    return nullptr;
}

CErrorList* CAttrDoubler::attrValue(CAttrValue* value) {
    (void)value;
    // Also the case before init has filled the list: setting the value then does nothing.
    if (m_targets.count() == 0) return nullptr;
    // A copy: setting a target's attribute may reach this object again through links.
    const CString text(getAttrString(CString("value")));
    const CString name(m_attributeName);
    for (int i = 0; i < m_targets.count(); ++i) {
        CObject* target = findObject(m_targets[i]->path);
        if (!target) continue; // destroyed since init
        TML_CHECK_OWNER(target->setAttribute(name, text, true), fullName());
    }
    return nullptr;
}

} // namespace tml
