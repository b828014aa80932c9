/*
 * Files item children under their numbers and hands out the generator for a number. Items take
 * their generator and number from attributes in init; initChilds builds a table indexed by number,
 * which getItemGen reads. A module reaches its array through findNamedBy. The table borrows its
 * pointers from the child list and is rebuilt whenever initChilds runs.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Core/CErrorList.h"
#include "Core/Log.h"

namespace tml {

CErrorList* CAudioFilterGenArrayItem::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    if (!dynamic_cast<CAudioFilterGenArray*>(parent()))
        return TML_ERROR(fullName(), "@tmlstr_CAudioFilterGenArrayItem_init_InvalidParent "
                                     "CAudioFilterGenArray class parent expected.");
    TML_CHECK_OWNER(findObjectByAttr(m_generator, CString("fltgen"), true), fullName());
    m_index = getAttrInt(CString("index"));
    return nullptr;
}

CErrorList* CAudioFilterGenArray::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    m_items.clear();
    for (int i = 0; i < childCount(); ++i) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(child(i));
        if (!item || item->index() < 0 || item->index() > kMaxNumber) continue;
        // Items may come in any order: numbers 5 and then 2 give six entries, with 0, 1, 3 and 4
        // left null.
        if (item->index() >= m_items.count()) m_items.setCount(item->index() + 1);
        m_items[item->index()] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getItemGen(int32_t number) const {
    if (number < 0 || number >= m_items.count() || !m_items[number]) return nullptr;
    return m_items[number]->generator();
}

CAudioFilterGenArray* CAudioFilterGenArray::findNamedBy(const CObject& owner, const CString* processName) {
    const CString attribute("gen-array");
    CAudioFilterGenArray* array = nullptr;
    // The lookup is optional: an error it returns is logged and deleted here, so the caller sees
    // only a null array.
    CErrorList::logAndDelete(owner.findObjectByAttr(array, attribute, false));
    if (!array) {
        CString line("The 'gen-array' '");
        line.append(owner.getAttrString(attribute));
        line.append("' not found in '");
        if (processName) line.append(*processName);
        line.append("'.");
        writeLog(line);
    }
    return array;
}

} // namespace tml
