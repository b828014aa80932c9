/*
 * Collects the remap pairs of a definition while its children are initialised, its own attributes
 * first and its "content" children after them, so the pairs stay in reading order. Either source
 * may be missing, but not both.
 */
#include "Audio/CAudioParamRemapDef.h"

namespace tml {

CErrorList* CAudioParamRemapDef::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    auto addPair = [this](const CString& from, const CString& to) {
        Pair* pair = m_pairs.addNew();
        pair->from = from;
        pair->to = to;
    };
    const CString& orig = getAttrString(CString("orig"));
    const CString& renamed = getAttrString(CString("new"));
    // With only one of the two names given, no pair is added and no error is raised here.
    if (!orig.isEmpty() && !renamed.isEmpty()) addPair(orig, renamed);

    for (int i = 0; i < childCount(); ++i) {
        const CObject* content = child(i);
        if (content->tag() != "content") continue;
        const CString& value = content->getAttrString(CString("value"));
        if (value.isEmpty()) continue;
        COwnedArray<CString> parts;
        value.split(parts, ' ', true);
        for (int k = 0; k < parts.count(); ++k) {
            COwnedArray<CString> names;
            parts[k]->split(names, '=', true);
            // "a=b c=d" yields two pairs; "a=b=c" splits into three names and fails the whole
            // definition.
            if (names.count() != 2)
                return TML_ERROR(
                    fullName(),
                    "@tmlstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' "
                    "defined.",
                    value);
            addPair(*names[0], *names[1]);
        }
    }
    if (m_pairs.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

} // namespace tml
