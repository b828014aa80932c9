// CTextView: the temporary edit box. A request (or the one-shot timer of a slow second click) is
// recorded and carried out at the view's next area update, once the view is laid out: the box, a
// child "temp-editbox" made from "editbox-popup-tag", sits over the paragraph with its read-out
// holding the key focus; the read-out's blur reports the text, which the view writes back.
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace tml {

CErrorList* CTextView::openEditBox(int32_t index, bool check) {
    const CString renameEvent = check ? getAttrString(CString("editbox-can-rename-event")) : CString();
    if (!renameEvent.isEmpty()) {
        // The answering object opens the box itself when it allows the rename.
        const CString& targetPath = getAttrString(CString("editbox-can-rename-target"));
        if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath))
            TML_CHECK_OWNER(target->runEvent(renameEvent), fullName());
        return nullptr;
    }
    editBoxRequestIndex = index;
    isEditBoxPending = true;
    requestTextLayout();
    return nullptr;
}

CErrorList* CTextView::onEditBoxTimer() {
    if (editBoxTimer) {
        unlistenObject(editBoxTimer->fullName(), CString("tick"));
        editBoxTimer->releaseBridged();
        editBoxTimer = nullptr;
    }
    TML_CHECK_OWNER(openEditBox(-1, true), fullName());
    return nullptr;
}

namespace textvieweditbox {

// The box lies this far above the view.
constexpr int32_t kBoxZIndexLift = 10000;
// The keyboard of a box whose view names none.
const char* const kDefaultKeyboard = "ui:virtual-keyboard";

} // namespace textvieweditbox

CErrorList* CTextView::createEditBox() {
    using namespace textvieweditbox;
    closeEditBox();
    if (!textWrapper) return nullptr;
    const int32_t paragraph =
        editBoxRequestIndex >= 0 ? editBoxRequestIndex : textWrapper->selectedParagraph();
    textWrapper->updateLayout();
    const CTextParagraph* edited = textWrapper->getParagraph(paragraph);

    CAttrMap arguments;
    arguments.setFromText("accept-chars", getAttrString(CString("accept-chars")));
    const CString& keyboard = getAttrString(CString("virtual-keyboard-tag"));
    arguments.setFromText("virtual-keyboard-tag", keyboard.isEmpty() ? CString(kDefaultKeyboard) : keyboard);
    arguments.setInt("max-paragraph-length", maxParagraphLength);
    arguments.setFromText("placement", getAttrString(CString("editbox-placement")));
    arguments.setFromText("placement-match", fullName());
    arguments.setFromText("readout-placement", getAttrString(CString("editbox-readout-placement")));
    arguments.setFromText("readout-placement-match", fullName());
    arguments.setFromText("tab-group", getAttrString(CString("tab-group")));
    arguments.setFromText("text-alignment", getAttrString(CString("text-alignment")));
    arguments.setFromText("temp-editbox-owner", fullName());
    // The title is the paragraph's text as it stands; an empty one would leave the box empty.
    arguments.setLiteralText("title", edited->text.isEmpty() ? CString(" ") : edited->text);
    arguments.setInt("z-index", zIndex + kBoxZIndexLift);
    if (getAttrBool(CString("is-editbox-full"))) {
        arguments.setFromText("width", CString("100%"));
        arguments.setFromText("height", CString("100%"));
    } else {
        arguments.setFromText("width", CString("compact"));
        arguments.setFromText("height", CString("compact"));
        const double left = viewArea ? viewArea->value(CViewArea::varInnerLeft) : 0.0;
        CString border("L");
        border.append(CString::fromReal(left, 4));
        border.append(" T");
        border.append(CString::fromReal(edited->top / uiScale, 4));
        arguments.setFromText("outer-border", border);
        const CString& inner = getAttrString(CString("editbox-inner-border"));
        if (!inner.isEmpty()) arguments.setFromText("inner-border", inner);
    }

    CObject* box = nullptr;
    // Nothing is hidden until the box exists: a failed creation leaves every paragraph shown.
    TML_CHECK_OWNER(createChild(box, getAttrString(CString("editbox-popup-tag")), CString("temp-editbox"),
                                true, nullptr, &arguments),
                    fullName());
    editedParagraph = paragraph;
    editBoxName = box->fullName();
    CString readout = editBoxName;
    readout.append(".readout");
    // The focus moves to the new read-out before the view listens to it: the blur of a read-out
    // still focused from an earlier box (its release is deferred, and it has the same name) must
    // not reach this box.
    TML_CHECK_OWNER(requestKeyFocus(readout, true), fullName());
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    textWrapper->trackPointer(-1.0, -1.0, false);
    requestRedraw();
    return nullptr;
}

void CTextView::closeEditBox() {
    if (!editBoxName.isEmpty())
        if (CObject* box = findObject(editBoxName)) {
            CString readout = editBoxName;
            readout.append(".readout");
            unlistenObject(readout, CString("editbox-text-changed"));
            box->releaseBridged();
        }
    editBoxName = CString();
    editedParagraph = -1;
    requestRedraw();
}

CErrorList* CTextView::onEditBoxTextChanged(CAttrMap* arguments) {
    isDoubleClickPending = true;
    closeEditBox();
    if (!arguments || arguments->getBool(CString("is-cancelled")) || !textWrapper) return nullptr;
    CString text = arguments->getString(CString("text")).trim();
    if (text.isEmpty()) text = getAttrString(CString("editbox-empty-value")).trim();
    const int32_t paragraph =
        isEditboxOnDblclick || isEditboxOnSingleclick ? 0 : textWrapper->selectedParagraph();
    if (paragraph < 0 || paragraph >= textWrapper->paragraphCount()) return nullptr;
    if (textWrapper->getParagraph(paragraph)->text.trim() == text) return nullptr;
    // What was typed is kept and shown as typed, brackets and a leading "[N/A]" included.
    textWrapper->setParagraphText(paragraph, CTextWrapper::plainText(text));
    TML_CHECK_OWNER(measureContent(), fullName());
    TML_CHECK_OWNER(notifyTextChanged(), fullName());
    requestRedraw();
    TML_CHECK_OWNER(notifyScrollerUpdate(), fullName());
    TML_CHECK_OWNER(notifyEvent(CString("paragraph-text-changed"), false), fullName());
    return nullptr;
}

} // namespace tml
