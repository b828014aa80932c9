/*
 * Builds a row of buttons from a title list or a plain count, keeps at most one of them active
 * and, on request, sizes them to their titles. initChilds binds the list and makes the first row;
 * a later change of the list's values runs rebuildButtons again. Each button carries command
 * children that send its mouse events to the selector together with its index, and a left release
 * ends in setActiveButton. The fitting measures the shown titles, shortens them until they fit and
 * divides the row's width, again whenever the view's width changes. All of this works on the same
 * row and active index, so the row has to exist before an index is chosen.
 */
#include "UI/Controls/CSelector.h"

#include "Core/Application.h"
#include "Core/ObjectClass.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace selectorbase {

// The seven commands of a row button: its name, the button's event and the selector's event.
struct RowCommand {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};

// The third name of each row must be one bound in CSelector::describe. The "cmd-xbutton" row must
// stay last, at index 6, because rebuildButtons picks it out by position.
constexpr RowCommand kRowCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// The whole pixels a button needs for the title its text view "label" shows, with margin pixels
// on either side; the margins alone without a label.
int32_t titleNeed(CObject* button, double margin) {
    auto* label = dynamic_cast<CTextView*>(button->findChild(CString("label")));
    double widest = 0.0, height = 0.0;
    if (label && label->textWrapper) label->textWrapper->getTextSize(widest, height);
    // The small subtraction keeps rounding noise from costing a pixel: a text 30.2 wide with
    // margin 4 needs 38.2 and gets 39, while 38.0000001 stays 38.
    return int32_t(std::ceil(widest + 2.0 * margin - 1e-6));
}

// Gives the button the title text (as a literal) unless it shows it already.
CErrorList* showTitle(CObject* button, const CString& text) {
    // Skipping an equal title spares the button an attribute change, as fitButtonsToTitles sets
    // every title again on each run.
    if (CString::compare(button->getAttrString(CString("title")), text) == 0) return nullptr;
    return button->setAttrText(CString("title"), text, true);
}

} // namespace selectorbase

using namespace selectorbase;

// The "button-..." names are the run-event names in kRowCommands, and "rebuild-buttons" is the
// event initChilds names when it listens to the title list. Rename them in both places.
void CSelector::describe(CClassBinder<CSelector>& binder) {
    TML_BIND_ATTR(binder, "active-button", attrActiveButton);
    TML_BIND_EVENT_ARGS(binder, "button-released", onButtonReleased);
    TML_BIND_EVENT_ARGS(binder, "button-enter", onButtonEnter);
    TML_BIND_EVENT_ARGS(binder, "button-exit", onButtonExit);
    TML_BIND_EVENT_ARGS(binder, "button-cancelled-r", onButtonCancelledR);
    TML_BIND_EVENT_ARGS(binder, "button-pressed-r", onButtonPressedR);
    TML_BIND_EVENT_ARGS(binder, "button-released-r", onButtonReleasedR);
    TML_BIND_EVENT_ARGS(binder, "button-xbutton", onButtonXbutton);
    TML_BIND_EVENT(binder, "rebuild-buttons", onRebuildButtons);
}

// Dropped in the destructor's body, while the selector that the reference was initialised with
// still has all its members.
CSelector::~CSelector() {
    buttonTitleList.reset();
}

// Reads the index that rebuildButtons stored in the button's "param" child. No map, no "index" or
// a text that is not a number gives -1, which setActiveButton takes as no active button.
int32_t CSelector::indexArgument(const CAttrMap* arguments) {
    if (!arguments) return -1;
    if (!arguments->findAttr(CString("index"))) return -1;
    bool ok = false;
    const int32_t index = arguments->getString(CString("index")).toInt(-1, &ok);
    return ok ? index : -1;
}

// An item's identity is the part after its last separator, or the whole text without one. With "|"
// as separator, "Low|3" has the key "3" and the button shows "Low".
CString CSelector::keyOf(const CString& text, const CString& separator) {
    const int cut = text.findLast(separator);
    if (cut < 0) return text;
    return text.mid(cut + separator.length(), text.length() - cut - separator.length());
}

// The order matters: rebuildButtons needs the separator and the bound list, and setActiveButton
// can only find an index among buttons already made.
CErrorList* CSelector::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    separatorChar = getAttrString(CString("separator-char"));
    buttonTitleList.init(this, CString(), CString(), nullptr, CString("button-title-list"));
    buttonTitleList.listen(CString("values-changed"), CString("rebuild-buttons"));
    TML_CHECK_OWNER(rebuildButtons(), fullName());
    TML_CHECK_OWNER(setActiveButton(getAttrInt(CString("active-button")), false), fullName());
    return nullptr;
}

