/*
 * Maintains a row of views made from one object tag, item i showing element i of a values
 * parameter or, in attribute mode, the shared "object-value" attribute. The title list, the count
 * parameter or "object-count" sets the length through changeObjectCount, and updateObjectValues
 * refreshes what the items show. Parameter reports arrive in updateParamState and list changes in
 * two events, which call these methods. User choices go the other way: onPopupResult and
 * onToggleDefaultValue write elements through writeElement. The value list has to be bound before
 * titles or value positions are looked up.
 */
#include "UI/CControlArray.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "Core/COwnedArray.h"
#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CDynListValueList.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"

#include <cmath>
#include <limits>

namespace tml {

namespace controlarray {

// Doubles as the mark of a value without a title: updateObjectValues compares the finished title
// with it to choose between setting and clearing the error state.
constexpr const char kUnknownTitle[] = "?";
constexpr const char kErrorState[] = "error";

// Rounded half away from zero into the int32 range; NaN gives 0.
int32_t roundToInt32(double value) {
    // Casting NaN or an out-of-range double to int32_t is undefined, so both are dealt with before
    // the cast. 2.5 gives 3, -2.5 gives -3 and 1e12 gives 2147483647.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

// Takes 64 bits so that the caller can subtract two int32 values without overflow: 2147483647 -
// (-1) arrives as 2147483648 and is held at 2147483647.
int32_t clampToInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The last position at which the whole separator matches text; -1 for none.
int32_t lastOccurrence(const CString& text, const CString& separator) {
    const int32_t length = separator.length();
    // An empty separator would match at once at the end of the text; -1 tells the caller to cut
    // nothing.
    if (length == 0) return -1;
    // Starting at the difference of the lengths keeps at + i inside the text, and a separator
    // longer than the text skips the loop. For "a-b-c" and "-" the search starts at 4 and ends at
    // 3.
    for (int32_t at = text.length() - length; at >= 0; --at) {
        int32_t i = 0;
        while (i < length && text.unitAt(at + i) == separator.unitAt(i)) ++i;
        if (i == length) return at;
    }
    return -1;
}

// The title an item shows for value index v of the value titles: the item's text without the
// unavailable marker, cut before the last separator; "?" outside the list.
CString valueTitle(const COwnedArray<CString>& titles, int32_t v, const CString& separator) {
    if (v < 0 || v >= titles.count()) return CString(kUnknownTitle);
    CString title = markUnavailable(*titles[v], true);
    const int32_t at = lastOccurrence(title, separator);
    // Only the last part goes: with the separator "|", "A|B|C" becomes "A|B". A separator at
    // position 0 leaves an empty title, which is not the same as "?".
    if (at >= 0) title = title.mid(0, at);
    return title;
}

// The name depends on the position alone, beginning with "object0", so an item made again at a
// position gets the same name as the one before it.
CString objectName(int32_t index) {
    CString name("object");
    name.append(CString::fromInt(index));
    return name;
}

} // namespace controlarray

CControlArray::~CControlArray() = default;

void CControlArray::describe(CClassBinder<CControlArray>& binder) {
    TML_BIND_ATTR(binder, "element", attrElement);
    TML_BIND_ATTR(binder, "selected-object", attrSelectedObject);
    TML_BIND_EVENT(binder, "object-title-list-update", onObjectTitleListUpdate);
    TML_BIND_EVENT(binder, "object-value-list-update", onObjectValueListUpdate);
    TML_BIND_EVENT_ARGS(binder, "set-object-value-by-string", onSetObjectValueByString);
    TML_BIND_EVENT_ARGS(binder, "toggle-default-value", onToggleDefaultValue);
}

// ---- Set-up ------------------------------------------------------------------------------------

CErrorList* CControlArray::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) changeCombiner.init(client);
    isAttrMode = getAttrBool(CString("is-attr-mode"));
    isDisableValuesUpdate = getAttrBool(CString("is-disable-values-update"));
    isIgnoreInactiveValues = getAttrBool(CString("is-ignore-inactive-values"));
    isUniqueValuesOnly = getAttrBool(CString("is-unique-values-only"));
    valueSeparatorChar = getAttrString(CString("value-separator-char"));
    objectTag = getAttrString(CString("object-tag"));
    // Every item is made from this tag, so set-up fails here instead of at the first growth of the
    // row.
    if (objectTag.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CControlArray_init_NoTag Object tag not defined.");
    return nullptr;
}

CErrorList* CControlArray::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    titleList.init(this, CString(), CString(), nullptr, CString("object-title-list"));
    titleList.listen(CString("values-changed"), CString("object-title-list-update"));
    // A title list that resolves decides the length. Without one, a count parameter is left to
    // size the row through updateParamState, and "object-count" applies only when there is
    // neither.
    if (CValueList* titles = titleList.resolve()) {
        TML_CHECK_OWNER(changeObjectCount(titles->count()), fullName());
    } else if (!countParam) {
        // -1 leaves the array empty until something else sizes it.
        const int32_t n = getAttrInt(CString("object-count"));
        if (n != -1) TML_CHECK_OWNER(changeObjectCount(n), fullName());
    }
    // Set before the event is sent, so that an update made in answer to it is not turned away by
    // updateObjectValues.
    isBuilt = true;
    TML_CHECK_OWNER(notifyEvent(CString("control-array-ready"), false), fullName());
    return nullptr;
}

