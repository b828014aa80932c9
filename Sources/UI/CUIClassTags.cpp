#include "UI/CUIClassTags.h"

#include "Core/ObjectClass.h"
#include "UI/CGlobalSettings.h"
#include "UI/CStdEventBridge.h"
#include "UI/CStyle.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace tml {

namespace {

// In ascending byte order of the tag, ended by the end row.
constexpr CClassTagEntry kUIRows[] = {
    classRow<CBrushSetObject>("brushset"),
    classRow<CFontObject>("font"),
    classRow<CImageSetObject>("imageset"),
    classRow<CPaletteObject>("palette"),
    classRow<CGlobalSettings>("ui:global-settings"),
    classRow<CView, &CView::create>("ui:knob-multichange-item"),
    // A parameter of a view command's event: a plain object with "attr" and "value".
    classRow<CObject>("ui:param-data"),
    classRow<CStyle>("ui:style"),
    classRow<CStdEventBridge, &CStdEventBridge::create>("ui:ui-event-bridge"),
    classRow<CView, &CView::create>("ui:view"),
    classRow<CViewColorSlot, &CViewColorSlot::create>("ui:view-color-slot"),
    classRow<CViewCommand, &CViewCommand::create>("ui:view-command"),
    classRow<CViewState, &CViewState::create>("ui:view-state"),
    classRow<CWindowCloser>("ui:window-closer"),
    classRow<CWindowOpener>("ui:window-opener"),
    classRow<CWindowRenderer>("ui:window-renderer"),
    classRow<CWindowSharedData>("ui:window-shared-data"),
    CClassTagTable::kEndRow,
};

} // namespace

const CClassTagEntry* CUIClassTags::rows() {
    return kUIRows;
}

} // namespace tml
