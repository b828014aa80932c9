// CTextView: paragraphs from a text source (a dynamic list or a value list).
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace tml {

namespace {

// The text before the last occurrence of separator (code unit by code unit, either width); the
// whole text when separator is empty or does not occur.
CString textSourceCut(const CString& text, const CString& separator) {
    const int length = separator.length();
    if (length == 0) return text;
    for (int start = text.length() - length; start >= 0; --start) {
        int i = 0;
        while (i < length && text.unitAt(start + i) == separator.unitAt(i)) ++i;
        if (i == length) return text.mid(0, start);
    }
    return text;
}

} // namespace

CErrorList* CTextView::onTextSourceUpdate() {
    TML_CHECK_OWNER(updateTextSource(), fullName());
    return nullptr;
}

CErrorList* CTextView::updateTextSource() {
    if (!textWrapper) return nullptr;
    CTextWrapper& model = *textWrapper;
    isShowingNoItemsTitle = false;
    model.clearParagraphs();

    if (CDynList* list = textSourceDynList.resolve()) {
        dynListId = list->getSubList(dynListParentId, dynListParentItem);
        list->getItems(dynListId, sourceItems);
        for (int32_t i = 0; i < sourceItems.count(); ++i) {
            CString text = textSourceCut(*sourceItems[i], separatorChar);
            if (list->isItemUnavailable(dynListId, i)) text = markUnavailable(text, false);
            model.addParagraph(text);
        }
        model.setActiveParagraph(list->getSelectedIndex(dynListId));
    } else if (CValueList* values = textSourceValueList.resolve()) {
        sourceItems.assign(values->values);
        const int32_t single = getAttrInt(CString("text-source-single-value"));
        if (single < 0) {
            for (const CString* item : sourceItems) model.addParagraph(textSourceCut(*item, separatorChar));
        } else if (single < sourceItems.count()) {
            model.addParagraph(textSourceCut(*sourceItems[single], separatorChar));
        } else {
            model.addParagraph(CString());
        }
    }

    // Only a model that allows no paragraphs stays empty after its layout.
    model.updateLayout();
    if (model.paragraphCount() == 0) {
        TML_CHECK_OWNER(setAttrInt(CString("is-disabled"), 1, true), fullName());
        model.addParagraph(getAttrString(CString("no-items-title")));
        isShowingNoItemsTitle = true;
    } else {
        TML_CHECK_OWNER(setAttrInt(CString("is-disabled"), 0, true), fullName());
    }
    TML_CHECK_OWNER(measureContent(), fullName());
    refreshHighlightCells();
    requestRedraw();
    return nullptr;
}

} // namespace tml
