/*
 * Binds the text view's attributes and events to its operations, and keeps its selection and
 * highlight cells in step with the text model it owns. The model holds the paragraphs, the caret
 * and the selections; the code here reads them after a layout and turns them into cell rectangles.
 * In the other direction the model reaches the view through the owner operations at the end, which
 * refresh cells, invalidate, redraw, request a layout or find an image. Work on the model is
 * skipped while there is none.
 */
#include "UI/CTextView.h"

#include "Core/ObjectClass.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CImageSetObject.h"

namespace tml {

CTextView::~CTextView() {
    // The header only declares CTextWrapper, so the delete stands here, where the full type is
    // included. Before init the pointer is null and deleting it does nothing.
    delete textWrapper;
}

// The names bind to virtual operations, so an override in a subclass takes effect without a new
// binding. Handlers that take an argument map need the ARGS form of the event macro.
void CTextView::describe(CClassBinder<CTextView>& binder) {
    TML_BIND_ATTR(binder, "font-name", attrFontName);
    TML_BIND_ATTR(binder, "is-paragraph-hoverable", attrIsParagraphHoverable);
    TML_BIND_ATTR(binder, "is-paragraph-selectable", attrIsParagraphSelectable);
    TML_BIND_ATTR(binder, "is-text-wrapped", attrIsTextWrapped);
    TML_BIND_ATTR(binder, "line-height-modifier", attrLineHeightModifier);
    TML_BIND_ATTR(binder, "max-text-height", attrMaxTextHeight);
    TML_BIND_ATTR(binder, "paragraph-hover-color", attrParagraphHoverColor);
    TML_BIND_ATTR(binder, "paragraph-select-color", attrParagraphSelectColor);
    TML_BIND_ATTR(binder, "paragraph-select-text-color", attrParagraphSelectTextColor);
    TML_BIND_ATTR(binder, "paragraph-spacing", attrParagraphSpacing);
    TML_BIND_ATTR(binder, "text-alignment", attrTextAlignment);
    TML_BIND_ATTR(binder, "text-alignment-v", attrTextAlignmentV);
    TML_BIND_ATTR(binder, "text-color", attrTextColor);
    TML_BIND_ATTR(binder, "text-color1", attrTextColor1);
    TML_BIND_ATTR(binder, "text-color2", attrTextColor2);
    TML_BIND_ATTR(binder, "title", attrTitle);
    TML_BIND_EVENT_ARGS(binder, "auto-click", onAutoClick);
    TML_BIND_EVENT(binder, "copy", onCopy);
    TML_BIND_EVENT(binder, "cursor-timer", onCursorTimer);
    TML_BIND_EVENT_ARGS(binder, "editbox-text-changed", onEditBoxTextChanged);
    TML_BIND_EVENT(binder, "editbox-timer", onEditBoxTimer);
    TML_BIND_EVENT(binder, "paste", onPaste);
    TML_BIND_EVENT(binder, "text-source-update", onTextSourceUpdate);
    TML_BIND_EVENT_ARGS(binder, "virtual-keyboard-press", onVirtualKeyboardPress);
}

// ---- Bound events: not handled yet (see the header) ----------------------------------------------

CErrorList* CTextView::onCopy() {
    return nullptr;
}
CErrorList* CTextView::onCursorTimer() {
    return nullptr;
}
CErrorList* CTextView::onEditBoxTextChanged(CAttrMap*) {
    return nullptr;
}
CErrorList* CTextView::onPaste() {
    return nullptr;
}
CErrorList* CTextView::onVirtualKeyboardPress(CAttrMap*) {
    return nullptr;
}

// ---- Notices and the selection ------------------------------------------------------------------

CErrorList* CTextView::notifyTextChanged() {
    TML_CHECK_OWNER(notifyEvent(CString("text-changed"), false), fullName());
    return nullptr;
}

// Clamps the selected index to the paragraphs there are. With 5 paragraphs, 7 becomes 4, -1
// becomes 0 and 2 stays; with none the result is -1.
CErrorList* CTextView::validateSelectedParagraph(bool notify) {
    if (!textWrapper) return nullptr;
    // The selection as it was, before the layout may add the one empty paragraph.
    const int32_t selected = textWrapper->selectedParagraph();
    textWrapper->updateLayout();
    const int32_t count = textWrapper->paragraphCount();
    const int32_t corrected = count == 0 ? -1 : selected < 0 ? 0 : selected < count ? selected : count - 1;
    // An index that is in range still goes on when its paragraph is disabled, so that the
    // listeners and the model hear of it too.
    if (corrected == selected && !textWrapper->getParagraph(corrected)->isDisabled) return nullptr;
    // The listeners hear of the change before it is made; when one fails, nothing changes.
    if (notify) TML_CHECK_OWNER(notifyEvent(CString("selected-paragraph-changed"), false), fullName());
    textWrapper->setSelectedParagraph(corrected);
    return nullptr;
}

// Copies the model's highlights into the view's cells. The layout runs first because bar tops,
// heights and line positions come from it, and a stale hover is dropped before its index is used.
void CTextView::refreshHighlightCells() {
    if (!textWrapper) return;
    CTextWrapper& model = *textWrapper;
    model.updateLayout();
    model.dropStaleHover();
    // Without an area the bars get width 0.
    const double width = viewArea ? viewArea->totalRect().width : 0.0;
    // The bar of a paragraph across the view; for -1 the empty paragraph's (nothing).
    auto bar = [&model, width](int32_t index) {
        return CRect{0.0, model.paragraphBarTop(index), width, model.getParagraph(index)->height};
    };
    // When the hovered paragraph is also the selected one, the hover rectangle is emptied, so only
    // the selection bar covers it.
    setCellRect(hoverCell, model.hoveredParagraph() == model.selectedParagraph()
                               ? CRect{}
                               : bar(model.hoveredParagraph()));
    setCellRect(selectionCell, bar(model.selectedParagraph()));

    // The slots 0 to 2 hold the text selection and the last one the caret, so a single loop at the
    // end can test them all.
    CRect editing[kTextSelectionCellCount + 1];
    for (int32_t i = 0; i < kTextSelectionCellCount; ++i) editing[i] = model.selectionRect(i);
    if (model.isCaretVisible()) {
        // The caret knows its line only by the y of the line's top, so the line is looked up again
        // here. When none is found the caret's rectangle stays empty; otherwise it is 2 wide and
        // as high as the line.
        if (const CTextLine* line = model.lineAt(model.caret().y, false))
            editing[kTextSelectionCellCount] = CRect{model.caret().x, line->y, 2.0, line->height};
    }
    for (int32_t i = 0; i < kTextSelectionCellCount; ++i) setCellRect(textSelectionCells[i], editing[i]);
    setCellRect(caretCell, editing[kTextSelectionCellCount]);
    // The flag is only ever raised here, so it stays set after the selection and caret have gone.
    for (const CRect& rect : editing)
        if (!rect.isEmpty()) hasEditingCells = true;
}

// ---- The text model's owner ---------------------------------------------------------------------

void CTextView::refreshTextCells() {
    refreshHighlightCells();
}

void CTextView::invalidateTextRect(const CRect& rect) {
    invalidateRect(rect);
}

void CTextView::redrawText() {
    requestRedraw();
}

void CTextView::requestTextLayout() {
    // Without an area there is nothing to put on the store's list, so the request is dropped, not
    // kept for later.
    if (!viewArea) return;
    viewArea->markChanged();
    viewArea->store()->addToApplyList(viewArea);
}

const CImage* CTextView::findTextImage(const CString& path, const CString& name) {
    return CImageSetObject::findImage(path, name, true);
}

} // namespace tml
