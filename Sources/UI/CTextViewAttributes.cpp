// CTextView: the attribute handlers, initialisation (init, initChilds), the tab group and detach.
#include "Core/Application.h"
#include "Core/Log.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace tml {

namespace {

// The colour-table entries the text view names.
constexpr int32_t kTextViewHoverEntry = 0;
constexpr int32_t kTextViewSelectEntry = 1;
constexpr int32_t kTextViewSelectTextEntry = 2;
// The first of three consecutive text entries: "text-color1" and "text-color2" use this value plus
// 1 and plus 2, so entries 4 and 5 are taken as well. A new entry must not reuse those numbers.
constexpr int32_t kTextViewTextEntry = 3;

// A missing value reads as the empty string, so the handlers below need no null test of their own.
// The two helpers that follow do the same with false and 0.0.
CString textViewAttrText(const CAttrValue* value) {
    return value ? value->getString() : CString();
}

bool textViewAttrFlag(const CAttrValue* value) {
    return value && value->getBool();
}

double textViewAttrNumber(const CAttrValue* value) {
    return value ? value->getReal() : 0.0;
}

} // namespace

// ---- Initialisation -----------------------------------------------------------------------------

CErrorList* CTextView::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    disabledParagraphOpacity = getAttrReal(CString("disabled-paragraph-opacity"));
    separatorChar = getAttrString(CString("separator-char"));
    // Until it gets a cell of its own, the text shares the cell of the whole view.
    // CTextViewAutoScroll::updateTextCell tests for exactly this index before it adds a separate
    // cell.
    textCell = totalCellIndex;

    isAcceptEnter = getAttrBool(CString("is-accept-enter"));
    // With this flag or the single-click one set, onEditBoxTextChanged writes the typed text to
    // paragraph 0. Otherwise it writes to the selected paragraph.
    isEditboxOnDblclick = getAttrBool(CString("is-editbox-on-dblclick"));
    // Opening the edit box on a double click rules out the single-click ways.
    isEditboxOnSingleclick = !isEditboxOnDblclick && getAttrBool(CString("is-editbox-on-singleclick"));
    isEditboxOnClick = !isEditboxOnDblclick && getAttrBool(CString("is-editbox-on-click"));
    isSelectAllOnFocus = getAttrBool(CString("is-select-all-on-focus"));
    isVirtualKeyboardAllowed = getAttrBool(CString("is-virtual-keyboard-allowed"));
    // Kept in the view as well as in the model, because createEditBox passes the same limit on to
    // the edit box.
    maxParagraphLength = getAttrInt(CString("max-paragraph-length"));

    tabGroupPath = getAttrString(CString("tab-group"));
    // An empty path means no group, and detach makes the same test before it takes the view out
    // again. A failed join fails the whole initialisation.
    if (!tabGroupPath.isEmpty()) TML_CHECK_OWNER(joinTabGroup(), fullName());

    caretCell = addCell();
    hoverCell = addCell();
    selectionCell = addCell();
    for (int32_t& cell : textSelectionCells) cell = addCell();

    // Running init again replaces the model, and deleting a null pointer does nothing the first
    // time. The settings below go to the new model, so they must follow its creation.
    delete textWrapper;
    textWrapper = new CTextWrapper(this);
    CTextWrapper& model = *textWrapper;
    model.setPassword(getAttrBool(CString("is-password")));
    model.setReadOnly(getAttrBool(CString("is-read-only")));
    // A view that shows only names or what a user types reads no markup.
    model.setPlainText(getAttrBool(CString("is-plain-text")));
    model.setAcceptChars(getAttrString(CString("accept-chars")));
    model.setActivePrefix(getAttrString(CString("active-paragraph-prefix")));
    model.setAllowNoParagraphs(getAttrBool(CString("allow-no-paragraphs")));
    // The view keeps its own copy, because attrIsTextWrapped compares a new value with that copy
    // and not with the model's.
    isTextWrapped = getAttrBool(CString("is-text-wrapped"));
    model.setTextWrapped(isTextWrapped);
    model.setMaxParagraphLength(maxParagraphLength);
    // Taken from the model made above, so it has to be fetched again whenever the model is
    // replaced.
    selectionRects = model.selectionRects();

    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.setReportMissing(true);
    return nullptr;
}

