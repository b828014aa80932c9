#pragma once
// The text view (class tag "ui:textview"): labels, multi-line texts, text fields, list boxes, popup
// lists, temporary edit boxes and the host of the virtual keyboard. Its paragraphs, their layout,
// the caret and the selections live in its text model (CTextWrapper), which it owns from init to
// its destruction and which reaches the view through the CTextWrapperOwner face.
//
// The window layer treats text views apart in two places: a right press on a text view keeps the
// key focus where it is, and only text views receive "auto-click".
//
// The description binds sixteen attributes and eight events (below) to virtual operations, so a
// subclass (auto-scrolling labels, group labels, read-outs) changes what a name does by overriding
// the operation. The attribute handlers, initialisation and the tab group are in
// CTextViewAttributes.cpp, the text sources in CTextViewSources.cpp, painting and measuring in
// CTextViewPaint.cpp, the pointer (with "auto-click") in CTextViewMouse.cpp and the requests for
// the temporary edit box with its click timer, creation, commit and closing in CTextViewEditBox.cpp,
// the keys, focus, tab groups, copy, paste and the caret timer in CTextViewKeys.cpp, the area update
// in CTextViewAreaUpdate.cpp and the virtual keyboard in CTextViewVirtualKeyboard.cpp.
//
// Paragraphs come from "title" when it is not empty, else from the object that "text-source"
// names (a dynamic list, else a value list, bound once in initChilds and followed through its
// change event), else from the view's own "ui:textview-p" children.
//
// User-interface thread only; no lock.
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CRect.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CImageLayer;
class CTextWrapper;
template <typename T> class CClassBinder;

class CTextView : public CView, public CTextWrapperOwner {
    TML_OBJECT_CLASS(CTextView)

public:
    // Cells that init adds after the view's cells 0 and 1, in this order.
    static constexpr int32_t kTextSelectionCellCount = 3;

    CTextView() = default;
    // Deletes the text model after the fields.
    ~CTextView() override;

    // Binds the sixteen attributes and eight events below, after the view's own.
    static void describe(CClassBinder<CTextView>& binder);

    // The view's initialisation, then the cells of the caret, the hovered-paragraph bar, the
    // selected-paragraph bar and the three text-selection rectangles, and a new text model (one
    // already there is replaced).
    [[nodiscard]] CErrorList* init() override;
    // Names the text colours, fills the paragraphs (title, text source or the own paragraph
    // children), applies "max-item-count" and "selected-paragraph" and has the view measured at the
    // end of the next layout pass; for one second of the render clock measuring then centres the
    // selected paragraph.
    [[nodiscard]] CErrorList* initChilds() override;
    // Leaves the tab group (a failing notice is logged), then the view's detach.
    void detach() override;

    // ---- Text sources (CTextViewSources.cpp) --------------------------------------------------

    // Rebuilds the paragraphs from the bound dynamic list, else the bound value list: items cut at
    // separatorChar, unavailable items disabled, the list's current item active. A source without
    // items shows "no-items-title" and disables the view when the text model allows no paragraphs;
    // otherwise the view is enabled. Then measures and redraws.
    [[nodiscard]] CErrorList* updateTextSource();

    // ---- Painting and measuring (CTextViewPaint.cpp) ------------------------------------------

    // The selection and hover bars, the visible lines' glyphs and pictures, sub-list arrows, then
    // the inverted text selection and caret. Bars, runs and arrows whose colour cannot be resolved
    // are not drawn.
    void paint() override;
    // Publishes "compact-width" (unwrapped text only; 2 pixels more for editable text) and
    // "compact-height" in layout units, keeps the scroll ratios in step and, shortly after
    // initChilds, centres the selected paragraph.
    [[nodiscard]] CErrorList* measureContent() override;
    // Scrollable views: "ratio-x" / "ratio-y" from the clip and the content (above 0.99 counts as
    // all visible), offsets pulled back into range, then "update-scroller".
    [[nodiscard]] CErrorList* updateScrollRatios();
    // Sets "offset-y" so that the selected paragraph sits in the middle (a selection past the end
    // scrolls to the end; one at the top changes nothing), then "update-scroller".
    [[nodiscard]] CErrorList* centerSelectedParagraph();
    // The path of the tab group's value list from the root view: "." becomes "--" and
    // ".tab-group-value-list-" goes in front ("a.b" gives ".tab-group-value-list-a--b").
    static CString tabGroupListPath(const CString& group);

