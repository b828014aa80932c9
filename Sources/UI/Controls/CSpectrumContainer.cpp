/*
 * Keeps one item record per spectrum and brings the child views in line with these records. A
 * parameter change is written into the items first; applyItem then makes, updates or releases the
 * views, so the views never feed anything back into the items. Slot changes pass through
 * updateImportSlots into updateImportColors and from there to applyLiveItems, while stored spectra
 * take a separate path through updateStaticSpectra, which also rebuilds the labels. init has to
 * fill in the main and underlay items before initChilds makes their views. The freeze, reset and
 * level curve calls reach the views through the pointers in the items.
 */
#include "UI/Controls/CSpectrumContainer.h"

#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CSpectrum.h"

#include <cmath>

namespace tml {

namespace spectrumcontainer {

// Import slots and stored spectra a description or parameter may ask for.
constexpr int32_t kMaxItems = 4096;

// Rounds a parameter value to an int32. NaN and both infinities read as 0, and finite values
// outside the range stop at its ends, so 3000000000 gives 2147483647. The limits come before the
// cast because converting a double that does not fit is undefined.
int32_t roundedInt(double value) {
    const double r = std::isfinite(value) ? roundHalfAway(value) : 0.0;
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(r);
}

double firstValue(CUIParam* param, int32_t element, int32_t group) {
    CUIParamValue value;
    return param->getValue(value, element, group)[0];
}

// Keeps a count from a description or parameter within 0 to kMaxItems, so that it can size an
// array or bound a loop.
int32_t limitedCount(int32_t count) {
    return count < 0 ? 0 : (count > kMaxItems ? kMaxItems : count);
}

} // namespace spectrumcontainer

using namespace spectrumcontainer;

void CSpectrumContainer::describe(CClassBinder<CSpectrumContainer>& binder) {
    TML_BIND_EVENT_ARGS(binder, "freeze", onFreeze);
    TML_BIND_EVENT(binder, "specstatic-list-ready", onSpecstaticListReady);
    TML_BIND_EVENT(binder, "update-slot-names", onUpdateSlotNames);
}

CSpectrumContainer::~CSpectrumContainer() {
    importItems.clear();
    staticItems.clear();
}

void CSpectrumContainer::setItemCount(COwnedArray<CSpectrumContainerItem>& items, int32_t count) {
    items.setCount(limitedCount(count));
}

// ---- Set-up -------------------------------------------------------------------------------------

CErrorList* CSpectrumContainer::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    importSlotCount = getAttrInt(CString("import-slot-count"));
    // A negative count leaves the array as it is. The count is only a start: the slot and colour
    // updates add items when their parameter has more elements.
    if (importSlotCount >= 0) setItemCount(importItems, importSlotCount);
    isExtractImportColorFromSlotName = getAttrBool(CString("is-extract-import-color-from-slot-name"));
    useUnderlay = getAttrBool(CString("use-underlay"));

    vizExchange.init(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
    vizExchange.setReportMissing(true);
    // When the slot names change, the import slots are read again, because an import colour may
    // come from its slot's name.
    vizExchange.listen(CString("export-slot-names-changed"), CString("update-slot-names"));

    mainItem.isActive = true;
    mainItem.extraVizName = getAttrString(CString("viz-name-extra"));
    const CString& extraSelector = getAttrString(CString("group-selector-extra"));
    // Without this selector the underlay item stays inactive and applyItem makes no view for it.
    if (!extraSelector.isEmpty()) {
        underlayItem.groupSelector = extraSelector;
        underlayItem.isActive = true;
        underlayItem.extraVizName = mainItem.extraVizName;
    }

    setItemCount(staticItems, getAttrInt(CString("static-spectrum-count-max")));
    // The mark has to be set before applyItem first sees the item, since it decides which
    // attributes the view is created with. The items stay inactive until updateStaticSpectra runs.
    for (CSpectrumContainerItem* item : staticItems) item->isStatic = true;

    staticListTarget.init(this, CString(), CString(), nullptr, CString("export-specstatic-list"));
    const CString listPath = staticListTarget.getPath();
    if (listPath.isEmpty() || staticListTarget.resolve()) return nullptr;
    // The label list comes later in the description: wait for it.
    listenObject(getFullName(listPath), CString("view-ready"), CString("specstatic-list-ready"));
    return nullptr;
}

CErrorList* CSpectrumContainer::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    // Stored spectra are left out here: their views need all five static parameters and come with
    // updateStaticSpectra.
    TML_CHECK_OWNER(applyLiveItems(), fullName());
    return nullptr;
}