CErrorList* CControlArray::deinit() {
    changeCombiner.deinit();
    return CView::deinit();
}

// May be called repeatedly: it does nothing once the list resolves or while a binding is under
// way. A list that still does not resolve afterwards is no error, so callers test
// valueList.resolve() again.
CErrorList* CControlArray::bindValueList() {
    if (bindingValueList || valueList.resolve()) return nullptr;
    // Binding runs the reference's change event ("object-value-list-update") at once, which would
    // bind again while no list resolves; every caller updates the items itself afterwards.
    bindingValueList = true;
    CErrorList* error = CDynListValueList::bindList(this, valueList, CString("object-value-list"),
                                                    CString("object-value-list-update"), false);
    // Cleared before the error is looked at; otherwise one failed binding would block later
    // attempts and silence the list's change event.
    bindingValueList = false;
    if (error) return TML_PASS(error, fullName());
    return nullptr;
}

// Grows or shrinks the row at its end and leaves the items that stay untouched: going from 2 to 5
// makes items 2, 3 and 4 only. An equal count returns at once, so callers that need fresh titles
// or values set them themselves. A count above kMaxObjects is logged and the row stays as it was,
// without an error.
CErrorList* CControlArray::changeObjectCount(int32_t n) {
    // A negative count (a count parameter below 0, an "object-count" below -1) empties the row.
    if (n < 0) n = 0;
    if (n > kMaxObjects) {
        logLine("%s: object count %d refused (at most %d)", fullName().narrowed().chars8(), int(n),
                int(kMaxObjects));
        return nullptr;
    }
    const int32_t c = objects.count();
    if (n == c) return nullptr;

    if (n > c) {
        // The array gets its new length before the items exist. An error return from the loop
        // below therefore leaves empty slots, and code that reads objects[i] has to test for null.
        objects.setCount(n);
        CValueList* titles = titleList.resolve();
        // Bound before the loop, because both the value titles and the positions found by
        // valueIndexOf come from this list.
        TML_CHECK_OWNER(bindValueList(), fullName());
        CDynListObject* list = valueList.resolve();
        COwnedArray<CString> valueTitles;
        if (list) list->getItems(0, valueTitles);
        for (int32_t i = c; i < n; ++i) {
            // Handed to createChild together with the tag and name, so the index, titles and value
            // need no separate calls afterwards. "object-index" counts from 0, "object-index-incr"
            // from 1.
            CAttrMap attributes;
            attributes.setInt("object-index", i);
            attributes.setInt("object-index-incr", i + 1);
            attributes.setString("object-title", titles && i < titles->count()
                                                     ? titles->value(i)
                                                     : CString(controlarray::kUnknownTitle));
            // Stays -1 when neither attribute mode nor a values parameter supplies a value. That
            // lies outside the list, so the item gets the title "?" and the error state.
            int32_t v = -1;
            if (isAttrMode)
                v = getAttrInt(CString("object-value"));
            else if (valuesParam)
                v = valueIndexOf(i);
            const bool invalid = v < 0 || v >= valueTitles.count();
            attributes.setInt("object-value", v);
            attributes.setString("object-value-title",
                                 controlarray::valueTitle(valueTitles, v, valueSeparatorChar));
            if (list) attributes.setString("object-value-list", list->fullName());

            CObject* made = nullptr;
            TML_CHECK_OWNER(
                createChild(made, objectTag, controlarray::objectName(i), true, nullptr, &attributes),
                fullName());
            // The cast gives null both for an object that is not a view and for a null pointer, so
            // one test covers both.
            auto* item = dynamic_cast<CView*>(made);
            if (!item)
                return TML_ERROR(fullName(),
                                 "@tmlstr_CControlArray_changeObjectCount_NotView Object is not a view.");
            objects[i] = item;
            if (invalid)
                TML_CHECK_OWNER(stateViewOf(item)->setStates(CString(controlarray::kErrorState), true),
                                fullName());
        }
    } else {
        // Hides each item past the new end before letting go of it.
        for (int32_t i = n; i < c; ++i) {
            CView* item = objects[i];
            // A slot whose item was never made (an error while growing) holds nothing to release.
            if (!item) continue;
            TML_CHECK_OWNER(item->setAttrInt(CString("is-hidden"), 1, true), fullName());
            item->releaseBridged();
        }
        // Shortened only after the loop, which still reads these slots; an error inside the loop
        // leaves the old length in place.
        objects.setCount(n);
    }

    // Reached only when the length has really changed: equal and refused counts have returned
    // above. The area is marked and, if it has a store, queued there to be applied.
    if (viewArea) {
        viewArea->markChanged();
        if (CLayoutExprStore* store = viewArea->store()) store->addToApplyList(viewArea);
    }
    return nullptr;
}

