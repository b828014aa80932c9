/*
 * Translates the attributes of a description object into a parameter info in one pass. The format
 * comes first, then the flags and names, and last the converters, ranges and defaults, which the
 * info parses itself. The first error ends init and leaves the info partly filled.
 */
#include "Audio/CAudioParamDef.h"

namespace tml {

CErrorList* CAudioParamDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    CAudioParamInfo& info = m_info;
    CAudioParamFormat& format = info.format;

    const CString elementSizeName("element-size");
    format.elementSize = getAttrInt(elementSizeName);
    // The message quotes the attribute's text rather than the number, so the writer of the
    // description sees what was typed.
    if (format.elementSize < 1)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                         getAttrString(elementSizeName));

    const CString& dataType = getAttrString(CString("data-type"));
    if (dataType == "string" || dataType == "str" || dataType == "1")
        format.dataType = CAudioParamFormat::kString;
    else if (dataType == "raw")
        format.dataType = CAudioParamFormat::kRaw;
    else
        format.dataType = CAudioParamFormat::kReal;
    // A data-typed element is a single item index, so "raw" with size 1 passes and with size 2
    // fails.
    if (format.isDataTyped() && format.elementSize > 1)
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
            "specified.",
            CString::fromInt(format.elementSize));

    format.isSingleGroup = getAttrBool(CString("is-single-group"));
    format.isSingleElement = getAttrBool(CString("is-single-element"));
    info.isPersistent = getAttrBool(CString("is-persistent"));
    info.isStorable = info.isPersistent ? false : getAttrBool(CString("is-storable"));
    info.isGlobal = info.isPersistent || info.isStorable ? true : getAttrBool(CString("is-global"));
    info.isDiscrete = getAttrBool(CString("is-discrete"));
    info.isUndoDisabled = getAttrBool(CString("is-undo-disabled"));

    info.visualName = getAttrString(CString("visual-name"));
    info.name = fullName();
    info.registryName = getAttrString(CString("param-registry"));

    const CString converterName("converter");
    info.converterNames.add(getAttrString(converterName));
    // The first component's attribute has no number: size 3 reads "converter", "converter2" and
    // "converter3". Absent ones are added too, so that list positions match components.
    for (int32_t k = 2; k <= format.elementSize; ++k) {
        CString numbered = converterName;
        numbered.append(CString::fromInt(k));
        info.converterNames.add(getAttrString(numbered));
    }

    // The parsers get no format or converter arguments and work from the info, so the element
    // size, data type and converter names must be in place by now.
    TML_CHECK_OWNER(info.parseConverterNames(), fullName());
    TML_CHECK_OWNER(
        info.convertMinMaxValues(getAttrString(CString("min-values")), getAttrString(CString("max-values"))),
        fullName());
    TML_CHECK_OWNER(info.parseDefValues(getAttrString(CString("def-values"))), fullName());
    return nullptr;
}

} // namespace tml
