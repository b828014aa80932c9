#pragma once
// Everything known of one parameter apart from its current values: its format, the behaviour
// flags, its names, one converter with a value range per component, and its default values per
// group with the data items those defaults refer to.
//
// Default rows: row 0 holds the defaults of group 0 and is the template of every group and element
// without a default of its own; row g holds the defaults of group g. A row holds element count x
// element size values, element by element and component by component; for the data-typed formats
// every value is the index of an item of the info's own pool.
//
// Copying copies every field: new copies of the names and rows, the same converter objects (they
// belong to the shared tree, which outlives every info) and the pool by CAudioParamData::assign,
// so that the rows of the copy name the copied items under the same indices.
//
// No lock: a definition's info is read-only once built; a run-time parameter's copy is guarded by
// that parameter's lock.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamValueArray.h"
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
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
    // The full name of the definition object the info was built from.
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
    // The items that the default rows of a data-typed parameter refer to.
    CAudioParamData data;
};

} // namespace tml