// ---- Values ------------------------------------------------------------------------------------

int32_t CControlArray::valueIndexOf(int32_t offset) {
    CUIParamValue value;
    valuesParam->getValue(value, offset, -1);
    const int32_t d =
        controlarray::clampToInt32(int64_t(controlarray::roundToInt32(value[0])) -
                                   int64_t(controlarray::roundToInt32(valuesParam->getMinValue(0))));
    if (CDynListObject* list = valueList.resolve()) return list->findItemByNumber(0, d);
    return d;
}

// The error state may belong to a part of the item, named by "object-state-path". An empty path,
// one that finds nothing and one that leads to something other than a view all fall back to the
// item itself.
CViewBaseState* CControlArray::stateViewOf(CView* item) {
    const CString& path = item->getAttrString(CString("object-state-path"));
    if (auto* view = dynamic_cast<CView*>(path.isEmpty() ? nullptr : item->findObject(path))) return view;
    return item;
}

CErrorList* CControlArray::updateObjectValues() {
    // The reports of the UI parameters while the array is being built find no items yet.
    if (!isBuilt && initState() < kBuilt) return nullptr;
    TML_CHECK_OWNER(bindValueList(), fullName());
    // Leaves the items as they last were when the values parameter is absent or inactive. The test
    // comes before the choice of mode, so it holds in attribute mode too.
    if (isIgnoreInactiveValues && (!valuesParam || !valuesParam->isActive())) return nullptr;

    COwnedArray<CString> valueTitles;
    if (CDynListObject* list = valueList.resolve()) list->getItems(0, valueTitles);
    // Read once, since in attribute mode all items show the same value.
    const int32_t attrValue = getAttrInt(CString("object-value"));
    for (int32_t i = 0; i < objects.count(); ++i) {
        CView* item = objects[i];
        if (!item) continue;
        int32_t v = -1;
        if (isAttrMode)
            v = attrValue;
        else if (valuesParam)
            v = valueIndexOf(i);
        TML_CHECK_OWNER(item->setAttrInt(CString("object-value"), v, true), fullName());
        const CString title = controlarray::valueTitle(valueTitles, v, valueSeparatorChar);
        CViewBaseState* stateView = stateViewOf(item);
        // Both branches are needed: an item whose value has become valid again must lose the error
        // state it was given earlier.
        if (title == controlarray::kUnknownTitle)
            TML_CHECK_OWNER(stateView->setStates(CString(controlarray::kErrorState), false), fullName());
        else
            TML_CHECK_OWNER(stateView->unsetStates(CString(controlarray::kErrorState), false), fullName());
        TML_CHECK_OWNER(item->setAttribute(CString("object-value-title"), title, true), fullName());
    }
    return nullptr;
}

// Writes one element as slot 0 of a record. The caller makes sure that valuesParam is not null and
// that the offset belongs to an item of the row.
void CControlArray::writeElement(int32_t offset, double value) {
    CUIParamValue record;
    record[0] = value;
    valuesParam->setValue(offset, record, -1);
}

// ---- Attributes and events ---------------------------------------------------------------------

CErrorList* CControlArray::updateDisabled(bool requested) {
    bool disabled = requested;
    for (CUIParam* param : {countParam, selectedObjectParam, valuesParam}) {
        if (disabled) break;
        if (param && !param->isActive()) disabled = true;
    }
    TML_CHECK_OWNER(setDisabled(disabled), fullName());
    return nullptr;
}

