/*
 * Drives a clickable frame that shows hovered, pushed and active looks, steps through or opens a
 * list of items, and can paint a picture in place of the frame. Presses, releases and cancels meet
 * in pressOrRelease, which keeps the pushed flag and turns it into named states and a shadow
 * attribute. A chosen item is not stored here: its index leaves as a "popup-result" event, and
 * changes of list, title or selection lead to updateValueState, which decides whether there is
 * anything to offer. The active flag is tied to a UI parameter both ways: setActive writes it,
 * updateNamedParamState reads it. init has to come first, since it binds the list and registers
 * the parameter's id.
 */
#include "UI/Controls/CButton.h"

#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "Core/COwnedArray.h"
#include "Core/ObjectClass.h"
#include "UI/CDynListValueList.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <cmath>

namespace tml {

namespace buttonclass {

// The item or title text of a missing value, and the title of an unknown one.
constexpr const char kUndefinedText[] = "---";
constexpr const char kUnknownTitle[] = "?";
// Lists of at most this many items are stepped on release instead of opened.
constexpr int32_t kSteppedListSize = 2;

// "center" 0, the far side's name 1, anything else (other case included) -1.
int32_t buttonAlignment(const CString& text, const char* farSide) {
    if (text == "center") return 0;
    if (text == farSide) return 1;
    return -1;
}

// Whether the text begins with the unavailable marker.
bool isMarkedUnavailable(const CString& text) {
    // sizeof counts the terminating zero, hence the minus one. A text shorter than the marker
    // cannot begin with it and is turned down by the length test.
    return text.length() >= int32_t(sizeof kUnavailableMarker - 1) &&
           text.mid(0, int32_t(sizeof kUnavailableMarker - 1)) == kUnavailableMarker;
}

} // namespace buttonclass

void CButton::describe(CClassBinder<CButton>& binder) {
    TML_BIND_ATTR(binder, "image-set-index", attrImageSetIndex);
    TML_BIND_ATTR(binder, "is-active", attrIsActive);
    TML_BIND_ATTR(binder, "is-item-list-empty", attrIsItemListEmpty);
    TML_BIND_ATTR(binder, "is-temp-pushed", attrIsTempPushed);
    TML_BIND_ATTR(binder, "selected-item", attrSelectedItem);
    TML_BIND_ATTR(binder, "title", attrTitle);
    TML_BIND_ATTR(binder, "ui-style-shadow-hidden", attrUiStyleShadowHidden);
    TML_BIND_EVENT(binder, "item-list-updated", onItemListUpdated);
    TML_BIND_EVENT_ARGS(binder, "popup-toggle-check-press", onPopupToggleCheckPress);
    TML_BIND_EVENT(binder, "popup-toggle-check-release", onPopupToggleCheckRelease);
    TML_BIND_EVENT(binder, "shared-attr-toggle", onSharedAttrToggle);
}

// ---- Set-up and states -------------------------------------------------------------------------

CErrorList* CButton::init() {
    TML_CHECK_OWNER(CFrame::init(), fullName());
    sharedAttribute.init(this, CString(), CString(), this, CString("shared-attribute"));
    // The id returned here is the key by which updateDisabled, setActive and updateNamedParamState
    // find the activity parameter.
    activityParamId = registerUIParamName(CString(".ui-param-activity"), true);
    isPicture = getAttrBool(CString("is-picture"));
    isXButtonAllowed = getAttrBool(CString("is-x-button-allowed"));
    if (isPicture) {
        picAlignH = buttonclass::buttonAlignment(getAttrString(CString("pic-alignment-h")), "right");
        picAlignV = buttonclass::buttonAlignment(getAttrString(CString("pic-alignment-v")), "bottom");
    }
    isInverse = getAttrBool(CString("is-inverse"));
    isCheckbox = getAttrBool(CString("is-checkbox"));
    isRightClickAllowed = getAttrBool(CString("is-right-click-allowed"));
    // The list has to be bound before updateValueState below, which counts the items through
    // itemList.
    TML_CHECK_OWNER(CDynListValueList::bindList(this, itemList, CString("item-list"),
                                                CString("item-list-updated"), false),
                    fullName());
    TML_CHECK_OWNER(updateValueState(), fullName());
    return nullptr;
}

// The attribute is only a request: updateDisabled joins it with the other reasons for being
// disabled, so clearing it does not necessarily enable the button.
CErrorList* CButton::attrIsDisabled(CAttrValue* value) {
    TML_CHECK_OWNER(updateDisabled(value && value->getBool()), fullName());
    return nullptr;
}

CErrorList* CButton::attrImageSetIndex(CAttrValue* value) {
    imageSetIndex = value ? value->getInt() : 0;
    if (isPicture) requestRedraw();
    return nullptr;
}

// The new value is not used directly; updateDisabled reads it again from the attribute, together
// with the current "is-disabled" request.
CErrorList* CButton::attrIsItemListEmpty(CAttrValue*) {
    TML_CHECK_OWNER(updateDisabled(getAttrBool(CString("is-disabled"))), fullName());
    return nullptr;
}

// A change made through the attribute is passed on to the activity parameter, hence true for
// writeBack.
CErrorList* CButton::attrIsActive(CAttrValue* value) {
    TML_CHECK_OWNER(setActive(value && value->getBool(), true), fullName());
    return nullptr;
}

CErrorList* CButton::attrIsTempPushed(CAttrValue* value) {
    const bool next = value && value->getBool();
    if (next == tempPushed) return nullptr;
    tempPushed = next;
    if (next)
        TML_CHECK_OWNER(setStates(CString("temp-pushed"), false), fullName());
    else
        TML_CHECK_OWNER(unsetStates(CString("temp-pushed"), false), fullName());
    return nullptr;
}

CErrorList* CButton::attrSelectedItem(CAttrValue*) {
    TML_CHECK_OWNER(updateValueState(), fullName());
    return nullptr;
}

CErrorList* CButton::attrTitle(CAttrValue*) {
    TML_CHECK_OWNER(updateValueState(), fullName());
    return nullptr;
}

CErrorList* CButton::attrUiStyleShadowHidden(CAttrValue*) {
    TML_CHECK_OWNER(updateShadowHidden(pushed), fullName());
    return nullptr;
}

CErrorList* CButton::updateDisabled(bool requested) {
    // An attached activity parameter that is inactive keeps the button disabled, also when the
    // handler already knows it (and is inactive itself for it).
    bool activityGood = true;
    if (namedMode) {
        const CNamedParam* entry = namedParam(activityParamId);
        if (entry && entry->param && !entry->param->isActive()) activityGood = false;
    }
    // One reason out of three is enough: the request, an inactive activity parameter or an empty
    // item list. A missing entry or one without a parameter does not count as inactive.
    const bool disabled = requested || !activityGood || getAttrBool(CString("is-item-list-empty"));
    TML_CHECK_OWNER(setDisabled(disabled), fullName());
    return nullptr;
}

// Covers only the reasons held in attributes; the state of the activity parameter, which
// updateDisabled also weighs, is left out.
bool CButton::isDisableRequested() {
    return getAttrBool(CString("is-disabled")) || getAttrBool(CString("is-item-list-empty"));
}

CErrorList* CButton::updateShadowHidden(bool held) {
    bool hidden = getAttrBool(CString("ui-style-shadow-hidden"));
    // An active checkbox that is not held keeps its shadow, while another active button loses it.
    // The style attribute, when set, overrides both cases.
    if (!hidden) hidden = held || (active && !isCheckbox);
    TML_CHECK_OWNER(setAttrInt(CString("is-shadow-hidden"), hidden ? 1 : 0, true), fullName());
    return nullptr;
}

CErrorList* CButton::setActive(bool next, bool writeBack) {
    if (next == active) return nullptr;
    active = next;
    TML_CHECK_OWNER(updateShadowHidden(pushed), fullName());
    // updateNamedParamState passes false here, so that a value just read from the parameter is not
    // written back to it as a new edit.
    if (writeBack && namedMode && CUIParamUpdateHandler::active) {
        const CNamedParam* entry = namedParam(activityParamId);
        if (CUIParam* param = entry ? entry->param : nullptr) {
            CUIParamValue value;
            value[0] = next ? 1.0 : 0.0;
            param->beginEdit(false, -1, nullptr);
            param->setValue(0, value, -1);
            param->endEdit();
        }
    }
    // An inverse button shows the "active" state while it is off: with isInverse true, next false
    // sets the state and next true removes it.
    if (next != isInverse)
        TML_CHECK_OWNER(setStates(CString("active"), false), fullName());
    else
        TML_CHECK_OWNER(unsetStates(CString("active"), false), fullName());
    return nullptr;
}

// ---- Pointer and popups ------------------------------------------------------------------------

CErrorList* CButton::pressOrRelease(const char* eventName, bool press) {
    // The flag is set before the command runs, because the command may open a popup or cancel the
    // press, and both clear it. Setting it afterwards would undo that, and the test below could
    // not notice. A release has no such test and goes on to clear the looks.
    pushed = press;
    TML_CHECK_OWNER(runCommand(CString(eventName), nullptr), fullName());
    // A press that a command cancelled or released leaves the looks alone.
    if (press && !pushed) return nullptr;
    if (press)
        TML_CHECK_OWNER(setStates(CString("pushed"), false), fullName());
    else
        TML_CHECK_OWNER(unsetStates(CString("pushed"), false), fullName());
    TML_CHECK_OWNER(onPushedChanged(press), fullName());
    TML_CHECK_OWNER(updateShadowHidden(press), fullName());
    return nullptr;
}

CErrorList* CButton::onMousePress(CAttrMap*) {
    TML_CHECK_OWNER(pressOrRelease("mouse-press", true), fullName());
    return nullptr;
}

// Right-button events do nothing, not even run their command, unless "is-right-click-allowed" was
// set at init. When allowed, they share the pushed flag and the looks with the left button.
CErrorList* CButton::onMousePressR(CAttrMap*) {
    if (!isRightClickAllowed) return nullptr;
    TML_CHECK_OWNER(pressOrRelease("mouse-press-r", true), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseRelease(CAttrMap*) {
    TML_CHECK_OWNER(pressOrRelease("mouse-release", false), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseReleaseR(CAttrMap*) {
    if (!isRightClickAllowed) return nullptr;
    TML_CHECK_OWNER(pressOrRelease("mouse-release-r", false), fullName());
    return nullptr;
}

// Clears the flag and the looks just as a release does; only the command differs, so that a
// cancelled press does not run the "mouse-release" command.
CErrorList* CButton::onMouseCancel() {
    TML_CHECK_OWNER(pressOrRelease("mouse-cancel", false), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseCancelR() {
    if (!isRightClickAllowed) return nullptr;
    TML_CHECK_OWNER(pressOrRelease("mouse-cancel-r", false), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseEnter() {
    if (isDisabledInChain()) return nullptr;
    if (pushed) {
        // The press began earlier and its looks were taken off on leaving, so both states are put
        // back together.
        TML_CHECK_OWNER(setStates(CString("hover pushed"), false), fullName());
        TML_CHECK_OWNER(onPushedChanged(true), fullName());
        TML_CHECK_OWNER(updateShadowHidden(true), fullName());
    } else {
        TML_CHECK_OWNER(setStates(CString("hover"), false), fullName());
    }
    TML_CHECK_OWNER(runCommand(CString("mouse-enter"), nullptr), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseExit() {
    if (isDisabledInChain()) return nullptr;
    if (pushed) {
        // The button stays held: coming back shows it pressed again.
        TML_CHECK_OWNER(unsetStates(CString("hover pushed"), false), fullName());
        // Only the looks are released. updateShadowHidden gets false although pushed is still
        // true, which is why it takes the held state as an argument instead of reading the flag.
        TML_CHECK_OWNER(onPushedChanged(false), fullName());
        TML_CHECK_OWNER(updateShadowHidden(false), fullName());
    } else {
        TML_CHECK_OWNER(unsetStates(CString("hover"), false), fullName());
    }
    TML_CHECK_OWNER(runCommand(CString("mouse-exit"), nullptr), fullName());
    return nullptr;
}

// The wheel is translated into the extra mouse buttons: a positive delta becomes button 1 and
// steps forward, anything else becomes button 2 and steps back. It therefore also runs the
// "mouse-xbutton-release" command and obeys "is-x-button-allowed".
CErrorList* CButton::onMouseWheel(CAttrMap* arguments) {
    const double delta = arguments ? arguments->getReal(CString("delta")) : 0.0;
    CAttrMap synthetic;
    synthetic.setInt("xbutton", delta > 0.0 ? 1 : 2);
    TML_CHECK_OWNER(onMouseXButtonRelease(&synthetic), fullName());
    return nullptr;
}

CErrorList* CButton::onMouseXButtonRelease(CAttrMap* arguments) {
    // The command runs whether or not stepping is allowed; the flag below guards only the change
    // of item.
    TML_CHECK_OWNER(runCommand(CString("mouse-xbutton-release"), arguments), fullName());
    if (!isXButtonAllowed || !arguments) return nullptr;
    const int32_t xbutton = arguments->getInt(CString("xbutton"));
    if (xbutton == 1) TML_CHECK_OWNER(selectNextItem(1, true), fullName());
    if (xbutton == 2) TML_CHECK_OWNER(selectNextItem(-1, true), fullName());
    return nullptr;
}

CErrorList* CButton::onPopupClosed() {
    TML_CHECK_OWNER(setAttrInt(CString("is-active"), 0, true), fullName());
    return nullptr;
}

CErrorList* CButton::onPopupToggle(CAttrMap* arguments) {
    CAttrMap none;
    TML_CHECK_OWNER(CFrame::onPopupToggle(arguments ? arguments : &none), fullName());
    // The base class toggles the popup, and isPopupOpen tells the outcome. A toggle that left it
    // closed needs nothing more here.
    if (!isPopupOpen) return nullptr;
    TML_CHECK_OWNER(setAttrInt(CString("is-active"), 1, true), fullName());
    // The open popup takes over from the press. If the toggle came from the press command itself,
    // pressOrRelease finds the flag cleared when the command returns and does not set the "pushed"
    // state again.
    pushed = false;
    TML_CHECK_OWNER(unsetStates(CString("pushed"), false), fullName());
    TML_CHECK_OWNER(onPushedChanged(false), fullName());
    TML_CHECK_OWNER(updateShadowHidden(false), fullName());
    return nullptr;
}

// Does nothing at this level. It is called when the pressed look is put on or taken off, which on
// enter and exit happens without a change of the pushed flag.
CErrorList* CButton::onPushedChanged(bool) {
    return nullptr;
}

// ---- Item list and shared attribute ------------------------------------------------------------

int32_t CButton::itemCount() {
    CDynListObject* list = itemList.resolve();
    // No list gives -1, which callers keep apart from the 0 of an empty list: without a list the
    // button is not treated as empty, and a press still toggles the popup.
    if (!list) return -1;
    COwnedArray<CString> items;
    list->getListItems(0, items);
    return items.count();
}

CString CButton::itemText(int32_t index) {
    CDynListObject* list = itemList.resolve();
    if (!list) return CString();
    COwnedArray<CString> items;
    list->getListItems(0, items);
    if (index < 0 || index >= items.count()) return CString();
    return items[index] ? *items[index] : CString();
}

CErrorList* CButton::sendPopupResult(int32_t index, int32_t combine) {
    CAttrMap arguments;
    arguments.setInt("index", index);
    // A negative combine leaves the argument out altogether, which the receiver can tell from an
    // explicit 0.
    if (combine >= 0) arguments.setInt("combine-changes", combine);
    TML_CHECK_OWNER(runEvent(CString("popup-result"), arguments), fullName());
    return nullptr;
}

// A list counts as empty with no items or with "---" as its only one. The title affects only
// "is-value-undefined": three items under the title "?" give 1 for that and 0 for
// "is-item-list-empty", so the list alone does not disable the button.
CErrorList* CButton::updateValueState() {
    bool empty = false;
    const int32_t count = itemCount();
    if (count == 0) empty = true;
    if (count == 1) empty = itemText(0) == buttonclass::kUndefinedText;
    const CString& title = getAttrString(CString("title"));
    const bool undefinedTitle = title == buttonclass::kUndefinedText || title == buttonclass::kUnknownTitle;
    TML_CHECK_OWNER(setAttrInt(CString("is-value-undefined"), empty || undefinedTitle ? 1 : 0, true),
                    fullName());
    TML_CHECK_OWNER(setAttrInt(CString("is-item-list-empty"), empty ? 1 : 0, true), fullName());
    return nullptr;
}

CErrorList* CButton::onItemListUpdated() {
    TML_CHECK_OWNER(updateValueState(), fullName());
    return nullptr;
}

CErrorList* CButton::onPopupToggleCheckPress(CAttrMap* arguments) {
    const int32_t count = itemCount();
    // The press and release checks split the cases by the same limit, so one click does not both
    // open the popup and step. No list, or three items and more, is handled here on press; zero to
    // two items wait for the release.
    if (count >= 0 && count <= buttonclass::kSteppedListSize) return nullptr;
    CAttrMap none;
    TML_CHECK_OWNER(runEvent(CString("popup-toggle"), arguments ? *arguments : none), fullName());
    return nullptr;
}

CErrorList* CButton::onPopupToggleCheckRelease() {
    const int32_t count = itemCount();
    if (count < 0 || count > buttonclass::kSteppedListSize) return nullptr;
    const int32_t current = getAttrInt(CString("selected-item"));
    // Steps forward and wraps to the start: with two items, 0 leads to 1 and 1 leads to 0. An
    // unavailable next item ends the step, whereas selectNextItem would look further.
    const int32_t next = current + 1 < count ? current + 1 : 0;
    if (buttonclass::isMarkedUnavailable(itemText(next))) return nullptr;
    TML_CHECK_OWNER(sendPopupResult(next, -1), fullName());
    return nullptr;
}

CErrorList* CButton::selectNextItem(int32_t step, bool combineChanges) {
    CDynListObject* list = itemList.resolve();
    if (!list) return nullptr;
    COwnedArray<CString> items;
    list->getListItems(0, items);
    const int32_t count = items.count();
    const int32_t current = getAttrInt(CString("selected-item"));
    int32_t index = current;
    bool found = false;
    // At most one full lap, so a list with nothing available still ends the loop, and an empty one
    // never enters it. With three items, current 2 and step 1, the index becomes 3 and wraps to 0;
    // if item 0 is unavailable, the next try takes 1. An item is passed over if the list reports
    // it unavailable or its text carries the marker.
    for (int32_t tries = count; tries > 0 && !found; --tries) {
        index += step;
        if (index < 0) index = count - 1;
        if (index >= count) index = 0;
        const CString text = index < count && items[index] ? *items[index] : CString();
        found = !list->isItemUnavailable(0, index) && !buttonclass::isMarkedUnavailable(text);
    }
    // A lap that comes back to the current item found no other choice, so no result is sent.
    if (!found || index == current) return nullptr;
    TML_CHECK_OWNER(sendPopupResult(index, combineChanges ? 1 : 0), fullName());
    return nullptr;
}

CErrorList* CButton::onSharedAttrToggle() {
    CSharedAttribute* shared = sharedAttribute.resolve();
    if (!shared) return nullptr;
    // The shared object names the attribute that holds its value; the toggle reads that one and
    // stores the opposite as text. Without a shared object the event has no effect.
    const CString& name = shared->getAttrString(CString("attribute"));
    const bool value = shared->getAttrBool(name);
    TML_CHECK_OWNER(shared->storeValue(CString(value ? "false" : "true")), fullName());
    return nullptr;
}

CErrorList* CButton::updateNamedParamState(const CUIParamUpdate& update) {
    if (update.id != activityParamId || !update.param) return nullptr;
    CUIParamValue value;
    const double v = update.param->getValue(value, 0, -1)[0];
    // Rounding puts the border at one half: 0.4 counts as off and 0.5 as on.
    const bool on = std::round(v) != 0.0;
    if (on == active) return nullptr;
    TML_CHECK_OWNER(setAttrInt(CString("is-active"), on ? 1 : 0, false), fullName());
    TML_CHECK_OWNER(setActive(on, false), fullName());
    return nullptr;
}

// ---- Picture -----------------------------------------------------------------------------------

CErrorList* CButton::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CFrame::handleViewAreaUpdate(total, clip), fullName());
    // The position and cell index found here are kept for paint, which draws with them and does no
    // alignment of its own.
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, picAlignH, picAlignV, totalCellIndex, picturePos.x,
                              picturePos.y);
    return nullptr;
}

CErrorList* CButton::measureContent() {
    if (!isPicture) {
        TML_CHECK_OWNER(CFrame::measureContent(), fullName());
        return nullptr;
    }
    double width = 0.0;
    double height = 0.0;
    getImageSize(imageSetIndex, true, width, height);
    // The image size is divided by the scale before it is stored: a width of 60 at a scale of 1.5
    // gives a "compact-width" of 40.
    TML_CHECK_OWNER(setAttrReal(CString("compact-width"), width / uiScale, true), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("compact-height"), height / uiScale, true), fullName());
    return nullptr;
}

void CButton::paint() {
    if (!isPicture) {
        CFrame::paint();
        return;
    }
    drawImage(imageSetIndex, true, picturePos.x, picturePos.y, totalCellIndex, 1.0, false, false, false);
}

// A picture button is paintable in whatever pass is asked for; otherwise the frame decides.
bool CButton::isPaintable(int32_t pass) {
    return isPicture || CFrame::isPaintable(pass);
}

} // namespace tml