CErrorList* CSelector::rebuildButtons() {
    // 1. The active button's full title, then the old row handed to deferred release.
    CString activeTitle;
    // The title is copied before its button is released, since step 8 compares it with the new
    // row.
    for (int i = 0; i < buttons.count(); ++i) {
        CObject* button = buttons[i];
        if (i == activeButton) activeTitle = button->getAttrString(CString("real-title"));
        button->releaseBridged();
    }
    buttons.clear();

    // 2. The number of buttons and their texts.
    int32_t count = getAttrInt(CString("button-count"));
    COwnedArray<CString> titles;
    // A list that resolves overrides "button-count", even when it is empty and leaves no buttons.
    // Without a list the count stands and the buttons are titled "?".
    if (CValueList* list = buttonTitleList.resolve()) {
        for (int i = 0; i < list->count(); ++i) titles.add(new CString(list->rawValue(i)));
        count = titles.count();
    }
    if (count < 0) count = 0;

    // 3. The attributes every button shares.
    CAttrMap shared;
    const CString& innerBorder = getAttrString(CString("button-inner-border"));
    // Options left empty are not put into the map, so the selector passes no such attribute to its
    // buttons.
    if (!innerBorder.isEmpty()) shared.setFromText("inner-border", innerBorder);
    shared.setInt("is-right-click-allowed", getAttrBool(CString("is-right-click-allowed")) ? 1 : 0);
    shared.setFromText("placement", CString("left"));
    // A row sized by its titles starts balanced; fitButtonsToTitles gives the widths.
    const CString& width = getAttrString(CString("button-width"));
    isFittedToTitles = width == "titles";
    shared.setFromText("width", isFittedToTitles ? CString("balanced") : width);
    const CString& height = getAttrString(CString("button-height"));
    if (!height.isEmpty()) shared.setFromText("height", height);
    const CString& color = getAttrString(CString("button-color"));
    if (!color.isEmpty()) shared.setFromText("color", color);

    const CString buttonTag = getAttrString(CString("button-tag"));
    const CString paramsTag = getAttrString(CString("run-event-params-tag"));
    const CString paramTag = getAttrString(CString("param-data-tag"));
    const CString commandTag = getAttrString(CString("view-command-tag"));

    // 5. The buttons; only those actually made enter the row.
    for (int32_t i = 0; i < count; ++i) {
        // One map serves the whole row, so the entries that differ per button are set anew on each
        // pass.
        shared.setInt("is-active", i == activeButton ? 1 : 0);
        if (i < titles.count()) {
            const CString& text = *titles[i];
            shared.setFromText("real-title", text);
            const int cut = separatorChar.isEmpty() ? -1 : text.findLast(separatorChar);
            shared.setFromText("title", cut < 0 ? text : text.mid(0, cut));
        } else {
            shared.setFromText("real-title", CString("?"));
            shared.setFromText("title", CString("?"));
        }
        CString name("button");
        name.append(CString::fromInt(i));
        CObject* button = nullptr;
        CErrorList* error = createChild(button, buttonTag, name, true, nullptr, &shared);
        // Added before the error is looked at, so that a button made despite an error is still in
        // the row and the next rebuild releases it.
        if (button) buttons.add(button);
        if (error) return TML_PASS(error, fullName());

        CObject* params = nullptr;
        TML_CHECK_OWNER(
            button->createChild(params, paramsTag, CString("run-event-params"), true, nullptr, nullptr),
            fullName());
        CAttrMap paramAttributes;
        paramAttributes.setFromText("attr", CString("index"));
        paramAttributes.setInt("value", i);
        CObject* param = nullptr;
        TML_CHECK_OWNER(
            params->createChild(param, paramTag, CString("param"), true, nullptr, &paramAttributes),
            fullName());

        // The commands find both the selector and the index parameters by full name, so the
        // parameters are created first.
        CAttrMap commandAttributes;
        commandAttributes.setString("run-event-target", fullName());
        commandAttributes.setString("run-event-params", params->fullName());
        for (const RowCommand& command : kRowCommands) {
            commandAttributes.setFromText("on-event", CString(command.onEvent));
            commandAttributes.setFromText("run-event", CString(command.runEvent));
            // Once set, this entry stays in the shared map and would reach any command made
            // afterwards, which is why its row comes last.
            if (&command == &kRowCommands[6])
                commandAttributes.setFromText("run-event-forward-params", CString("xbutton"));
            CObject* made = nullptr;
            TML_CHECK_OWNER(button->createChild(made, commandTag, CString(command.name), true, nullptr,
                                                &commandAttributes),
                            fullName());
        }
    }

    // 6. Fitted to the titles and placed at once, 7. the active state applied again.
    TML_CHECK_OWNER(fitButtonsToTitles(), fullName());
    // The widths just set are attributes; the layout pass applies them now.
    if (viewArea) TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
    TML_CHECK_OWNER(refreshActiveButton(), fullName());

    // 8. The item at the active index must keep its key; a row now too short for the index counts as
    // a changed key.
    if (activeButton >= 0 && !activeTitle.isEmpty()) {
        bool same = false;
        if (activeButton < buttons.count()) {
            const CString now = buttons[activeButton]->getAttrString(CString("real-title"));
            // Only keys are compared, so a relabelled item stays active: "Low|3" may become
            // "Bass|3", but "Low|4" at the same index moves the selection to the first button.
            same = CString::compare(keyOf(activeTitle, separatorChar), keyOf(now, separatorChar)) == 0;
        }
        if (!same) {
            // The active index may already be 0, and setActiveButton returns early on an unchanged
            // index; -2 makes it go through the row. In an empty row it ends at -1.
            activeButton = -2;
            TML_CHECK_OWNER(setActiveButton(0, true), fullName());
        }
    }
    return nullptr;
}