// ---- Items and their views ----------------------------------------------------------------------

CErrorList* CSpectrumContainer::createSpectrumView(CSpectrum*& view, const CString& groupSelector,
                                                   const CString& vizName,
                                                   const CSpectrumContainerItem& item) {
    CAttrMap attributes;
    attributes.setInt("is-hidden", item.isEnabled ? 0 : 1);
    attributes.setInt("color-index", item.colorIndex);
    attributes.setInt("export-slot", item.exportSlot);
    attributes.setInt("export-group", -1);
    attributes.setReal("gain-shift", item.gainShift);
    // Items with export slot -1, stored spectra included, get 100, and those showing an export
    // slot get 1.
    attributes.setString("z-index", CString(item.exportSlot >= 0 ? "1 ^" : "100 ^"));
    if (!groupSelector.isEmpty()) attributes.setString("group-selector", groupSelector);
    // Only an extra view is passed a name here, and it is drawn fainter. For the item's first view
    // the name is empty and the template's own "viz-name" stays in force.
    if (!vizName.isEmpty()) {
        attributes.setReal("draw-opacity", 0.55);
        attributes.setString("viz-name", vizName);
    }
    // A static view must not have a "viz-name", so the template's is replaced by an empty one.
    if (item.isStatic) {
        attributes.setInt("is-static", 1);
        attributes.setString("viz-name", CString());
    }
    view = nullptr;
    TML_CHECK_OWNER(createChild(view, getAttrString(CString("spectrum-tag")), CString("spectrum"), true,
                                &attributes, nullptr),
                    fullName());
    return nullptr;
}

// Brings an item's views in line with its fields, in one of three ways: an inactive item loses its
// views, an item with views for the right slot has them updated in place, and otherwise new ones
// are made. The slot is given to a view at creation, so going from slot 2 to 5 releases both views
// and makes new ones.
CErrorList* CSpectrumContainer::applyItem(CSpectrumContainerItem& item) {
    if (item.builtSlot != item.exportSlot || !item.isActive) {
        if (item.view) item.view->releaseBridged();
        if (item.extraView) item.extraView->releaseBridged();
        // The release itself happens later, so the pointers are dropped now and no freeze, reset
        // or curve request can reach a view that is on its way out.
        item.view = nullptr;
        item.extraView = nullptr;
        if (!item.isActive) return nullptr;
    }
    // Only these three attributes follow later changes; the group selector and the viz names count
    // at creation alone. A disabled item keeps its views, hidden.
    if (item.view) {
        for (CSpectrum* view : {item.view, item.extraView}) {
            if (!view) continue;
            TML_CHECK_OWNER(view->setAttrInt(CString("is-hidden"), item.isEnabled ? 0 : 1, true), fullName());
            TML_CHECK_OWNER(view->setAttrInt(CString("color-index"), item.colorIndex, true), fullName());
            TML_CHECK_OWNER(view->setAttrReal(CString("gain-shift"), item.gainShift, true), fullName());
        }
        return nullptr;
    }
    TML_CHECK_OWNER(createSpectrumView(item.view, item.groupSelector, CString(), item), fullName());
    if (!item.extraVizName.isEmpty() && !item.isStatic) {
        CSpectrumContainerItem extra = item;
        TML_CHECK_OWNER(createSpectrumView(item.extraView, item.groupSelector, item.extraVizName, extra),
                        fullName());
    }
    // Noted only after the views were made, so that the next call with the same slot updates them
    // instead of making them again.
    item.builtSlot = item.exportSlot;
    return nullptr;
}