CErrorList* CControlArray::attrIsDisabled(CAttrValue* value) {
    TML_CHECK_OWNER(updateDisabled(value && value->getBool()), fullName());
    return nullptr;
}

CErrorList* CControlArray::attrElement(CAttrValue* value) {
    // Chooses the set of remembered values that onToggleDefaultValue works with, so each element
    // number has its own.
    element = value ? value->getInt() : 0;
    return nullptr;
}

CErrorList* CControlArray::attrSelectedObject(CAttrValue* value) {
    // Once a parameter drives the selection the attribute is ignored, and updateParamState alone
    // sets the field.
    if (selectedObjectParam) return nullptr;
    selectedObject = value ? value->getInt() : 0;
    return nullptr;
}

CErrorList* CControlArray::onObjectTitleListUpdate() {
    CValueList* titles = titleList.resolve();
    if (!titles) return nullptr;
    const int32_t n = titles->count();
    // Resizing comes first so that the loop reaches the new items too; items that were already
    // there get their changed titles only from this loop.
    TML_CHECK_OWNER(changeObjectCount(n), fullName());
    for (int32_t i = 0; i < objects.count(); ++i) {
        if (!objects[i]) continue;
        TML_CHECK_OWNER(
            objects[i]->setAttribute(CString("object-title"),
                                     i < n ? titles->value(i) : CString(controlarray::kUnknownTitle), true),
            fullName());
    }
    return nullptr;
}

CErrorList* CControlArray::onObjectValueListUpdate() {
    if (bindingValueList) return nullptr;
    // With neither attribute mode nor a values parameter there is no value to look up again, so
    // nothing is refreshed.
    if (isAttrMode)
        TML_CHECK_OWNER(updateObjectValues(), fullName());
    else if (valuesParam)
        TML_CHECK_OWNER(updateParamState(valuesParam, 0, 0), fullName());
    return nullptr;
}

// Stores the position of the first item whose text equals the string: among Off, Low and High,
// "High" stores 2. Without a match the attribute keeps its value. The items are refreshed either
// way, but updateObjectValues uses this attribute only in attribute mode.
CErrorList* CControlArray::onSetObjectValueByString(CAttrMap* arguments) {
    const CString text = arguments ? arguments->getString(CString("string")) : CString();
    if (!valueList.resolve()) TML_CHECK_OWNER(bindValueList(), fullName());
    CDynListObject* list = valueList.resolve();
    if (!list) return nullptr;
    COwnedArray<CString> items;
    list->getItems(0, items);
    for (int32_t j = 0; j < items.count(); ++j) {
        if (!(*items[j] == text)) continue;
        TML_CHECK_OWNER(setAttrInt(CString("object-value"), j, true), fullName());
        break;
    }
    TML_CHECK_OWNER(updateObjectValues(), fullName());
    return nullptr;
}

CErrorList* CControlArray::onPopupResult(CAttrMap* arguments) {
    // Stands in for a missing argument map. When the caller did pass one, args refers to that map
    // itself, so the entries set below for the command are added to it.
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    const bool combine = args.getBool(CString("combine-changes"));

    // The item whose button made the choice; a source that names nothing means item 0.
    int32_t c = 0;
    const CString& source = args.getString(CString("source"));
    if (CObject* sender = source.isEmpty() ? nullptr : findObject(source)) {
        c = sender->getAttrInt(CString("object-index"));
        if (c < 0) return nullptr;
    }

    const int32_t picked = args.getInt(CString("index"));
    int32_t idx = picked;
    CDynListObject* list = valueList.resolve();
    if (list) {
        // An item may carry a number that differs from its position, with -1 meaning none:
        // position 2 with number 7 gives idx = 7. This is the counterpart of findItemByNumber in
        // valueIndexOf.
        const int32_t number = list->getItemValue(0, picked);
        if (number != -1) idx = number;
    }

    if (isAttrMode) {
        TML_CHECK_OWNER(setAttrInt(CString("object-value"), idx, true), fullName());
        TML_CHECK_OWNER(updateObjectValues(), fullName());
        CString text;
        if (list) {
            COwnedArray<CString> items;
            list->getListItems(0, items);
            if (idx >= 0 && idx < items.count()) text = *items[idx];
        }
        args.setInt("object-value", idx);
        args.setString("object-value-string", text);
        TML_CHECK_OWNER(runCommand(CString("popup-result"), &args), fullName());
    }

    // Attribute mode does not end the method above: if a values parameter is registered as well,
    // its element is written too, unless updates are switched off.
    if (!valuesParam || isDisableValuesUpdate) return nullptr;
    // Only the elements the row shows are written.
    if (c >= objects.count()) return nullptr;

    // Reverses valueIndexOf: with a minimum of 1, idx = 3 gives 4. The sum is formed in double, so
    // it cannot overflow an int32.
    const double value = double(idx) + double(controlarray::roundToInt32(valuesParam->getMinValue(0)));
    // The change is opened before the first write and closed by the matching branch after the
    // last, so that the writes of the unique-value loop belong to it as well.
    if (combine) {
        changeCombiner.restart();
        changeCombiner.addUIParam(valuesParam);
    } else {
        valuesParam->beginEdit(false, -1, nullptr);
    }
    writeElement(c, value);
    // Other elements that hold the chosen value go to 0: choosing 2 for item 0 in the row 1, 2, 2
    // gives 2, 0, 0.
    if (isUniqueValuesOnly) {
        for (int32_t i = 0; i < objects.count(); ++i) {
            if (i == c) continue;
            CUIParamValue current;
            valuesParam->getValue(current, i, -1);
            if (std::fabs(current[0] - value) <= kTolerance) writeElement(i, 0.0);
        }
    }
    if (combine)
        changeCombiner.commit(CString());
    else
        valuesParam->endEdit();
    return nullptr;
}