    // ---- Bound attributes and events ----------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrFontName(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsParagraphHoverable(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsParagraphSelectable(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsTextWrapped(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrLineHeightModifier(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMaxTextHeight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrParagraphHoverColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrParagraphSelectColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrParagraphSelectTextColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrParagraphSpacing(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTextAlignment(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTextAlignmentV(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTextColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTextColor1(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTextColor2(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTitle(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onAutoClick(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onCopy();
    [[nodiscard]] virtual CErrorList* onCursorTimer();
    [[nodiscard]] virtual CErrorList* onEditBoxTextChanged(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onEditBoxTimer();
    [[nodiscard]] virtual CErrorList* onPaste();
    [[nodiscard]] virtual CErrorList* onTextSourceUpdate();
    [[nodiscard]] virtual CErrorList* onVirtualKeyboardPress(CAttrMap* arguments);

    // ---- Pointer (CTextViewMouse.cpp) ---------------------------------------------------------
    //
    // Hover, text selection by drag, presses (double clicks, edit-box requests), releases that
    // select a paragraph and pass the choice on, sub-lists of a dynamic list, the right release and
    // the wheel. Positions are window pixels relative to the view's total rectangle.

    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseTopExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;
    // Closes the popup the view opened, then, when the dynamic-list source gives the selected item
    // a sub-list, opens that list in a popup list beside paragraph index; opened tells which.
    // Nothing without a dynamic-list source.
    [[nodiscard]] CErrorList* openSubList(int32_t index, bool& opened);

    // ---- Keys and focus (CTextViewKeys.cpp) ---------------------------------------------------

    [[nodiscard]] CErrorList* onFocus(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onBlur() override;
    [[nodiscard]] CErrorList* onKeyPress(CAttrMap* arguments) override;
    // Has the window move the key focus to the view named viewName (full name; empty clears the
    // focus); does nothing when the view has no window.
    [[nodiscard]] CErrorList* requestKeyFocus(const CString& viewName, bool isTab);
    // Tab: the next (or previous) visible, enabled member of the owner's tab group, wrapping.
    [[nodiscard]] CErrorList* moveFocusInTabGroup(bool backwards);
    // The renderer of the view's window (the root view's "window"); null when there is none.
    CObject* findWindowObject();
    // Whether the virtual keyboard is both allowed and switched on.
    bool isVirtualKeyboardOn();

    // ---- Area update (CTextViewAreaUpdate.cpp) ------------------------------------------------

    // Keeps the text model in step with the area (borders, wrap width, centring height), fits the
    // height under "max-text-height", refreshes the highlight cells and serves a pending edit box,
    // then a pending virtual keyboard. A request is dropped before it runs.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // ---- Virtual keyboard (CTextViewVirtualKeyboard.cpp) --------------------------------------

    // Closes the window's previous keyboard and asks for this view's ("virtual-keyboard-tag").
    [[nodiscard]] CErrorList* openVirtualKeyboard();

    // ---- Temporary edit box (CTextViewEditBox.cpp) --------------------------------------------

    // Closes an open box, then creates "temp-editbox" over the requested paragraph and gives its
    // read-out the key focus. A failed creation leaves no paragraph hidden.
    [[nodiscard]] CErrorList* createEditBox();
    // Stops listening to the box, releases it and shows its paragraph again.
    void closeEditBox();

    // Asks for the edit box over paragraph index (-1: the selected one) at the next area update.
    // With check set and an "editbox-can-rename-event" configured, that event runs on the object
    // "editbox-can-rename-target" names instead (nothing when it names none), which opens the box
    // itself when it allows the rename.
    [[nodiscard]] CErrorList* openEditBox(int32_t index, bool check);

    // Sends "text-changed" (no arguments) to the view's listeners; their error comes back with
    // the view's full name. The edit handlers call it when the text changed; read-outs replace it.
    [[nodiscard]] virtual CErrorList* notifyTextChanged();

    // ---- Selection ----------------------------------------------------------------------------

    // Brings the text model's selected paragraph back among the paragraphs after they changed:
    // none without paragraphs, the first when none was selected, the last when it was past the
    // end; a disabled selected paragraph is dropped. When the selection has to change and notify is
    // set, "selected-paragraph-changed" goes to the listeners first; their error is returned (with
    // the view's full name) and the selection then stays as it was.
    [[nodiscard]] CErrorList* validateSelectedParagraph(bool notify);

    // Sets the rectangles of the hovered-paragraph bar, the selected-paragraph bar, the three
    // text-selection rectangles and the caret (while it is shown) from the text model; a hovered
    // paragraph that no longer exists is dropped. Once a text-selection or caret rectangle has been
    // non-empty, hasEditingCells stays set.
    void refreshHighlightCells();

    // ---- The text model's owner ---------------------------------------------------------------

    void refreshTextCells() override;
    void invalidateTextRect(const CRect& rect) override;
    void redrawText() override;
    // Marks the layout area changed and puts it on its store's apply list.
    void requestTextLayout() override;
    // The image-set object at path in the shared tree, the first image of the range name (the
    // set's first image for an unknown name).
    const CImage* findTextImage(const CString& path, const CString& name) override;

    // ---- Fields -------------------------------------------------------------------------------

    // The cell the paragraphs are drawn in: the total rectangle's cell unless a subclass has its
    // own. -1 until init.
    int32_t textCell = -1;
    // The text model (owned); null before init.
    CTextWrapper* textWrapper = nullptr;
    // Horizontal shift of the drawn text (auto-scrolling labels).
    double textOffsetX = 0.0;
    int32_t caretCell = -1;
    // "disabled-paragraph-opacity".
    double disabledParagraphOpacity = 0.0;
    // "text-source" when it names a dynamic list.
    CTarget<CDynList*> textSourceDynList;
    // The arrow after items that open a sub-list; not owned.
    const CImageLayer* subListArrow = nullptr;
    // The dynamic (sub)list shown while textSourceDynList is bound, and its parent list and item.
    int32_t dynListId = -1;
    int32_t dynListParentId = -1;
    int32_t dynListParentItem = -1;
    // The full name of the temporary edit box while one is open.
    CString editBoxName;
    // The paragraph of a pending edit-box request; -1 for the selected one.
    int32_t editBoxRequestIndex = -1;
    // The "editbox-timer" child made on a click; not owned.
    CObject* editBoxTimer = nullptr;
    // The paragraph the edit box covers (not painted); -1 for none.
    int32_t editedParagraph = -1;
    // "font-name" as last applied.
    CString fontName;
    // "ui.global-settings".
    CTarget<CGlobalSettings*> globalSettings;
    // Set once a selection or caret rectangle was not empty; painting inverts those cells from then
    // on.
    bool hasEditingCells = false;
    int32_t hoverCell = -1;
    bool isAcceptEnter = false;
    bool isEditboxOnClick = false;
    // Set by an edit-box text change or by a double click that did not open the edit box; the next
    // release clears it rather than arming the edit-box timer.
    bool isDoubleClickPending = false;
    bool isEditboxOnDblclick = false;
    bool isEditboxOnSingleclick = false;
    // The view holds the key focus; a title set meanwhile is not shown.
    bool hasFocus = false;
    // The source is empty and the paragraphs hold just its no-items title.
    bool isShowingNoItemsTitle = false;
    bool isSelectAllOnFocus = false;
    // "is-text-wrapped".
    bool isTextWrapped = false;
    bool isVirtualKeyboardAllowed = false;
    // The text height at which the view last fitted its height under maxTextHeight.
    double lastAutoHeight = 0.0;
    // "max-paragraph-length".
    int32_t maxParagraphLength = 0;
    // "max-text-height"; 0: no limit.
    double maxTextHeight = 0.0;
    // The next area update opens an edit box (or the virtual keyboard).
    bool isEditBoxPending = false;
    bool isVirtualKeyboardPending = false;
    // The text of paragraph 0 when the view took the focus.
    CString textAtFocus;
    // Until this time of the user-interface clock, each measuring centres the selected paragraph.
    double keepSelectionVisibleUntil = 0.0;
    // The selection as the text model's three rectangles: first line, lines between, last line.
    // Null until init.
    const CRect* selectionRects = nullptr;
    int32_t selectionCell = -1;
    int32_t textSelectionCells[kTextSelectionCellCount] = {-1, -1, -1};
    // "separator-char".
    CString separatorChar;
    // "tab-group": the name of the view's tab group; empty without one (tabGroupListPath).
    CString tabGroupPath;
    // "text-source" when it names a value list (bound only when no dynamic list resolved).
    CTarget<CValueList*> textSourceValueList;
    // The text source's item texts, to report a chosen item.
    COwnedArray<CString> sourceItems;
    // The title last given through "title".
    CString titleText;

private:
    // Appends the view's full name to its tab group's value list, made from
    // "value-list-manual-tag" when the root view has none.
    [[nodiscard]] CErrorList* joinTabGroup();
    // Whether colour entry slot resolves to a colour other than the palette's fallback.
    bool isColorSlotSet(int32_t slot);
};

} // namespace tml
