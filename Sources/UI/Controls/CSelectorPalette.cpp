/*
 * Translates between palette names and button positions. initChilds copies the names out of the
 * palette object and colours the buttons after them; from then on a name becomes an index through
 * findPalette, and an index becomes the name written to the shared attribute. Names come in
 * through attrPaletteName and end in "active-button", while setActiveButton covers the way back.
 * Before initChilds has run the list is empty, so a name finds no button and gives -1.
 */
#include "UI/Controls/CSelectorPalette.h"

#include "Core/ObjectClass.h"

namespace tml {

void CSelectorPalette::describe(CClassBinder<CSelectorPalette>& binder) {
    TML_BIND_ATTR(binder, "palette-name", attrPaletteName);
}

CSelectorPalette::~CSelectorPalette() {
    sharedAttribute.reset();
    paletteNames.setCount(0); // last to first
}

int32_t CSelectorPalette::findPalette(const CString& name) const {
    for (int32_t i = 0; i < paletteNames.count(); ++i)
        if (CString::compare(*paletteNames[i], name) == 0) return i;
    return -1;
}

CErrorList* CSelectorPalette::initChilds() {
    const CObject* palettes = findObject(CString("shared::pal"));
    if (!palettes)
        return TML_ERROR(fullName(),
                         "@tmlstr_CSelectorPalette_init_NoPalettes Unable to locate palette object "
                         "'shared::pal'.");
    // Emptied first, so that a repeated initChilds does not append the names a second time.
    paletteNames.setCount(0);
    for (int i = 0; i < palettes->childCount(); ++i)
        paletteNames.add(new CString(palettes->child(i)->getAttrString(CString("name"))));
    // The count is set before the base class set-up because buttons is read right after it; button
    // i must stand for name i.
    TML_CHECK_OWNER(setAttrInt(CString("button-count"), paletteNames.count(), true), fullName());

    TML_CHECK_OWNER(CSelector::initChilds(), fullName());

    for (int32_t i = 0; i < buttons.count() && i < paletteNames.count(); ++i) {
        CString color("PalIcon");
        color.append(*paletteNames[i]);
        TML_CHECK_OWNER(buttons[i]->setAttribute(CString("color"), color, true), fullName());
    }
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    TML_CHECK_OWNER(
        setAttrInt(CString("active-button"), findPalette(getAttrString(CString("palette-name"))), true),
        fullName());
    return nullptr;
}

CErrorList* CSelectorPalette::attrPaletteName(CAttrValue* value) {
    const CString name = value ? value->getString() : CString();
    TML_CHECK_OWNER(setAttrInt(CString("active-button"), findPalette(name), true), fullName());
    return nullptr;
}

CErrorList* CSelectorPalette::setActiveButton(int32_t index, bool notify) {
    // Kept from before the base call, so that the comparison below can tell a real change from a
    // click on the button already active.
    const int32_t before = activeButton;
    TML_CHECK_OWNER(CSelector::setActiveButton(index, notify), fullName());
    // Only the user's choice of another palette is stored, and only while a button names it.
    if (activeButton == before || !notify || activeButton < 0 || activeButton >= paletteNames.count())
        return nullptr;
    if (CSharedAttribute* shared = sharedAttribute.resolve())
        TML_CHECK_OWNER(shared->storeValue(*paletteNames[activeButton]), fullName());
    return nullptr;
}

} // namespace tml
