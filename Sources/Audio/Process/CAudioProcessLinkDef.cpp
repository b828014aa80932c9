/*
 * Turns the text attributes of a link definition into process names, port numbers and state ids.
 * init runs the base object's init, then takes each end apart with splitEnd and stops at the first
 * error. The parsed fields are plain data: nothing here looks the named processes up, so a name
 * that matches no process passes.
 */
#include "Audio/Process/CAudioProcessLinkDef.h"

#include "Core/COwnedArray.h"

namespace tml {

namespace {

// The integer syntax of the framework ('-', "0x", '#', '$'); false for a text that is no integer.
bool parseInteger(const CString& text, int32_t& value) {
    bool ok = false;
    value = text.toInt(0, &ok);
    return ok;
}

// Splits an end text at its first '/': the process name before it and the port after it (-1 when
// the port text is no integer); the port is 0 without a '/'.
void splitEnd(const CString& text, CString& name, int32_t& port) {
    // Only the first '/' splits: 'modTriode2/1' gives the name modTriode2 and port 1, while '/1'
    // gives port 1 and an empty name, which init rejects on its own.
    const int slash = text.find('/');
    if (slash < 0) {
        name = text;
        port = 0;
        return;
    }
    if (!parseInteger(text.mid(slash + 1, -1), port)) port = -1;
    name = text.mid(0, slash);
}

} // namespace

CAudioProcessLinkDef::~CAudioProcessLinkDef() {
    bypassStateIds.clear();
}

CErrorList* CAudioProcessLinkDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    const CString& src = getAttrString(CString("src"));
    if (src.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    const CString& dst = getAttrString(CString("dst"));
    if (dst.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");

    splitEnd(src, srcName, srcPort);
    // Catches both the -1 for unreadable port text and a negative number written out, such as
    // 'a/-2'.
    if (srcPort < 0)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute "
                         "value '%1' specified.",
                         src);
    if (srcName.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' "
                         "attribute value '%1' specified.",
                         src);
    splitEnd(dst, dstName, dstPort);
    if (dstPort < 0)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute "
                         "value '%1' specified.",
                         dst);
    if (dstName.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' "
                         "attribute value '%1' specified.",
                         dst);

    const CString& state = getAttrString(CString("state-id"));
    int32_t id = 0;
    // Text that is no integer leaves the default -1 in place, so the check below fires only for a
    // number such as -2.
    if (parseInteger(state, id)) stateId = id;
    if (stateId < -1)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' "
                         "specified.",
                         state);

    COwnedArray<CString> items;
    getAttrString(CString("bypass-state-id")).split(items, ' ', true);
    // A negative id is dropped as silently as an unreadable one: '3 -1 x 5' keeps 3 and 5.
    for (const CString* item : items)
        if (parseInteger(*item, id) && id >= 0) bypassStateIds.add(id);
    return nullptr;
}

} // namespace tml