// Switches an element between its default and the last other value it had. With a default of 0 and
// a current 5, the first call remembers 5 and writes 0; the second finds 0 and writes 5 back.
CErrorList* CControlArray::onToggleDefaultValue(CAttrMap* arguments) {
    if (!valuesParam) return nullptr;
    const int32_t i = arguments ? arguments->getInt(CString("object-index")) : 0;
    // Only the elements of the row's items; any other index would make the memory grow unbounded.
    if (i < 0 || i >= objects.count()) return nullptr;

    CUIParamValue current;
    valuesParam->getValue(current, i, -1);
    CMap<int32_t, double>& saved = savedValues.findOrInsert(element)->value();
    // Gives every position up to i an entry, the default where none was remembered, so the find
    // below cannot fail. An element that starts at its default is simply written its default
    // again.
    for (int32_t k = 0; k <= i; ++k) {
        bool inserted = false;
        auto* entry = saved.findOrInsert(k, &inserted);
        if (inserted) entry->value() = valuesParam->getDefaultValue(k, 0);
    }
    const double d = valuesParam->getDefaultValue(i, 0);
    auto* remembered = saved.find(i);
    if (std::fabs(current[0] - d) <= kTolerance) {
        writeElement(i, remembered->value());
    } else {
        remembered->value() = current[0];
        writeElement(i, d);
    }
    return nullptr;
}

// ---- UI parameters -----------------------------------------------------------------------------

void CControlArray::performRegisterUIParam(CUIParam* param) {
    // Each pointer stays null until a parameter of its name is registered, which is what the null
    // tests in the other methods rely on. Other names are ignored.
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-count")
        countParam = param;
    else if (name == "ui-param-selected-object")
        selectedObjectParam = param;
    else if (name == "ui-param-values")
        valuesParam = param;
}

// Starts again from the "is-disabled" attribute and looks at all three parameters, since one
// becoming active does not mean that the others are. There is no error result here, so an error is
// logged.
void CControlArray::onUIParamActivated(CUIParam*) {
    if (CErrorList* error = updateDisabled(getAttrBool(CString("is-disabled"))))
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

void CControlArray::onUIParamDeactivated(CUIParam* param) {
    onUIParamActivated(param);
}

// Recognises the parameter by its pointer and ignores others. The two unnamed arguments are not
// used: a report about the values refreshes the whole row. A count of 4.6 is rounded to 5 items.
CErrorList* CControlArray::updateParamState(CUIParam* param, int32_t, int32_t) {
    if (!param) return nullptr;
    if (param == countParam) {
        CUIParamValue value;
        countParam->getValue(value, 0, -1);
        TML_CHECK_OWNER(changeObjectCount(controlarray::roundToInt32(value[0])), fullName());
    } else if (param == selectedObjectParam) {
        CUIParamValue value;
        selectedObjectParam->getValue(value, 0, -1);
        selectedObject = controlarray::roundToInt32(value[0]);
    } else if (param == valuesParam) {
        TML_CHECK_OWNER(updateObjectValues(), fullName());
    }
    return nullptr;
}

} // namespace tml
