#pragma once
// All we know of a parameter except its current values: format, flags, names, a converter and a
// range for each component, and the defaults of each group together with the data items they use.
//
// Default rows: row 0 holds the defaults of group 0 and is the template of every group and element
// without a default of its own; row g holds the defaults of group g. A row is laid out element
// after element, each with its components (element count x element size values); for the
// data-typed formats every value is the index of an item of the info's own pool.
//
// Copying copies every field: new copies of the names and rows, the same converter objects (they
// belong to the shared tree, which outlives every info) and the pool by CAudioParamData::assign,
// so that the rows of the copy name the copied items under the same indices.
//
// Info stream (the payload of "update-param-info"): int32 validity, 1 or 0; when 1: five int32
// flags (is-global, is-storable, is-persistent, is-discrete, is-undo-disabled), the strings visual
// name, name and registry name, int32 element size and data type, int32 flags is-single-group and
// is-single-element, int32 revision; per component the converter name, the minimum and the maximum
// (doubles); int32 row count R, then for real data R times {int32 n, n doubles}, for data-typed
// formats a pool stream holding the items of all rows followed by R times {int32 n, n int32 item
// indices into that pool}.
//
// No lock: a definition's info is read-only once built; a run-time parameter's copy is guarded by
// that parameter's lock.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamValueArray.h"
#include "Core/CArray.h"
#include "Core/COutputStream.h"
#include "Core/COwnedArray.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

namespace tml {

class CAudioParamConverter;

class CAudioParamInfo {
public:
    TML_POOL_OBJECT

    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo& other) { *this = other; }
    CAudioParamInfo& operator=(const CAudioParamInfo& other);
    ~CAudioParamInfo() = default;

    // Writes the info stream; an info that is not valid writes the single int32 0. The default rows
    // of a data-typed format take their items along in a fresh pool, one item per value in row
    // order (indices 1, 2, 3 ...).
    CErrorList* save(COutputStream& out) const;
    // Loads the info from an info stream, looking its converter names up in the shared tree. A
    // stream that starts with 0 clears the valid flag and keeps every other field.
    // The stream comes from elsewhere: a validity other than 0 or 1 fails with "Unsupported data set
    // version %1.", a format that no definition makes, a count the remaining bytes cannot hold, a
    // range or default value that is not a number, or an item index its pool does not hold fails
    // too; after any failure the info is exactly as it was.
    CErrorList* load(CPosInputStream& in);

    // A parameter definition fills in format, flags, strings and converter names, then runs these
    // three parsers in the order given. On failure, whatever was appended stays.
    //
    // Appends the converter objects named by the converter names (looked up from the shared root;
    // each must be a converter): "Audio parameter converter '%1' not found." for an empty name, a
    // missing object or one of another class; "Not enough converters defined %1 (should be %2)."
    // when fewer than the element size resolved.
    CErrorList* parseConverterNames();
    // Sets the ranges from two blank-separated lists, each part converted by its component's
    // converter: "Not enough minimum values defined %1 (should be %2).", "Not enough maximum values
    // defined %1 (should be %2).", and "Zero default min-max values difference detected in element
    // %1." for a component whose maximum equals its minimum. Data-typed formats get 0 to 8388608
    // whatever the texts say.
    CErrorList* convertMinMaxValues(const CString& minimumText, const CString& maximumText);
    // Appends the default rows of a default-values text: ';' ends a group, ',' an element and, when
    // the element size is above 1, a blank a component; the end of the text ends the last group.
    // Real values go through the component's converter; string values become string items, raw
    // values empty raw items. "Default values parsing error." for an empty token, too many
    // components or a token the converter refuses; "Not enough default elements at pos %1." for an
    // element that ends before its last component.
    CErrorList* parseDefValues(const CString& text);

    // The info describes a parameter: set only in the copy a run-time parameter installs, and by
    // a complete read of the info stream.
    bool valid = false;
    CAudioParamFormat format;
    // A module parameter of this definition is always bound to the run-time parameter of its name.
    bool isGlobal = false;
    // The values belong to presets, banks and the host's state.
    bool isStorable = false;
    // The values are captured with presets and restored only when persistent values are included.
    bool isPersistent = false;
    // Kept and transmitted; given no further meaning here.
    bool isDiscrete = false;
    // Changes are not recorded for undo.
    bool isUndoDisabled = false;
    CString visualName;
    // Full name of the definition this info comes from.
    CString name;
    // The registry whose presets this parameter selects; empty for ordinary parameters.
    CString registryName;
    // One converter path per component, and the resolved converters (not owned) in the same order.
    COwnedArray<CString> converterNames;
    CArray<CAudioParamConverter*> converters;
    // The range of each component.
    CArray<double> maximumValues;
    CArray<double> minimumValues;
    COwnedArray<CAudioParamValueArray> defaultRows;
    // For a data-typed parameter, the items its default rows point to.
    CAudioParamData data;
};

} // namespace tml
