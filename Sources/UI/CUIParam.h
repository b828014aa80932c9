#pragma once
// The handle through which a control reads and sets one value (class tag "ui:ui-param"), always a
// child of the object that uses it, whose update-handler face (CUIParamUpdateHandler) it registers
// with and tells when the value becomes usable or unusable. It works in one of three modes:
//  - bridged: one element of an audio parameter through its CParamBridge ("bridge", a path
//    relative to the UI parameter), in the current group;
//  - shared attribute: the text of a CSharedAttribute ("shared-attribute"), written with
//    CSharedAttribute::storeValue and coming back through "shared-attribute-value", which the
//    description links to the shared value;
//  - simple attribute ("is-simple-attr"): the text of its own attribute "shared-attribute-value".
//
// Attributes read at init: "bridge", "group-selector", "element" (the element index; every offset passed to
// the value interface is added to it), "shared-attribute", "is-simple-attr", "is-update-on-any-group"; read
// when used: "simple-def-value", "simple-min-value", "simple-max-value". Event sent: "value-changed"
// after a simple attribute was written.
//
// Addressing: the element is the element field plus the offset; a negative group stands for the
// current group (0 until a group selector sets it; -1 reads the parameter's template values).
//
// Activity: active with a shared attribute, with the simple flag, or with a bridge that holds its
// parameter's info and a non-negative element field. Nearly every operation checks it first and
// tells the handler when it changed; inactive or unbound parameters read zeros, empty texts and
// counts of 0, and ignore writes. The value interface reports no errors: those of the handler and
// of the text stores are logged.
//
// Change reports to the handler (handleUIParam): (0, 0) when everything may have changed (end of
// initChilds, a new bridge, element, value text or current group), (f, n) when elements f to
// f + n - 1 of the parameter changed, (f, 0) when the group's elements from f on were replaced.
// "param-change" of the bridge counts for the current group only, unless "is-update-on-any-group"
// is set, the parameter is single-group or the change is one of every group (9999). While reports
// are held (holdUpdates), the changed elements are collected and releaseHeldUpdates sends them as
// runs of consecutive elements, or one (0, 0) when everything may have changed (a replacing change
// included).
//
// Edit gestures: beginEdit records an undo request (nested pairs only count), the first setter of
// the gesture opens it as the bridge's undo entry and every change goes out under it, the outermost
// endEdit submits it: one gesture is one undo step and one edit gesture per touched element at the
// host. A gesture without change leaves its request for the next setter; a setter outside any
// gesture that opens it submits the entry right after its own change, so that no entry (and no host
// gesture) stays open.
//
// Text modes read their text as a number by the decimal rule: an optional leading '-', digits, one
// '.' or ',' and fraction digits, nothing else (any other text reads 0); they write component 0
// with four decimals.
//
// User-interface thread only; no lock. The bridge, the shared attribute and the handler are other
// objects of the same tree and are not owned.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/CUIParamValue.h"

#include <cstdint>

namespace tml {

class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

class CUIParam : public CObject {
    TML_OBJECT_CLASS(CUIParam)

public:
    static void describe(CClassBinder<CUIParam>& binder);

    CUIParam() = default;

    // Binds the handler (the parent; "Parent object does not support ui-param." without one), the
    // shared attribute ("Invalid parameter shared attribute '%1'.") or the bridge and the element,
    // registers with the handler and reports the first activity of a bridged or shared-attribute
    // parameter.
    [[nodiscard]] CErrorList* init() override;
    // Listens to the bridge's "param-change", reports (0, 0) and sends "ui-param-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // "bridge" (once built): binds the bridge again, reports the activity and (0, 0).
    [[nodiscard]] virtual CErrorList* attrBridge(CAttrValue* value);
    // "element": a new element index is reported as (0, 0).
    [[nodiscard]] virtual CErrorList* attrElement(CAttrValue* value);
    // "shared-attribute-value": the value text of the text modes, reported as (0, 0).
    [[nodiscard]] virtual CErrorList* attrSharedAttributeValue(CAttrValue* value);

    // "group-change" of the group selector: the argument "index" (a whole number, else -1) becomes
    // the current group; a new one is reported to the handler as a change of every element.
    [[nodiscard]] virtual CErrorList* onGroupChange(CAttrMap* arguments);
    // "param-change" of the bridge ("group", "is-replacing", "element-offset", "element-count").
    [[nodiscard]] virtual CErrorList* onParamChange(CAttrMap* arguments);

    // ---- Held reports and edit gestures -----------------------------------------------------

    void holdUpdates();
    // Sends what was collected since holdUpdates; the first failing report ends it with its error.
    [[nodiscard]] CErrorList* releaseHeldUpdates();
    bool isHolding() const { return m_holding; }

