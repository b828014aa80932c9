#pragma once
// A spectrum container (class tag "ui:spectrum-container"): a view that draws nothing itself and
// makes spectrum views (CSpectrum) as its children from the run-time template "spectrum-tag": the
// main spectrum (its own live spectrum, with an extra view when "viz-name-extra" is set), the
// underlay (the same for the group selector "group-selector-extra"), one view per import slot
// showing another instance's export slot, and the stored spectra of "ui-param-static-data". It
// lists the shown stored spectra as labels (template "export-label-tag") under the object
// "export-specstatic-list", forwards "freeze" {index, ...} to chosen views, lets the control
// surface clear the main and underlay curves (resetSpectra) and hands it the curves of its two
// pairs of views (the main item's and the underlay item's) for the level difference read-out.
//
// Child UI parameters: ui-param-import-slots (export slot + 1 per import item, 0 none),
// ui-param-import-color (colours of main, underlay and import items), ui-param-spectrum-underlay-group
// (with "use-underlay": group + 1 whose main colour the underlay takes), and per stored spectrum
// ui-param-static-color, -data, -enable, -name and -shift. Views given up are released through the
// event bridge, later.
//
// User-interface thread only; no lock.
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CSpectrumContainerItem.h"
#include "UI/Controls/CSpectrumLevelSource.h"

#include <cstdint>

namespace tml {

class CUIParam;
class CVizExchange;

class CSpectrumContainer : public CView, public CUIParamUpdateHandler, public CSpectrumLevelSource {
    TML_OBJECT_CLASS(CSpectrumContainer)

public:
    static void describe(CClassBinder<CSpectrumContainer>& binder);

    CSpectrumContainer() = default;
    ~CSpectrumContainer() override;

    [[nodiscard]] CErrorList* init() override;
    // The view's children, then the views of the live items.
    [[nodiscard]] CErrorList* initChilds() override;

    // "freeze": index -1 the main and underlay views, 0 .. n - 1 that import item's views.
    [[nodiscard]] virtual CErrorList* onFreeze(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onSpecstaticListReady();
    [[nodiscard]] virtual CErrorList* onUpdateSlotNames();

    void performRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    bool getLevelCurve(int32_t which, CSpectrumLevelCurve& out) override;

    // Clears the curves of the active main and underlay items' views.
    [[nodiscard]] CErrorList* resetSpectra();
    // Makes or updates the views of the underlay, main and import items.
    [[nodiscard]] CErrorList* applyLiveItems();
    // The stored spectra's items, views and labels from the five static parameters.
    [[nodiscard]] CErrorList* updateStaticSpectra();
    // Resizes an item array: new items at their defaults, the surplus deleted last first.
    static void setItemCount(COwnedArray<CSpectrumContainerItem>& items, int32_t count);
    // Reads a gain shift text: an optional "-", digits, optionally "." or "," and more digits;
    // empty reads 0, and so does anything else.
    static double parseShift(const CString& text);

    COwnedArray<CSpectrumContainerItem> importItems;
    int32_t importSlotCount = 0;
    bool isExtractImportColorFromSlotName = false;
    CSpectrumContainerItem mainItem;
    CTarget<CObject*> staticListTarget;
    COwnedArray<CSpectrumContainerItem> staticItems;
    CUIParam* uiParamImportSlots = nullptr;
    CUIParam* uiParamImportColor = nullptr;
    CUIParam* uiParamSpecUnderlayGroup = nullptr;
    CUIParam* uiParamStaticColor = nullptr;
    CUIParam* uiParamStaticData = nullptr;
    CUIParam* uiParamStaticEnable = nullptr;
    CUIParam* uiParamStaticName = nullptr;
    CUIParam* uiParamStaticShift = nullptr;
    CSpectrumContainerItem underlayItem;
    bool useUnderlay = false;
    CTarget<CVizExchange*> vizExchange;

private:
    [[nodiscard]] CErrorList* applyItem(CSpectrumContainerItem& item);
    [[nodiscard]] CErrorList* createSpectrumView(CSpectrum*& view, const CString& groupSelector,
                                                 const CString& vizName, const CSpectrumContainerItem& item);
    [[nodiscard]] CErrorList* updateImportColors();
    [[nodiscard]] CErrorList* updateImportSlots();
    // Runs "freeze" on the item's views.
    [[nodiscard]] CErrorList* freezeItem(CSpectrumContainerItem& item, CAttrMap& arguments);
};

} // namespace tml