CErrorList* CSpectrumContainer::applyLiveItems() {
    TML_CHECK_OWNER(applyItem(underlayItem), fullName());
    TML_CHECK_OWNER(applyItem(mainItem), fullName());
    for (CSpectrumContainerItem* item : importItems) TML_CHECK_OWNER(applyItem(*item), fullName());
    return nullptr;
}

// ---- UI parameters ------------------------------------------------------------------------------

void CSpectrumContainer::performRegisterUIParam(CUIParam* param) {
    // The pointers kept here are what updateParamState compares with; a parameter of another name
    // is ignored.
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-import-slots")
        uiParamImportSlots = param;
    else if (name == "ui-param-import-color")
        uiParamImportColor = param;
    else if (name == "ui-param-spectrum-underlay-group")
        uiParamSpecUnderlayGroup = param;
    else if (name == "ui-param-static-color")
        uiParamStaticColor = param;
    else if (name == "ui-param-static-data")
        uiParamStaticData = param;
    else if (name == "ui-param-static-enable")
        uiParamStaticEnable = param;
    else if (name == "ui-param-static-name")
        uiParamStaticName = param;
    else if (name == "ui-param-static-shift")
        uiParamStaticShift = param;
}

CErrorList* CSpectrumContainer::updateParamState(CUIParam* param, int32_t, int32_t) {
    // Null has to be turned away first: the member of an unregistered parameter is null too and
    // would compare equal, and updateImportSlots uses its parameter unchecked.
    if (!param) return nullptr;
    if (param == uiParamImportColor || param == uiParamSpecUnderlayGroup) return updateImportColors();
    if (param == uiParamImportSlots) return updateImportSlots();
    if (param == uiParamStaticColor || param == uiParamStaticData || param == uiParamStaticEnable ||
        param == uiParamStaticName || param == uiParamStaticShift)
        return updateStaticSpectra();
    return nullptr;
}

CErrorList* CSpectrumContainer::updateImportColors() {
    CUIParam* colors = uiParamImportColor;
    if (!colors) return nullptr;
    const int32_t elements = limitedCount(colors->getElementCount(-1));
    // Element 0 is the main colour, element 1 the underlay's, and element i from 2 on belongs to
    // import item i - 2. With 3 import items and 4 elements the loop runs to 5, so that each item
    // gets a colour.
    const int32_t n = importItems.count() + 2 > elements ? importItems.count() + 2 : elements;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = roundedInt(firstValue(colors, i, -1));
        if (i == 0) {
            mainItem.colorIndex = v;
        } else if (i == 1) {
            if (!useUnderlay) {
                underlayItem.colorIndex = v;
            } else {
                if (!uiParamSpecUnderlayGroup)
                    return TML_ERROR(fullName(),
                                     "@tmlstr_CSpectrumContainer_updateParamState_NoUnderlayGroup "
                                     "Unable to find underlay group UI parameter.");
                // The value is a group number plus one: 3 takes the main colour, element 0, from
                // group 2. A value below 1 gives colour 0.
                const int32_t g = roundedInt(firstValue(uiParamSpecUnderlayGroup, 0, -1));
                underlayItem.colorIndex = g < 1 ? 0 : roundedInt(firstValue(colors, 0, g - 1));
            }
        } else if (!isExtractImportColorFromSlotName && i - 1 <= kMaxItems) {
            // Element 4 needs three items and colours importItems[2]. Items added here are
            // inactive and get no view until the slot parameter gives them a slot.
            if (importItems.count() < i - 1) setItemCount(importItems, i - 1);
            importItems[i - 2]->colorIndex = v;
        }
    }
    TML_CHECK_OWNER(applyLiveItems(), fullName());
    return nullptr;
}