// Works in whole pixels of the view's current width. Without a view area or usable room it changes
// nothing and leaves fittedWidth alone, so a later area update with another width can fit the row.
CErrorList* CSelector::fitButtonsToTitles() {
    if (!isFittedToTitles || !viewArea || buttons.isEmpty()) return nullptr;
    const double width = viewArea->value(CViewArea::varWidth);
    const int32_t room = int32_t(std::floor(width - viewArea->value(CViewArea::varInnerLeft) -
                                            viewArea->value(CViewArea::varInnerRight) + 1e-6));
    if (room <= 0) return nullptr;
    // Recorded before any width attribute is set, so that an area update at the same row width
    // does not start another fitting.
    fittedWidth = width;
    const double scale = uiScale > 0.0 ? uiScale : 1.0;
    const double margin = kTitleMargin * scale;

    // 1. Every title whole, and what it needs.
    COwnedArray<CString> wholeTitles;
    CArray<int> lengths;
    CArray<int32_t> needs;
    int64_t total = 0;
    for (CObject* button : buttons) {
        const CString& text = button->getAttrString(CString("real-title"));
        const int cut = separatorChar.isEmpty() ? -1 : text.findLast(separatorChar);
        const CString* whole = wholeTitles.add(cut < 0 ? text : text.mid(0, cut));
        // titleNeed measures the text the label shows, so the whole title has to be set before it
        // is measured; this also undoes an earlier shortening.
        TML_CHECK_OWNER(showTitle(button, *whole), fullName());
        lengths.add(whole->length());
        needs.add(titleNeed(button, margin));
        total += needs[needs.count() - 1];
    }

    // 2. While they need more than the row has, the title that needs most loses a character.
    while (total > room) {
        int widest = -1;
        // Titles that cannot be cut are passed over; between equal needs the leftmost is chosen.
        for (int i = 0; i < buttons.count(); ++i)
            if (shorterCut(*wholeTitles[i], lengths[i]) > 0 && (widest < 0 || needs[i] > needs[widest]))
                widest = i;
        if (widest < 0) break;
        lengths[widest] = shorterCut(*wholeTitles[widest], lengths[widest]);
        // Cut from the whole title, not from the shown text, so the periods do not pile up. The
        // need is measured again, as the added period takes room too.
        CString cut = wholeTitles[widest]->mid(0, lengths[widest]);
        cut.append(".");
        TML_CHECK_OWNER(showTitle(buttons[widest], cut), fullName());
        total -= needs[widest];
        needs[widest] = titleNeed(buttons[widest], margin);
        total += needs[widest];
    }

    // 3. The widths; a shortened title is its button's hint.
    CArray<int32_t> widths;
    shareWidth(needs, room, widths);
    for (int i = 0; i < buttons.count(); ++i) {
        CObject* button = buttons[i];
        const CString& whole = *wholeTitles[i];
        const CString& hint = button->getAttrString(CString("hint"));
        // A shortened title replaces the hint. Otherwise the hint is cleared only when it equals
        // the whole title, so a different one is kept.
        if (lengths[i] < whole.length())
            TML_CHECK_OWNER(button->setAttrText(CString("hint"), whole, true), fullName());
        else if (!hint.isEmpty() && CString::compare(hint, whole) == 0)
            TML_CHECK_OWNER(button->setAttrText(CString("hint"), CString(), true), fullName());
        // The shares are in pixels but the attribute is multiplied by the interface scale: at
        // scale 1.5, 90 pixels are written as 60.
        TML_CHECK_OWNER(button->setAttrReal(CString("width"), widths[i] / scale, true), fullName());
    }
    return nullptr;
}

