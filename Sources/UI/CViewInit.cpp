// CView: initialisation, detaching and the layout.
#include "UI/CView.h"

#include "UI/CDynamicPalette.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/CWindowSharedData.h"

namespace tml {

namespace {

const CString& windowSharedDataPath() {
    // Built on the first call and kept, so init binds the reference and looks up the object by one
    // and the same path.
    static const CString path("ui.window-shared-data");
    return path;
}

} // namespace

CErrorList* CView::init() {
    TML_CHECK_OWNER(CViewBaseCtlEvents::init(), fullName());

    redirectTarget.init(this, CString(), CString(), nullptr, CString("redirect-get-view-at"));
    windowSharedData.init(this, windowSharedDataPath(), CString(), nullptr, CString());
    windowSharedData.setReportMissing(true);
    isAutoRatio = getAttrBool(CString("is-auto-ratio"));
    isDebugArea = getAttrBool(CString("debug-area"));

    // Every view renders through the shared data's scratch bitmaps; without it the view fails
    // rather than keep pointers into nothing.
    CWindowSharedData* sharedData = nullptr;
    TML_CHECK_OWNER(findObjectChecked(sharedData, windowSharedDataPath()), fullName());
    // The three layers are borrowed elements of one array and must not be deleted by the view.
    // Views that use the same shared data get the same bitmaps, so nothing drawn there can be
    // expected to last.
    CLinearBitmap* scratch = sharedData->blendBitmaps();
    opacityLayer = &scratch[0];
    morphFromLayer = &scratch[1];
    morphToLayer = &scratch[2];
    sectorWidth = CViewCell::kSectorSize;
    sectorHeight = CViewCell::kSectorSize;
    drawImageRange = initImageSetRange;

    // The flag has to be read before it is reset, or borrowed slots would be deleted under their
    // owner. Pointer and flag are both cleared before any step that can fail, so an early return
    // leaves nothing dangling.
    if (!sharesColorSlots) delete colorSlots;
    colorSlots = nullptr;
    sharesColorSlots = false;
    const CString& sharedColor = getAttrString(CString("shared-color"));
    // Only a view with a placement parent can borrow. A root ignores "shared-color" and makes its
    // own slots.
    if (placementParent && !sharedColor.isEmpty()) {
        CView* owner = dynamic_cast<CView*>(findObject(sharedColor));
        // The owner must already hold its slots, so it has to be initialised before the views that
        // borrow from it.
        if (!owner || !owner->colorSlots || owner == this)
            return TML_ERROR(fullName(), "@tmlstr_CView_init_NoSharedColor Unable to find shared color.");
        colorSlots = owner->colorSlots;
        // Tells detach and a repeated init that the slots belong to another view.
        sharesColorSlots = true;
    } else {
        colorSlots = new CViewColorSlots();
    }

    rootView = placementRoot;
    if (!rootView) return TML_ERROR(fullName(), "@tmlstr_CView_init_NoRootView Unable to find root view.");

    if (placementParent) {
        viewParent = dynamic_cast<CView*>(parent());
        if (!viewParent)
            return TML_ERROR(fullName(), "@tmlstr_CView_init_NoSectorMap Unable to find sector map.");
    } else {
        if (!getAttrString(CString("palette")).isEmpty()) {
            TML_CHECK_OWNER(updatePalette(), fullName());
        } else {
            CDynamicPalette* dynamicPalette = nullptr;
            TML_CHECK_OWNER(findObjectChecked(dynamicPalette, CString("ui.palette")), fullName());
            // The slots are marked dirty only when the palette really differs.
            if (colorSlots->dynamicPalette != dynamicPalette) {
                colorSlots->dynamicPalette = dynamicPalette;
                colorSlots->isDirty = true;
            }
            // Needed for the default palette, which can change while the view lives; the view
            // hears of it as its own "dynamic-palette-updated" event.
            listenObject(dynamicPalette->fullName(), CDynamicPalette::updatedEvent(),
                         CString("dynamic-palette-updated"));
        }
        isWindowDraggable = getAttrBool(CString("is-window-draggable"));
        viewParent = nullptr;
    }

    // Cell 0 must come first, because addCell makes it the parent of the next. The second one's
    // index becomes the limit below which setCellRect and clearCellRect refuse to work.
    addCell();
    totalCellIndex = addCell();

    // Borrowed slots keep their owner's prefix, colour states and names.
    if (sharesColorSlots) return nullptr;

    // The pointer is taken as it stands now, so the root must have its slots before its
    // descendants reach this line.
    colorSlots->rootColors = rootView->colorSlots;
    const CString panel("Panel");
    if (colorSlots->prefix != panel) {
        colorSlots->prefix = panel;
        colorSlots->isDirty = true;
    }
    colorSlots->selectColorState(initColorState);

    const CString& slots = getAttrString(CString("color-slots"));
    if (!slots.isEmpty()) {
        // Position in the list is the slot number and a lone dot gives an empty name: "a|.|b"
        // names slot 0 "a", slot 1 nothing and slot 2 "b".
        COwnedArray<CString> pieces;
        slots.split(pieces, '|', true);
        const CString dot(".");
        for (int j = 0; j < pieces.count(); ++j)
            colorSlots->setSlotName(j, *pieces[j] == dot ? CString() : *pieces[j]);
    }
    return nullptr;
}

CErrorList* CView::postInit() {
    TML_CHECK_OWNER(CObject::postInit(), fullName());
    // Measuring waits until the object's own step has succeeded.
    TML_CHECK_OWNER(measureContent(), fullName());
    return nullptr;
}

CErrorList* CView::initChilds() {
    TML_CHECK_OWNER(CViewBaseCtlEvents::initChilds(), fullName());
    if (isScrollable) {
        scrollerH.init(this, CString(".scroller-h.bar"), CString(), nullptr, CString());
        scrollerV.init(this, CString(".scroller-v.bar"), CString(), nullptr, CString());
    }
    // Only a root lays out here, after the base class has dealt with the children. A window that
    // cannot be found is no error; its event is left out.
    if (!placementParent && viewArea) {
        TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
        if (CObject* window = findObject(getAttrString(CString("window"))))
            TML_CHECK_OWNER(window->runEvent(CString("content-ready")), fullName());
    }
    // Sent last, so that listeners of a root view find the layout done.
    TML_CHECK_OWNER(notifyEvent(CString("view-ready"), false), fullName());
    return nullptr;
}

void CView::detach() {
    // Borrowed slots are left to their owner. Clearing the pointer makes a second call harmless.
    if (!sharesColorSlots) delete colorSlots;
    colorSlots = nullptr;
    // The sector map registers a view under its last clip rectangle; the area's rectangle is taken
    // out too in case a resize registered the view under a newer one, so that no sector keeps it.
    if (rootView && rootView->sectorMap) {
        rootView->sectorMap->removeView(this, lastClipRect);
        if (viewArea && !(viewArea->clipRect() == lastClipRect))
            rootView->sectorMap->removeView(this, viewArea->clipRect());
    }
    // The base step comes last because the removal above still reads the root view and the area.
    CObject::detach();
}

CErrorList* CView::refreshLayout() {
    if (!viewArea) return nullptr;
    TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
    CWindowSharedData* sharedData = windowSharedData.resolve();
    if (!sharedData) return nullptr;
    const CPoint& cursor = sharedData->hidInfo().cursorPos;
    // Asked after the layout, since the view may have moved under a pointer that stayed still.
    // Hover is set only when the topmost answer is this view.
    if (sharedData->getViewAt(cursor.x, cursor.y, false) == this)
        TML_CHECK_OWNER(sharedData->setHoverView(this), fullName());
    return nullptr;
}

} // namespace tml