// Fills the model from the first source that applies: a non-empty title, then "text-source" as a
// dynamic list, then the same attribute as a value list, and last the items written by hand on the
// view. The selection is set only after that.
CErrorList* CTextView::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    if (!textWrapper) return nullptr;
    CTextWrapper& model = *textWrapper;
    if (colorSlots) {
        colorSlots->setColorName(kTextViewTextEntry, getAttrString(CString("text-color")));
        colorSlots->setColorName(kTextViewTextEntry + 1, getAttrString(CString("text-color1")));
        colorSlots->setColorName(kTextViewTextEntry + 2, getAttrString(CString("text-color2")));
    }

    // A title, which its handler has made the only paragraph already, replaces any source.
    if (getAttrString(CString("title")).isEmpty()) {
        // The sources below start from an emptied model, so nothing that was there before mixes
        // with their paragraphs.
        model.clearParagraphs();
        const CString sourceAttr("text-source");
        textSourceDynList.init(this, CString(), CString(), nullptr, sourceAttr);
        // Only the attempt to resolve tells which kind of list "text-source" names. If it is no
        // dynamic list, the same attribute is tried as a value list in the other branch.
        if (textSourceDynList.resolve()) {
            dynListParentId = getAttrInt(CString("dynamic-list-parent-id"));
            dynListParentItem = getAttrInt(CString("dynamic-list-parent-item"));
            // Both kinds of source report their changes under the one name "text-source-update",
            // so the view needs a single reaction for either.
            textSourceDynList.listen(CString("dynamic-list-updated"), CString("text-source-update"));
            const CImage* arrow =
                CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
            // Just the first layer of the image is used. With no such image, or an image without
            // layers, the arrow stays null.
            subListArrow = arrow && !arrow->layers().isEmpty() ? arrow->layers()[0] : nullptr;
            TML_CHECK_OWNER(updateTextSource(), fullName());
        } else {
            textSourceValueList.init(this, CString(), CString(), nullptr, sourceAttr);
            textSourceValueList.setReportMissing(getAttrBool(CString("is-text-source-forced")));
            // The call to listen comes before the list is resolved, so it is made even when the
            // list is not found and the manual items are shown instead.
            textSourceValueList.listen(CString("values-changed"), CString("text-source-update"));
            if (textSourceValueList.resolve()) {
                TML_CHECK_OWNER(updateTextSource(), fullName());
            } else {
                COwnedArray<CString> items;
                CValueList::collectManualItems(this, items);
                for (const CString* item : items) model.addParagraph(*item);
                // The paragraphs were added directly here, without updateTextSource, so the new
                // content has to be measured in this branch.
                TML_CHECK_OWNER(measureContent(), fullName());
            }
        }
    }

    // The height of that many paragraphs, without the line-height modifier.
    const int32_t itemCount = getAttrInt(CString("max-item-count"));
    if (itemCount > 0 && !isReadOnly()) {
        const double height =
            itemCount * (model.ascent() + model.descent()) + (itemCount - 1) * model.paragraphSpacing();
        TML_CHECK_OWNER(setAttrReal(CString("max-text-height"), height, true), fullName());
    }
    // The index counts the paragraphs loaded above, so the selection must not be set before they
    // are in place.
    model.setSelectedParagraph(getAttrInt(CString("selected-paragraph")));
    // Sets a deadline 1.0 ahead on the render clock, counted from the end of the set-up and not
    // from init.
    keepSelectionVisibleUntil = renderClock() + 1.0;
    if (viewArea) viewArea->store()->addToMeasureList(viewArea);
    return nullptr;
}

// ---- The tab group ------------------------------------------------------------------------------