    // Starts (nesting 0: records the undo request with its merge flag, merge id and the groups its
    // title names, null for the current group) or nests an edit gesture.
    void beginEdit(bool merge, int32_t mergeElement, const CArray<int32_t, 8>* groups);
    // Ends one level; the outermost submits the gesture's entry when a change opened it.
    void endEdit();
    int32_t editNesting() const { return m_editNesting; }
    bool isUndoRequestPending() const { return m_undoRequestPending; }
    // Copies the current group's elements to another group as one undo step named after it; the
    // target ends with exactly as many elements. Nothing for the current group or a group the
    // audio side does not have (CParamBridge::hasGroup).
    void copyToGroup(int32_t targetGroup);

    // ---- Value interface ----------------------------------------------------------------------

    // The activity check: recomputes the activity and tells the handler when it changed.
    bool isActive();
    CUIParamValue& getValue(CUIParamValue& out, int32_t offset, int32_t group);
    CUIParamValue& getNormValue(CUIParamValue& out, int32_t offset, int32_t group);
    void setValue(int32_t offset, const CUIParamValue& value, int32_t group);
    void setNormValue(int32_t offset, const CUIParamValue& value, int32_t group);
    void setNormValues(int32_t offset, int32_t count, const CUIParamValue* values, bool replacing,
                       int32_t group);
    void setValueText(int32_t offset, const CString& text, int32_t component);
    void formatValue(int32_t offset, CString& text, int32_t displayType, int32_t group, int32_t component);
    double getMinValue(int32_t component);
    double getMaxValue(int32_t component);
    double getDefaultValue(int32_t offset, int32_t component) const;
    double getDefaultNormValue(int32_t offset, int32_t component) const;
    void formatDefaultValue(CString& text, int32_t offset, int32_t component, int32_t displayType) const;
    // The number the display text of a normalised value shows ("1.5k" gives 1500); 0 without bridge.
    double getDisplayValue(double normalized, int32_t component) const;
    // Bridged and active: the bridge's reset of that element (-1 after the offset: the whole group).
    // Otherwise the default text is stored at once (the shared attribute's "def-value", else
    // "simple-def-value"), which does nothing for a bridged parameter.
    void resetValue(int32_t offset, bool createUndo, bool resetFlag, int32_t group, int32_t undoDataId);
    int32_t getElementCount(int32_t group);
    int32_t getElementSize();
    // The raw item the element's component names in the current group, or null.
    const CMemoryBlock* getDataItem(int32_t offset, int32_t component);
    // The write path of the text modes: the shared attribute's storeValue, or the own attribute
    // (its handler run at once with immediate), the value text and "value-changed". Nothing for a
    // bridged parameter.
    [[nodiscard]] CErrorList* storeSimpleValue(const CString& text, bool immediate);

    // The value text read as a number by the decimal rule (0 for any other text).
    static double textToNumber(const CString& text);

    CParamBridge* bridge() const { return m_bridge; }
    CSharedAttribute* sharedAttribute() const { return m_sharedAttribute; }
    CUIParamUpdateHandler* handler() const { return m_handler; }
    CParamGroupSelector* groupSelector() const { return m_groupSelector; }
    int32_t element() const { return m_element; }
    bool activeFlag() const { return m_active; }
    bool isSimpleAttr() const { return m_simpleAttr; }
    bool isUpdateOnAnyGroup() const { return m_updateOnAnyGroup; }
    const CString& valueText() const { return m_valueText; }

    // The group whose values are shown: the index of the group selector ("group-selector"), 0
    // without one.
    int32_t currentGroup = 0;

private:
    // The group an operation addresses: the given one, or the current group for a negative one.
    int32_t groupOf(int32_t group) const { return group < 0 ? currentGroup : group; }
    // Stores a value written in a text mode; errors are logged.
    void storeNumber(double value);
    // The report that everything may have changed: (0, 0), or -1 in the held set while holding.
    [[nodiscard]] CErrorList* reportAll();
    // The first step of every setter: opens a pending undo request as the bridge's entry. True when
    // it opened one outside any gesture, which the setter then submits after its change.
    bool openPendingRequest();
    void submitOutsideGesture(bool opened);
    // Tells the handler the activity, whether or not it changed.
    [[nodiscard]] CErrorList* reportActivity();

    CParamBridge* m_bridge = nullptr;
    CParamGroupSelector* m_groupSelector = nullptr;
    int32_t m_element = 0;
    bool m_active = false;
    bool m_simpleAttr = false;
    bool m_updateOnAnyGroup = false;
    CUIParamUpdateHandler* m_handler = nullptr;
    CSharedAttribute* m_sharedAttribute = nullptr;
    CString m_valueText;

    // Element indices whose reports are held, ascending; -1 stands for every element.
    CMap<int32_t, bool> m_held;
    bool m_holding = false;
    bool m_changedInGesture = false;
    bool m_undoRequestPending = false;
    bool m_requestMerge = false;
    int32_t m_requestMergeElement = -1;
    CArray<int32_t, 8> m_requestGroups;
    int32_t m_editNesting = 0;
};

} // namespace tml