CErrorList* CSpectrumContainer::updateImportSlots() {
    CUIParam* slots = uiParamImportSlots;
    // Every item starts out inactive; the loop below covers them all and activates those with a
    // slot.
    for (CSpectrumContainerItem* item : importItems) {
        item->isActive = false;
        item->extraVizName = mainItem.extraVizName;
    }
    const int32_t elements = limitedCount(slots->getElementCount(-1));
    const int32_t n = importItems.count() > elements ? importItems.count() : elements;
    // Stays null when the colours come from the colour parameter, which skips the lookup below.
    CVizExchange* exchange = isExtractImportColorFromSlotName ? vizExchange.resolve() : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // An item beyond the parameter's elements has no slot (rather than the element rule's
        // stand-in value).
        const int32_t v = i < elements ? roundedInt(firstValue(slots, i, -1)) : 0;
        if (importItems.count() < i + 1) setItemCount(importItems, i + 1);
        CSpectrumContainerItem& item = *importItems[i];
        // The parameter holds the slot plus one: 3 means export slot 2, and 0 means none and
        // leaves the item inactive.
        item.exportSlot = v - 1;
        item.isActive = v >= 1;
        if (exchange) {
            CString name;
            // Starts negative, so that an item keeps its colour when the lookup gives none.
            int32_t color = -1;
            exchange->getExportSlotInfo(v - 1, name, color);
            if (color >= 0) item.colorIndex = color;
        }
    }
    // The colour update also applies the items to their views when the colour parameter is
    // registered, so slots and colours reach them in one pass.
    return updateImportColors();
}

CErrorList* CSpectrumContainer::onUpdateSlotNames() {
    if (!uiParamImportSlots) return nullptr;
    return updateImportSlots();
}

// Runs before the label list existed could only bring the views up to date; this one adds the
// labels.
CErrorList* CSpectrumContainer::onSpecstaticListReady() {
    return updateStaticSpectra();
}

double CSpectrumContainer::parseShift(const CString& text) {
    // Held in a local because the character pointer below points into it.
    const CString narrow = text.narrowed();
    const char* s = narrow.chars8();
    const int length = narrow.length();
    int at = 0;
    bool negative = false;
    if (at < length && s[at] == '-') {
        negative = true;
        ++at;
    }
    double value = 0.0;
    int digits = 0;
    while (at < length && s[at] >= '0' && s[at] <= '9') {
        value = value * 10.0 + (s[at++] - '0');
        ++digits;
    }
    if (at < length && (s[at] == '.' || s[at] == ',')) {
        ++at;
        double scale = 0.1;
        while (at < length && s[at] >= '0' && s[at] <= '9') {
            value += (s[at++] - '0') * scale;
            scale *= 0.1;
            ++digits;
        }
    }
    // The whole text must be used up and hold a digit: "-3,5" gives -3.5, while "3 dB" stops at
    // the space and gives 0, as does a lone "-".
    if (at != length || (digits == 0 && length > 0)) return 0.0;
    return negative ? -value : value;
}