CString CTextView::tabGroupListPath(const CString& group) {
    // Dots separate the parts of an object path, so those in the group name become "--" and the
    // list stays one direct child of the root. Group "main.form" gives
    // ".tab-group-value-list-main--form". joinTabGroup drops the leading dot to get the child's
    // name.
    CString path(".tab-group-value-list-");
    for (int i = 0; i < group.length(); ++i) {
        if (group.unitAt(i) == '.')
            path.append("--");
        else
            path.appendUnit(group.unitAt(i));
    }
    return path;
}

// Adds this view's full name to the value list that the views of one group share under the root
// view. The first view to join creates the list, and later ones find it by the same path. It needs
// rootView to be set.
CErrorList* CTextView::joinTabGroup() {
    const CString path = tabGroupListPath(tabGroupPath);
    auto* list = dynamic_cast<CValueList*>(rootView->findObject(path));
    if (!list) {
        CObject* created = nullptr;
        TML_CHECK_OWNER(rootView->createChild(created, getAttrString(CString("value-list-manual-tag")),
                                              path.mid(1, -1), true, nullptr, nullptr),
                        fullName());
        // The tag comes from an attribute and could create another kind of object, so the cast
        // decides whether the result can serve as the list.
        list = dynamic_cast<CValueList*>(created);
        if (!list)
            return TML_ERROR(fullName(), "@tmlstr_CTextView_init_FailTabGroupValueList Unable to create tab "
                                         "group value list");
    }
    // The names are gathered in a separate array and handed back whole through setValues. The new
    // name goes last, so the list keeps the order in which the views joined.
    COwnedArray<CString> members;
    members.assign(list->values);
    members.add(fullName());
    TML_CHECK_OWNER(list->setValues(members), fullName());
    return nullptr;
}

// Undoes joinTabGroup. The lookup needs rootView and the view's full name, so it runs before the
// base class detaches. If the list cannot be found, there is nothing to undo.
void CTextView::detach() {
    if (!tabGroupPath.isEmpty() && rootView) {
        if (auto* list = dynamic_cast<CValueList*>(rootView->findObject(tabGroupListPath(tabGroupPath)))) {
            COwnedArray<CString> members;
            members.assign(list->values);
            for (int i = 0; i < members.count(); ++i) {
                // One join adds one name, so the search ends at the first match. Leaving the loop
                // at once also avoids going on with an index that the removal has shifted.
                if (*members[i] == fullName()) {
                    members.removeAt(i);
                    break;
                }
            }
            // This method returns nothing, so an error cannot be passed up. It is logged, and the
            // detaching goes on.
            CErrorList::logAndDelete(list->setValues(members));
        }
    }
    CView::detach();
}

// ---- Attribute handlers -------------------------------------------------------------------------

