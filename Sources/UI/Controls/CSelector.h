#pragma once
// Common base of the editor's selectors that are rows of buttons: the view makes its buttons from
// a run-time template and keeps exactly one of them active. It has no class tag of its own; the
// channel-group, palette, scale and shared-attribute selectors derive from it and give the active
// index its meaning in their setActiveButton.
//
// The row: one button per item of the value list named by "button-title-list" (its full item
// texts), else "button-count" buttons titled "?". Button i is the child "button" + i, made from the
// template "button-tag" with "placement" "left", "width" from "button-width" and, when not empty,
// "height", "color" and "inner-border" from "button-height", "button-color" and
// "button-inner-border"; "is-right-click-allowed" is copied as 1 or 0. "real-title" keeps the item
// text, "title" shows it cut before the last "separator-char". Each button carries the arguments
// "run-event-params" (from "run-event-params-tag") with one "param" (from "param-data-tag": "attr"
// "index", "value" i) and seven view commands (from "view-command-tag") that run the selector's
// "button-released", "button-cancelled-r", "button-pressed-r", "button-released-r", "button-enter",
// "button-exit" and "button-xbutton" (forwarding "xbutton") with that "index".
//
// With "button-width" "titles" the buttons are sized by their titles instead (fitButtonsToTitles):
// each gets the width of its title's text, as the button's text view "label" measures it, and
// kTitleMargin layout pixels on either side; what the row has beyond that widens the narrowest
// buttons first, toward one width, so that the row stays as even as its titles allow. While the
// titles together need more than the row has, the one that needs most loses its last character (a
// cut title ends in '.') and its whole title becomes the button's "hint". Every fit fills the
// row's width exactly in whole pixels, and a row whose width changes is fitted again.
//
// The row is rebuilt when the title list sends "values-changed" ("rebuild-buttons"). The old buttons
// are released through the event bridge. A rebuild keeps the active index while the item there keeps
// its key (the text after the last separator); a changed key, or a row now too short for the active
// index, selects button 0 as if the user had clicked it. A rebuild that fails part-way keeps only
// the buttons it made.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CRect.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CSelector : public CView {
    TML_OBJECT_CLASS(CSelector)

public:
    CSelector() = default;
    ~CSelector() override;

    // "active-button", the seven button events and "rebuild-buttons".
    static void describe(CClassBinder<CSelector>& binder);

    // The view's set-up, the separator, the title list followed, the row built, then "active-button"
    // applied without notice.
    [[nodiscard]] CErrorList* initChilds() override;

    // Builds the row afresh (see the file comment).
    [[nodiscard]] CErrorList* rebuildButtons();
    // Sizes the buttons of a "titles" row to the row's width as it is now and shortens the titles
    // that do not fit (see the file comment); nothing for another row or one without width.
    [[nodiscard]] CErrorList* fitButtonsToTitles();
    // The view's rectangles; a "titles" row whose width changed is fitted again.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // Applies the active state again without notice.
    [[nodiscard]] virtual CErrorList* refreshActiveButton();
    // Makes button index active (-1 when index names no button) and every other inactive; the same
    // index again does nothing. notify tells the overrides that the user chose the button.
    [[nodiscard]] virtual CErrorList* setActiveButton(int32_t index, bool notify);
    [[nodiscard]] virtual CErrorList* attrActiveButton(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onButtonEnter(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onButtonExit(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onButtonCancelledR(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onButtonPressedR(CAttrMap* arguments);
    // The button of "index" (-1 when missing or unreadable) made active with notice.
    [[nodiscard]] virtual CErrorList* onButtonReleased(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onButtonReleasedR(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onButtonXbutton(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onRebuildButtons();

    // The "index" argument read as CString::toInt reads it; -1 when missing or unreadable.
    static int32_t indexArgument(const CAttrMap* arguments);
    // The part of text after the last separator; the whole text without one (or with an empty
    // separator).
    static CString keyOf(const CString& text, const CString& separator);
    // The length of the next cut of a title shown with its first length units: one unit shorter,
    // or more so that it ends neither in a blank nor inside a surrogate pair; 0 when none is left.
    static int shorterCut(const CString& title, int length);
    // Whole-pixel widths that add up to room for buttons whose titles need needs[i] pixels. With
    // room to spare, a button gets the larger of its need and a level shared by the narrowest;
    // without, the smaller of its need and a level shared by the widest. Pixels left by rounding
    // the level go one each to the buttons at the level, from the left.
    static void shareWidth(const CArray<int32_t>& needs, int32_t room, CArray<int32_t>& widths);

    // Room in layout pixels between a fitted title and either edge of its button.
    static constexpr double kTitleMargin = 1.5;

    // -1: no button active; -2: never set, so that the next setActiveButton acts on any index.
    int32_t activeButton = -2;
    // The buttons of the row, in order; children of the selector.
    CArray<CObject*, 4> buttons;
    CTarget<CValueList*> buttonTitleList;
    CString separatorChar;
    // "button-width" is "titles"; the row's width at the last fit (-1 before one).
    bool isFittedToTitles = false;
    double fittedWidth = -1.0;
};

} // namespace tml