CErrorList* CSpectrumContainer::updateStaticSpectra() {
    if (!uiParamStaticColor || !uiParamStaticData || !uiParamStaticEnable || !uiParamStaticName ||
        !uiParamStaticShift)
        return nullptr;
    // Without a list the views are still updated; only the labels are skipped.
    CObject* list = staticListTarget.getPath().isEmpty() ? nullptr : staticListTarget.resolve();
    COwnedArray<CString> titles;
    COwnedArray<CString> colors;
    for (int32_t i = 0; i < staticItems.count(); ++i) {
        CSpectrumContainerItem& item = *staticItems[i];
        item.isActive = true;
        item.isEnabled = firstValue(uiParamStaticEnable, i, -1) > 0.5;
        item.colorIndex = roundedInt(firstValue(uiParamStaticColor, i, -1));
        CString shiftText;
        // The shift is taken from the parameter's display text, which therefore has to be a bare
        // number for parseShift.
        uiParamStaticShift->formatValue(i, shiftText, 0, -1, 0);
        item.gainShift = parseShift(shiftText);
        // Has to come before setStaticData, since it makes the view that receives the data.
        TML_CHECK_OWNER(applyItem(item), fullName());
        if (!item.view) continue;
        TML_CHECK_OWNER(item.view->setStaticData(uiParamStaticData, i), fullName());
        const CSpectrumDisplayData& data = item.view->displayData;
        // A label needs an enabled spectrum whose single channel is shown. The count is tested
        // first, so that element 0 exists when it is read.
        if (list && item.isEnabled && data.channelFlags.count() == 1 && data.channelFlags[0]) {
            CString* title = titles.addNew();
            uiParamStaticName->formatValue(i, *title, 0, -1, 0);
            // Added even if no swatch resolves, so that titles and colours stay paired by index.
            CString* color = colors.addNew();
            if (CColorSwatch* swatch = item.view->colorSwatch.resolve())
                *color = swatch->colorName(item.view->getAttrInt(CString("color-index")));
        }
    }
    if (!list) return nullptr;
    // Labels are rebuilt from scratch, so the list object must hold no children other than these.
    // As the release comes later, the indices stay valid during the loop.
    for (int32_t c = 0; c < list->childCount(); ++c) list->child(c)->releaseBridged();
    const CString& labelTag = getAttrString(CString("export-label-tag"));
    for (int32_t i = 0; i < titles.count(); ++i) {
        CAttrMap attributes;
        attributes.setString("title", *titles[i]);
        attributes.setString("color", *colors[i]);
        CObject* label = nullptr;
        TML_CHECK_OWNER(list->createChild(label, labelTag, CString("label"), true, &attributes, nullptr),
                        fullName());
    }
    return nullptr;
}

// ---- Freezing, resets and curves ----------------------------------------------------------------

CErrorList* CSpectrumContainer::freezeItem(CSpectrumContainerItem& item, CAttrMap& arguments) {
    for (CSpectrum* view : {item.view, item.extraView})
        if (view) {
            // Each view gets its own copy, so that changes one handler makes to the map do not
            // reach the next view.
            CAttrMap copy = arguments;
            TML_CHECK_OWNER(view->runEvent(CString("freeze"), copy), fullName());
        }
    return nullptr;
}

CErrorList* CSpectrumContainer::onFreeze(CAttrMap* arguments) {
    CAttrMap empty;
    CAttrMap& args = arguments ? *arguments : empty;
    const int32_t index = args.getInt(CString("index"));
    if (index == -1) {
        TML_CHECK_OWNER(freezeItem(mainItem, args), fullName());
        TML_CHECK_OWNER(freezeItem(underlayItem, args), fullName());
    } else if (index >= 0 && index < importItems.count()) {
        // An index outside the import items is ignored without an error.
        TML_CHECK_OWNER(freezeItem(*importItems[index], args), fullName());
    }
    return nullptr;
}

CErrorList* CSpectrumContainer::resetSpectra() {
    for (CSpectrumContainerItem* item : {&mainItem, &underlayItem}) {
        if (!item->isActive) continue;
        // Clearing uses the handler that also serves a timeout at the exchange; import and stored
        // spectra are left alone.
        if (item->view) item->view->onVizTimeout();
        if (item->extraView) item->extraView->onVizTimeout();
    }
    return nullptr;
}

bool CSpectrumContainer::getLevelCurve(int32_t which, CSpectrumLevelCurve& out) {
    CSpectrum* view = nullptr;
    if (which == 0) {
        view = mainItem.view;
    } else if (which == 1) {
        // The underlay's curve goes first, and the main item's extra view stands in while the
        // underlay has no data. Any other number finds no view and returns false with the output
        // untouched.
        view = underlayItem.view && underlayItem.view->hasData() ? underlayItem.view : mainItem.extraView;
    }
    if (!view || !view->hasData()) return false;
    const CSpectrumDisplayData& data = view->displayData;
    // The points are lent, not copied: they belong to the view's display data, so the caller must
    // not keep the pointer beyond the curve's next change or the view's release.
    out.points = data.points.data();
    out.count = data.points.count();
    out.highestLevelY = data.top;
    out.lowestLevelY = data.bottom;
    out.lowestLevel = data.minDb;
    out.highestLevel = data.maxDb;
    return true;
}

} // namespace tml