CErrorList* CTextView::attrFontName(CAttrValue* value) {
    const CString name = textViewAttrText(value);
    if (name.isEmpty())
        return TML_ERROR(fullName(), "@tmlstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is "
                                     "empty");
    // Without a model the name is not stored either, so setting the same name again after init
    // still takes effect.
    if (name == fontName || !textWrapper) return nullptr;
    // The name is kept only once its fonts are in the text model, so that a name that found
    // nothing is looked up again the next time it is set.
    auto* fonts = dynamic_cast<CFontObject*>(findObject(name));
    if (!fonts)
        return TML_ERROR(fullName(), "@tmlstr_CTextView_attrFontName_NoFont Font '%1' not found.", name);
    TML_CHECK_OWNER(textWrapper->setFontObject(fonts), fullName());
    fontName = name;
    // Other fonts change the size of the text, so the content is measured again.
    TML_CHECK_OWNER(measureContent(), fullName());
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphHoverable(CAttrValue* value) {
    if (textWrapper) textWrapper->setParagraphHoverable(textViewAttrFlag(value));
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphSelectable(CAttrValue* value) {
    if (textWrapper) textWrapper->setParagraphSelectable(textViewAttrFlag(value));
    return nullptr;
}

// The view's copy changes even when there is no model. init reads the attribute afresh and passes
// it to the model it creates.
CErrorList* CTextView::attrIsTextWrapped(CAttrValue* value) {
    const bool wrapped = textViewAttrFlag(value);
    if (wrapped == isTextWrapped) return nullptr;
    isTextWrapped = wrapped;
    if (textWrapper) textWrapper->setTextWrapped(wrapped);
    return nullptr;
}

CErrorList* CTextView::attrLineHeightModifier(CAttrValue* value) {
    // The attribute is in layout units and the model works in scaled ones: a modifier of 2 at a
    // uiScale of 1.5 reaches the model as 3. The paragraph spacing is converted the same way.
    if (textWrapper) textWrapper->setLineHeightModifier(textViewAttrNumber(value) * uiScale);
    return nullptr;
}

CErrorList* CTextView::attrParagraphSpacing(CAttrValue* value) {
    if (textWrapper) textWrapper->setParagraphSpacing(textViewAttrNumber(value) * uiScale);
    return nullptr;
}

CErrorList* CTextView::attrMaxTextHeight(CAttrValue* value) {
    // handleViewAreaUpdate fits the height only for a limit above 1.0, so 0, which a missing value
    // also gives, turns the fitting off.
    maxTextHeight = textViewAttrNumber(value);
    // Force the next layout pass to pass the rectangles again; the area update then applies the
    // limit.
    if (viewArea) {
        viewArea->markChanged();
        viewArea->store()->addToApplyList(viewArea);
    }
    return nullptr;
}

CErrorList* CTextView::attrTextAlignment(CAttrValue* value) {
    // Anything but the three names tested here, the empty string included, means centred. A
    // misspelt name therefore raises no error.
    const CString text = textViewAttrText(value);
    const int32_t alignment = text == "left"      ? CTextWrapper::kAlignLeft
                              : text == "right"   ? CTextWrapper::kAlignRight
                              : text == "justify" ? CTextWrapper::kAlignJustify
                                                  : CTextWrapper::kAlignCentre;
    if (!textWrapper || alignment == textWrapper->textAlignment()) return nullptr;
    textWrapper->setTextAlignment(alignment);
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrTextAlignmentV(CAttrValue* value) {
    // Only "top" aligns the text to the top. Every other value gives 0.
    const int32_t topAligned = textViewAttrText(value) == "top" ? 1 : 0;
    if (!textWrapper || topAligned == textWrapper->isTopAligned()) return nullptr;
    textWrapper->setTextAlignmentV(topAligned);
    requestRedraw();
    return nullptr;
}

// The six colour attributes name their entries and always redraw.
CErrorList* CTextView::attrParagraphHoverColor(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewHoverEntry, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrParagraphSelectColor(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewSelectEntry, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrParagraphSelectTextColor(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewSelectTextEntry, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrTextColor(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewTextEntry, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

// Sets entry 4, right after the main text colour. initChilds fills the same three text entries
// from their attributes, so both places must agree on the numbering.
CErrorList* CTextView::attrTextColor1(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewTextEntry + 1, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrTextColor2(CAttrValue* value) {
    if (colorSlots) colorSlots->setColorName(kTextViewTextEntry + 2, textViewAttrText(value));
    requestRedraw();
    return nullptr;
}

CErrorList* CTextView::attrTitle(CAttrValue* value) {
    // A view being edited keeps its text.
    if (hasFocus || !textWrapper) return nullptr;
    CTextWrapper& model = *textWrapper;
    const CString title = textViewAttrText(value);
    // Nothing is done only when the title is already the sole paragraph. With three paragraphs of
    // which the first equals the title, the text is still replaced, which leaves one.
    if (model.getParagraph(0)->text == title && model.paragraphCount() <= 1) return nullptr;
    titleText = title;
    model.clearParagraphs();
    model.addParagraph(titleText);
    TML_CHECK_OWNER(measureContent(), fullName());
    requestRedraw();
    return nullptr;
}

} // namespace tml