// Gives the longest shorter length allowed, at least 1, or 0 when there is none. "Low Cut" goes
// from 7 to 6, 5 and then 3, because 4 would end in the blank.
int CSelector::shorterCut(const CString& title, int length) {
    // Never after a blank or between the halves of a surrogate pair.
    for (int n = length - 1; n >= 1; --n) {
        const uint32_t last = title.unitAt(n - 1);
        if (last != ' ' && !(last >= 0xD800 && last < 0xDC00)) return n;
    }
    return 0;
}

// With room to spare the narrowest buttons are raised to a common level, otherwise the widest are
// lowered to one. Needs 50, 80, 120 in 301 pixels: level 101 exceeds 80, so two buttons share 181
// at 90.5, giving 91, 90, 120. In 200 pixels: level 70 is below 80, so two share 150, giving 50,
// 75, 75.
void CSelector::shareWidth(const CArray<int32_t>& needs, int32_t room, CArray<int32_t>& widths) {
    widths.clear();
    const int count = needs.count();
    if (count == 0) return;
    int64_t total = 0;
    for (const int32_t need : needs) total += need;
    const bool spare = total <= room;

    // The level: tried with the k narrowest (spare) or widest buttons at it, the others at their
    // needs, until the next button's need lies beyond it.
    CArray<int32_t> sorted;
    for (const int32_t need : needs) sorted.add(need);
    if (spare)
        std::sort(sorted.begin(), sorted.end());
    else
        std::sort(sorted.begin(), sorted.end(), [](int32_t a, int32_t b) { return a > b; });
    double level = 0.0;
    int64_t rest = total;
    for (int k = 1; k <= count; ++k) {
        rest -= sorted[k - 1];
        level = double(room - rest) / k;
        // The test for the last button comes first, as sorted[k] does not exist there.
        if (k == count || (spare ? level <= sorted[k] : level >= sorted[k])) break;
    }
    level = std::max(level, 0.0);

    // Whole pixels: the level rounded down, the pixels that leaves one each from the left.
    CArray<int> levelled;
    int64_t used = 0;
    for (int i = 0; i < count; ++i) {
        // A need equal to the level counts as levelled; its width is the same either way.
        const bool atLevel = spare ? needs[i] <= level : needs[i] >= level;
        if (atLevel) levelled.add(i);
        widths.add(atLevel ? int32_t(std::floor(level)) : needs[i]);
        used += widths[i];
    }
    // Rounding down leaves less than one pixel per levelled button, so no button gets two. The
    // empty test also guards the modulo.
    for (int i = 0; used < room && !levelled.isEmpty(); i = (i + 1) % levelled.count(), ++used)
        ++widths[levelled[i]];
}

// The base class runs first, then the width is compared; the tolerance keeps tiny differences from
// measuring all titles again.
CErrorList* CSelector::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    if (isFittedToTitles && viewArea && std::fabs(viewArea->value(CViewArea::varWidth) - fittedWidth) > 1e-3)
        TML_CHECK_OWNER(fitButtonsToTitles(), fullName());
    return nullptr;
}

CErrorList* CSelector::refreshActiveButton() {
    TML_CHECK_OWNER(setActiveButton(activeButton, false), fullName());
    return nullptr;
}

// An index outside the row clears "is-active" on every button and leaves activeButton at -1, so
// afterwards it names an existing button or none.
CErrorList* CSelector::setActiveButton(int32_t index, bool /*notify*/) {
    if (index == activeButton) return nullptr;
    activeButton = -1;
    for (int32_t i = 0; i < buttons.count(); ++i) {
        if (i == index) activeButton = i;
        TML_CHECK_OWNER(buttons[i]->setAttrInt(CString("is-active"), i == index ? 1 : 0, true), fullName());
    }
    return nullptr;
}

// A missing value counts as 0 and selects the first button.
CErrorList* CSelector::attrActiveButton(CAttrValue* value) {
    TML_CHECK_OWNER(setActiveButton(value ? value->getInt() : 0, false), fullName());
    return nullptr;
}

CErrorList* CSelector::onButtonEnter(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onButtonExit(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onButtonCancelledR(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onButtonPressedR(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onButtonReleased(CAttrMap* arguments) {
    TML_CHECK_OWNER(setActiveButton(indexArgument(arguments), true), fullName());
    return nullptr;
}

CErrorList* CSelector::onButtonReleasedR(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onButtonXbutton(CAttrMap*) {
    return nullptr;
}

CErrorList* CSelector::onRebuildButtons() {
    TML_CHECK_OWNER(rebuildButtons(), fullName());
    return nullptr;
}

} // namespace tml
