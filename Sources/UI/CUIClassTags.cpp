#include "UI/CUIClassTags.h"

#include "Core/ObjectClass.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CGlobalSettings.h"
#include "UI/CStdEventBridge.h"
#include "UI/CStoredItems.h"
#include "UI/CStyle.h"
#include "UI/CTextView.h"
#include "UI/CURLOpener.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGlobalTexture.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSelectorSharedAttr.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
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
    classRow<CColorSwatch>("ui:color-swatch"),
    classRow<CObject>("ui:cs-point"),
    classRow<CDynListValueList>("ui:dynlist-value-list"),
    classRow<CDynListWhatsNew>("ui:dynlist-whats-new"),
    classRow<CFrame>("ui:frame"),
    classRow<CGlobalSettings>("ui:global-settings"),
    classRow<CGroupLabel>("ui:group-label"),
    classRow<CView, &CView::create>("ui:knob-multichange-item"),
    classRow<CLastCheckDate>("ui:last-check-date"),
    classRow<CGlobalTexture>("ui:overlay-global-light"),
    classRow<CGradient>("ui:overlay-gradient"),
    // A parameter of a view command's event: a plain object with "attr" and "value".
    classRow<CObject>("ui:param-data"),
    classRow<CPicture>("ui:picture"),
    classRow<CSelectorPalette>("ui:selector-palette"),
    classRow<CSelectorScale>("ui:selector-scale"),
    classRow<CSelectorSharedAttr>("ui:selector-shared-attr"),
    // The same class as "ui:frame", for shadows.
    classRow<CFrame>("ui:shadow"),
    classRow<CStoredItems>("ui:stored-items"),
    classRow<CStyle>("ui:style"),
    classRow<CTextView>("ui:textview"),
    // A paragraph of a text view or a value list, and a line break inside one: plain objects whose
    // texts are their "content" children.
    classRow<CObject>("ui:textview-br"),
    classRow<CObject>("ui:textview-p"),
    classRow<CStdEventBridge, &CStdEventBridge::create>("ui:ui-event-bridge"),
    classRow<CURLOpener>("ui:url-opener"),
    classRow<CValueList>("ui:value-list-manual"),
    classRow<CView, &CView::create>("ui:view"),
    classRow<CViewColorSlot, &CViewColorSlot::create>("ui:view-color-slot"),
    classRow<CViewCommand, &CViewCommand::create>("ui:view-command"),
    classRow<CViewState, &CViewState::create>("ui:view-state"),
    classRow<CWinErrorMessage>("ui:win-error-message"),
    classRow<CWindowCloser>("ui:window-closer"),
    classRow<CWinDrag>("ui:window-drag"),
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
