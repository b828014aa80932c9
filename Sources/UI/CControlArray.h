#pragma once
// A row of like controls (class tag "ui:control-array"): child views built from one run-time
// template ("object-tag") and named "object0", "object1", ... They share one multi-element UI
// parameter and two lists. Item i gets as attributes its index ("object-index",
// "object-index-incr"), title i of the title list ("object-title", "?" without one), the index in
// the value list of element i of the values parameter ("object-value", -1 without one) with that
// item's text ("object-value-title", "?" and the view state "error" when it has none) and the value
// list's full name ("object-value-list"). The view that shows the error state is the one the item's
// "object-state-path" names, else the item itself.
//
// The number of items follows the title list ("object-title-list"), else the child UI parameter
// "ui-param-count", else the fixed "object-count" (-1: left empty). A negative count counts as 0;
// a count above kMaxObjects is refused (logged, nothing changes). Items that go are hidden and
// released through the event bridge.
//
// Writing values: a popup result of an item's button ("source" names the button, which carries
// the item's "object-index"; "index" the chosen entry) writes the chosen item's number plus the
// parameter's rounded minimum into the item's element of "ui-param-values", as one edit gesture
// or, with "combine-changes", as one entry of the array's change combiner. With
// "is-unique-values-only" the other items holding that value are set to 0. In attribute mode
// ("is-attr-mode", the channel-group value selector) every item shows the array's own
// "object-value", which popup results and "set-object-value-by-string" set; the result's commands
// get "object-value" and "object-value-string". "is-disable-values-update" writes no parameter;
// "is-ignore-inactive-values" keeps the items as they are while the values parameter is inactive.
//
// "toggle-default-value" ("object-index") swaps one element between its value and its default,
// remembering the value per "element"; an index outside the items does nothing.
//
// The array is disabled while "is-disabled" is set or any attached UI parameter is inactive. It
// sends "control-array-ready" once its children are built. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CUIParamChangeCombiner.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CAudioInterfaceClient;
class CUIParam;

class CControlArray : public CView, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CControlArray)

public:
    // The most items an array makes; a larger count is refused.
    static constexpr int32_t kMaxObjects = 1024;
    // Values closer than this count as equal.
    static constexpr double kTolerance = 2.220446049250313e-16;

    CControlArray() = default;
    // The references withdraw their subscriptions; the items are children and go with the tree.
    ~CControlArray() override;

    static void describe(CClassBinder<CControlArray>& binder);

    // ---- Set-up ------------------------------------------------------------------------------

    // The view's init, the interface client (opening the combiner's first entry when it
    // resolves), the flags, the separator and the object tag ("Object tag not defined." when
    // empty).
    [[nodiscard]] CErrorList* init() override;
    // The view's initChilds, the title list, the first count, then "control-array-ready".
    [[nodiscard]] CErrorList* initChilds() override;
    // Removes the combiner's open entry while the UI parameters still exist.
    [[nodiscard]] CErrorList* deinit() override;

    // Grows (creating the new items) or shrinks (hiding and releasing the last ones) to n items;
    // then asks for a layout pass. A negative n counts as 0; an n above kMaxObjects is refused.
    [[nodiscard]] CErrorList* changeObjectCount(int32_t n);
    // Binds the value list reference when it does not resolve yet (not again from within).
    [[nodiscard]] CErrorList* bindValueList();
    // Writes every item's "object-value", error state and "object-value-title"; nothing before the
    // array is built (built from a description, or its initChilds done: an array made at run time
    // never reaches the built state of descriptions).
    [[nodiscard]] CErrorList* updateObjectValues();

    // ---- Attributes and events ---------------------------------------------------------------

    [[nodiscard]] CErrorList* attrIsDisabled(CAttrValue* value) override;
    [[nodiscard]] virtual CErrorList* attrElement(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrSelectedObject(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onObjectTitleListUpdate();
    [[nodiscard]] virtual CErrorList* onObjectValueListUpdate();
    [[nodiscard]] virtual CErrorList* onSetObjectValueByString(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onToggleDefaultValue(CAttrMap* arguments);
    // Replaces the view's handler: writes the chosen value (see the file comment).
    [[nodiscard]] CErrorList* onPopupResult(CAttrMap* arguments) override;

    // ---- UI parameters (unnamed mode) --------------------------------------------------------

    // Keeps "ui-param-count", "ui-param-selected-object" and "ui-param-values"; others are ignored.
    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    // ---- Fields ------------------------------------------------------------------------------

    int32_t element = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isAttrMode = false;
    bool isDisableValuesUpdate = false;
    bool isIgnoreInactiveValues = false;
    bool isUniqueValuesOnly = false;
    // The items in index order; a slot stays null when its item could not be made.
    CArray<CView*, 4> objects;
    CString objectTag;
    CTarget<CValueList*> titleList;
    CTarget<CDynListObject*> valueList;
    CUIParamChangeCombiner changeCombiner;
    // Element to item index to the value "toggle-default-value" remembered.
    CMap<int32_t, CMap<int32_t, double>> savedValues;
    int32_t selectedObject = -1;
    CUIParam* countParam = nullptr;
    CUIParam* selectedObjectParam = nullptr;
    CUIParam* valuesParam = nullptr;
    CString valueSeparatorChar;
    // Set when initChilds has sized the row.
    bool isBuilt = false;
    // While bindValueList binds the reference; its change notice is not followed meanwhile.
    bool bindingValueList = false;

private:
    // Disabled when requested or while an attached UI parameter is inactive.
    [[nodiscard]] CErrorList* updateDisabled(bool requested);
    // The index in the value list of element offset i of the values parameter (or the index
    // itself without a value list).
    int32_t valueIndexOf(int32_t offset);
    // The view that shows an item's error state.
    CViewBaseState* stateViewOf(CView* item);
    // Writes element offset of the values parameter in the current group (component 0).
    void writeElement(int32_t offset, double value);
};

} // namespace tml
