/*
 * Keeps one native window in step with a tree of views: it opens the window once the layout has a
 * size, paints the dirty cells of a grid of sector bitmaps, and copies those bitmaps out when the
 * window has to be painted. A pass goes through render(), which lays out the views, turns their
 * redraw requests into dirty sectors, paints these and invalidates the painted pixels; the paint
 * event then only copies. Position travels both ways through the attributes "x" and "y": setting
 * them moves the window, and reading the window's real origin writes them back under a flag. The
 * root view, the sector map and the timers have to be found during initialization before the
 * window can open.
 */
#include "UI/CWindowRenderer.h"

#include "Core/ObjectClass.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/CWindowRegistry.h"
#include "Platform/ThreadIds.h"
#include "UI/CKeyboardHook.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CSectorMap.h"
#include "UI/CUIWindowClass.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/RenderClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tml {

namespace {

// The native window's styles, recorded by the window system for inspection.
constexpr uint32_t kRendererChildStyle = 0x44000000;      // a child that clips its siblings
constexpr uint32_t kRendererTopLevelStyle = 0x84000000;   // a top level that clips its siblings
constexpr uint32_t kRendererToolWindowStyle = 0x00000080; // no taskbar entry

// The values of "window-alignment", compared exactly.
constexpr const char* kRendererAlignments[] = {
    "bottom", "bottom-center", "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"};

int32_t rendererPixel(double v) {
    return int32_t(roundHalfAway(v));
}

// The part of a sector (column, row) that a dirty rectangle of window pixels covers, in sector
// pixels: every pixel the rectangle touches, also the last one that its fractional parts reach.
CIntRect rendererSectorClip(const CRect& dirty, int32_t column, int32_t row) {
    const double left = std::floor(dirty.x);
    const double top = std::floor(dirty.y);
    // Two estimates of the right edge, of which the larger wins. With x 10.5 and width 20.7, left
    // is 10, the first gives 10 + 20 + 1 = 31 and the second ceil(31.2) = 32, so 32 is used. With
    // whole numbers, x 10 and width 20, the first gives 31 against 30, so one extra pixel is
    // included.
    const double right = std::max(left + std::floor(dirty.width) + 1.0, std::ceil(dirty.x + dirty.width));
    const double bottom = std::max(top + std::floor(dirty.height) + 1.0, std::ceil(dirty.y + dirty.height));
    const double originX = double(column) * CSectorMap::kSectorSize;
    const double originY = double(row) * CSectorMap::kSectorSize;
    // Both edges of a rectangle that lies wholly beside the sector are clamped to the same border,
    // so the result has a width or height of 0 and not a negative one.
    auto clamp = [](double v) { return int32_t(std::clamp(v, 0.0, double(CSectorMap::kSectorSize))); };
    const int32_t l = clamp(left - originX);
    const int32_t t = clamp(top - originY);
    const int32_t r = clamp(right - originX);
    const int32_t b = clamp(bottom - originY);
    return CIntRect{l, t, r - l, b - t};
}

} // namespace

CWindowRenderer::CWindowRenderer() = default;
CWindowRenderer::~CWindowRenderer() = default;

void CWindowRenderer::describe(CClassBinder<CWindowRenderer>& binder) {
    // Both attributes share one handler, which ignores the value passed to it and rereads the
    // pair. The timer events bound below must keep the names that initChilds() and
    // openNativeWindow() give when they subscribe to the "tick" of each timer.
    TML_BIND_ATTR(binder, "x", attrXY);
    TML_BIND_ATTR(binder, "y", attrXY);
    TML_BIND_EVENT(binder, "activate-window", onActivateWindow);
    TML_BIND_EVENT(binder, "auto-click-timer", onAutoClickTimer);
    TML_BIND_EVENT_ARGS(binder, "change-key-focus", onChangeKeyFocus);
    TML_BIND_EVENT(binder, "close-app", onCloseApp);
    TML_BIND_EVENT(binder, "close-window", onCloseWindow);
    TML_BIND_EVENT(binder, "constrain-window", onConstrainWindow);
    TML_BIND_EVENT(binder, "content-ready", onContentReady);
    TML_BIND_EVENT(binder, "deactivate-timer", onDeactivateTimer);
    TML_BIND_EVENT(binder, "deactivate-window", onDeactivateWindow);
    TML_BIND_EVENT(binder, "focus-lost", onFocusLost);
    TML_BIND_EVENT_ARGS(binder, "key-press", onKeyPress);
    TML_BIND_EVENT_ARGS(binder, "key-release", onKeyRelease);
    TML_BIND_EVENT_ARGS(binder, "mouse-button", onMouseButton);
    TML_BIND_EVENT(binder, "mouse-button-reset", onMouseButtonReset);
    TML_BIND_EVENT(binder, "mouse-exit", onMouseExit);
    TML_BIND_EVENT_ARGS(binder, "mouse-move", onMouseMove);
    TML_BIND_EVENT_ARGS(binder, "mouse-wheel", onMouseWheel);
    TML_BIND_EVENT_ARGS(binder, "mouse-xbutton", onMouseXButton);
    TML_BIND_EVENT_ARGS(binder, "paint", onPaint);
    TML_BIND_EVENT(binder, "perform-close-window", onPerformCloseWindow);
    TML_BIND_EVENT_ARGS(binder, "popup-changed", onPopupChanged);
    TML_BIND_EVENT(binder, "popup-close", onPopupClose);
    TML_BIND_EVENT(binder, "popup-position-timer", onPopupPositionTimer);
    TML_BIND_EVENT(binder, "render-timer", onRenderTimer);
    TML_BIND_EVENT(binder, "reset-auto-click", onResetAutoClick);
    TML_BIND_EVENT_ARGS(binder, "update-window-bounds", onUpdateWindowBounds);
    TML_BIND_EVENT(binder, "update-window-origin", onUpdateWindowOrigin);
    TML_BIND_EVENT(binder, "winpos-store-timer", onWinposStoreTimer);
}

double CWindowRenderer::renderTime() {
    return renderClock();
}

// ---- Life cycle ---------------------------------------------------------------------------------

CErrorList* CWindowRenderer::sharedData(CWindowSharedData*& shared) {
    // The cached reference is tried first and the lookup by name is the fallback, whose failure
    // comes back as an error. Callers in this class therefore use the pointer without a null test
    // once no error was returned.
    shared = m_windowSharedData.resolve();
    if (!shared) TML_CHECK_OWNER(findObjectChecked(shared, CString("ui.window-shared-data")), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_renderPassCount = 0;
    m_globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    m_globalSettings.setReportMissing(true);
    m_windowSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    m_windowSharedData.setReportMissing(true);
    m_isPointerInside = false;
    m_isPositionPending = false;
    m_isPluginVst = getAttrBool(CString("is-plugin-vst"));
    m_isMainWindow = getAttrBool(CString("is-main-window"));

    m_rootView = dynamic_cast<CView*>(parent());
    // The parent has to be a view, because size, options, opener and sector map are all taken from
    // it. Any other parent makes the initialization fail.
    if (!m_rootView)
        return TML_ERROR(fullName(), "@tmlstr_CWindow_init_NoRootView Unable to find root view.");
    // Every view of the tree finds its window by this name.
    TML_CHECK_OWNER(m_rootView->setAttribute(CString("window"), fullName(), true), fullName());
    // A negative value switches the constraint off; zero or more is the line on which a popup's
    // bottom edge is kept.
    m_constrainY = m_rootView->getAttrReal(CString("constrain-y"));
    // The pointer is fetched once and kept. openNativeWindow() uses it without a test and relies
    // on the check that follows.
    m_sectorMap = m_rootView->sectorMap;
    if (!m_sectorMap)
        return TML_ERROR(fullName(), "@tmlstr_CWindow_init_NoSectorMap Unable to find sector map.");

    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    // Undone in detach(), which takes the window off the shared list again.
    TML_CHECK_OWNER(shared->registerWindow(this), fullName());

    // Events posted from other threads must arrive on this one.
    int32_t bridgeThread = 0;
    CObjectEventBridge* bridge = nullptr;
    // The first operand fills bridgeThread, so the comparison of the thread ids has to come
    // second.
    if (!findEventBridge(bridgeThread, bridge) || bridgeThread != currentThreadId())
        return TML_ERROR(fullName(),
                         "@tmlstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

    m_windowOffsetX = m_rootView->getAttrInt(CString("window-x"));
    m_windowOffsetY = m_rootView->getAttrInt(CString("window-y"));
    // The attributes start out with the plain offsets. alignWindow() computes the real place from
    // the same offsets when the window opens.
    TML_CHECK_OWNER(setAttrReal(CString("x"), m_windowOffsetX, false), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("y"), m_windowOffsetY, false), fullName());
    m_isHelperWindow = m_rootView->getAttrBool(CString("is-helper-window"));
    m_isPopupWindow = m_rootView->getAttrBool(CString("is-popup-window"));
    if (m_isPopupWindow) {
        // A popup without an opener path is still registered as the popup, with a null opener.
        const CString& openerPath = m_rootView->getAttrString(CString("opener"));
        shared->setPopup(openerPath.isEmpty() ? nullptr : findObject(openerPath), this);
    }
    m_isPositionStored = m_rootView->getAttrBool(CString("is-window-position-stored"));
    m_isPositionStoredGlobally = m_rootView->getAttrBool(CString("is-window-position-stored-globally"));
    return nullptr;
}

CErrorList* CWindowRenderer::postInit() {
    TML_CHECK_OWNER(CObject::postInit(), fullName());
    if (m_isMainWindow) {
        CWindowSharedData* shared = nullptr;
        TML_CHECK_OWNER(sharedData(shared), fullName());
        shared->setMainWindow(this);
    }
    return nullptr;
}

// The timers are looked up after the base class has handled the children. The auto-click timer is
// required only when the root view has a positive timeout and the deactivate timer only for a
// popup; otherwise their pointers stay unset here and openNativeWindow() skips them. The render
// timer is required in every case.
CErrorList* CWindowRenderer::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    if (m_rootView && m_rootView->getAttrReal(CString("auto-click-timeout")) > 0.0)
        TML_CHECK_OWNER(findObjectChecked(m_autoClickTimer, CString(".auto-click-timer")), fullName());
    if (m_isPopupWindow)
        TML_CHECK_OWNER(findObjectChecked(m_deactivateTimer, CString(".deactivate-timer")), fullName());
    TML_CHECK_OWNER(findObjectChecked(m_renderTimer, CString(".render-timer")), fullName());
    if (m_isPositionStored) {
        // This timer is subscribed to right away, while the ticks of the other three are listened
        // to only once the native window exists.
        m_winposStoreTimer.init(this, CString(".winpos-store-timer"), CString(), nullptr, CString());
        m_winposStoreTimer.setReportMissing(true);
        m_winposStoreTimer.listen(CString("tick"), CString("winpos-store-timer"));
    }
    return nullptr;
}

void CWindowRenderer::detach() {
    // There is no caller to hand an error to, so a failed unregistration is logged and the
    // teardown goes on. The native window is destroyed before the base class detaches.
    if (CWindowSharedData* shared = m_windowSharedData.resolve()) {
        if (CErrorList* error = shared->unregisterWindow(this))
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
    }
    // The timers' subscriptions go with the object.
    destroyNativeWindow(false);
    CObject::detach();
}

// ---- Attributes ---------------------------------------------------------------------------------

CErrorList* CWindowRenderer::attrXY(CAttrValue* value) {
    // Set from where the window was read to be, both come from that reading: the first of the two
    // attributes alone would pair with the other's old value, and move the window there (after the
    // host's window moved it, and ours with it).
    if (!m_isReadingOrigin) {
        m_positionX = getAttrInt(CString("x"));
        m_positionY = getAttrInt(CString("y"));
    }
    // This also runs during a reading of the origin. onUpdateWindowOrigin() has by then put the
    // origin it read into m_positionX and m_positionY, so the window is normally told to stay
    // where it is; a popup's constraint or an automatic alignment can still replace that place.
    TML_CHECK_OWNER(applyWindowPosition(true), fullName());
    m_isPositionChanged = true;
    return nullptr;
}

// ---- Host entries -------------------------------------------------------------------------------

bool CWindowRenderer::isBuiltinRefresh() {
    // Settings that cannot be resolved count as "off", which leaves the passes to the render
    // timer.
    CGlobalSettings* settings = m_globalSettings.resolve();
    return settings && settings->builtinRefresh();
}

void CWindowRenderer::onHostIdle() {
    // onRenderTimer() returns early under exactly the conditions that let this method go on, so
    // for a given setting either the idle calls or the timer drive the passes, not both.
    if (!m_isPluginVst || !m_isMainWindow || !isBuiltinRefresh()) return;
    if (CErrorList* error = render()) CErrorList::logAndDelete(error);
}

// The host reports only the direction of the wheel. Pointer position, buttons and modifier keys
// are therefore read from the system first, and all of it is sent as a "mouse-wheel" event, so
// that the wheel takes the same path as an event from our own window. The result is 1 even when
// something failed, and the error is logged.
int32_t CWindowRenderer::onHostWheel(bool negative) {
    CWindowSharedData* shared = nullptr;
    if (CErrorList* error = sharedData(shared)) {
        CErrorList::logAndDelete(error);
        return 1;
    }
    CHIDInfo& hid = shared->hidInfo();
    hid.readSystemState(false, false);
    CAttrMap arguments;
    arguments.setInt("delta", negative ? -1 : 1);
    arguments.setReal("x", hid.cursorPos.x);
    arguments.setReal("y", hid.cursorPos.y);
    arguments.setInt("is-button-l", hid.isButtonL ? 1 : 0);
    arguments.setInt("is-button-r", hid.isButtonR ? 1 : 0);
    arguments.setInt("is-alt", hid.isAlt ? 1 : 0);
    arguments.setInt("is-ctrl", hid.isCtrl ? 1 : 0);
    arguments.setInt("is-shift", hid.isShift ? 1 : 0);
    if (CErrorList* error = runEvent(CString("mouse-wheel"), arguments)) CErrorList::logAndDelete(error);
    return 1;
}

// ---- Render pass --------------------------------------------------------------------------------

void CWindowRenderer::getRootSize(double& width, double& height) const {
    // Without a view area the size stays 0 by 0. openNativeWindow(), alignWindow() and
    // applyWindowPosition() take a side below 1 to mean that there is no layout yet and do
    // nothing.
    width = 0.0;
    height = 0.0;
    if (!m_rootView || !m_rootView->viewArea) return;
    const CRect& clip = m_rootView->viewArea->clipRect();
    width = clip.width;
    height = clip.height;
}

CErrorList* CWindowRenderer::render() {
    // Raised before anything else, so that the isPaintableCached() calls further down get a number
    // that differs from the one of the previous pass.
    ++m_renderPassCount;
    // A failure here is only logged and the pass continues, whereas an error from the "render"
    // notification ends the pass before the clock moves.
    if (CErrorList* error = reportDamagedItems()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
    // The listeners still see the clock of the previous pass.
    TML_CHECK_OWNER(notifyEvent(CString("render"), false), fullName());
    advanceRenderClock();
    if (CWindowSharedData* shared = m_windowSharedData.resolve()) {
        CHIDInfo& hid = shared->hidInfo();
        hid.currentPos = hid.cursorPos;
    }
    CSectorMap* map = m_sectorMap;
    // Stopping here leaves the dirty sectors, the queued redraw requests and a pending position
    // untouched for a later pass. onUpdateWindowBounds() checks for this case after its own call.
    if (!map || !m_rootView || map->isResizing) return nullptr;

    // A pass run from inside the drawing of another finds sectors painted and leaves the layout
    // and the redraw requests to that one.
    if (map->invalidatedSectors.count() == 0 && m_rootView->viewArea) {
        CViewArea* rootArea = m_rootView->viewArea;
        TML_CHECK_OWNER(rootArea->updateLayout(), fullName());
        // The list belongs to this pass once it is taken, and is deleted after the loop.
        if (CLayoutExprStore::CAreaList* queue = rootArea->store()->takeRedrawList()) {
            for (CViewArea* area : *queue) {
                auto* view = dynamic_cast<CView*>(area->updateHandler());
                if (!view) continue;
                // A view that only had new data to show is left as it is when it would paint the
                // same pixels.
                const bool checkOnly = view->isContentCheckOnly;
                view->isContentCheckOnly = false;
                if (checkOnly && !view->isContentChanged()) {
                    view->isWholeViewDirty = false;
                    continue;
                }
                CRect part;
                if (checkOnly && view->contentChangeRect(part)) {
                    // Only that part of the view shows something new.
                    const CRect& total = area->totalRect();
                    const CRect& clip = area->clipRect();
                    // The changed part is relative to the view, so the origin of the view's area
                    // is added before it is cut to the visible rectangle. With the clip at x 100
                    // and width 50, the area at 90 and a part at 5 with width 20, left is max(100,
                    // 95) = 100 and right is min(150, 115) = 115, which leaves 15 pixels.
                    const double left = std::max(clip.x, total.x + part.x);
                    const double top = std::max(clip.y, total.y + part.y);
                    const double right = std::min(clip.x + clip.width, total.x + part.x + part.width);
                    const double bottom = std::min(clip.y + clip.height, total.y + part.y + part.height);
                    // A changed part that lies wholly outside the visible rectangle leaves nothing
                    // to draw.
                    if (right > left && bottom > top)
                        map->invalidateViewRect(CRect{left, top, right - left, bottom - top}, view);
                } else if (view->isWholeViewDirty || view->dirtyRects.count() == 0) {
                    // A queued view that names no rectangle is treated like one that is dirty as a
                    // whole.
                    map->invalidateViewRect(area->clipRect(), view);
                } else {
                    // These rectangles are passed on as they are, without the area's origin being
                    // added as it is for the changed part above, so they must already be in the
                    // coordinates of the window.
                    for (int i = 0; i < view->dirtyRects.count(); ++i)
                        map->invalidateViewRect(*view->dirtyRects[i], view);
                }
                view->isWholeViewDirty = false;
                for (int i = view->dirtyRects.count() - 1; i >= 0; --i) view->dirtyRects.removeAt(i);
            }
            delete queue;
        }
    }

    // The views each dirty sector draws, by ascending z-index.
    for (int i = 0; i < map->dirtySectors.count(); ++i) {
        const CSectorMap::Position position = map->dirtySectors[i];
        CSector* sector = map->sector(position.column, position.row);
        if (!sector) continue;
        sector->renderList.clear();
        // A cache made under another boundary (one shown or hidden, or a view that became live)
        // holds other views: the sector is drawn whole again.
        const CView* boundary = CSectorMap::lowestCacheBoundary(*sector);
        if (sector->cacheBoundary != boundary) sector->isStaticCacheValid = false;
        sector->cacheBoundary = boundary;
        // -1 means that the boundary view has not been met yet.
        sector->cachedViewCount = -1;
        for (auto* entry = sector->views.begin().node(); entry; entry = entry->next()) {
            for (CView* view : entry->value()) {
                // Counts the paintable views below the boundary. With A, B, C and D in z-order, B
                // hidden and C the boundary, the list holds only A when C is reached, so the count
                // is 1: A goes into the cache, C and D are drawn over it. The test stands before
                // the visibility check, so the split is found even when the boundary itself is not
                // added.
                if (view == boundary) sector->cachedViewCount = sector->renderList.count();
                if (view->viewArea && view->viewArea->isEffectivelyVisible() &&
                    view->isPaintableCached(int32_t(m_renderPassCount)))
                    sector->renderList.add(view);
            }
        }
        // No boundary was met, so the whole list can go into the cache.
        if (sector->cachedViewCount < 0) sector->cachedViewCount = sector->renderList.count();
    }
    for (int i = 0; i < map->dirtySectors.count(); ++i) {
        // The position is copied out and the count is read anew at each step, because a pass run
        // from inside a view's drawing empties this list while the loop is still going.
        const CSectorMap::Position position = map->dirtySectors[i];
        CSector* sector = map->sector(position.column, position.row);
        if (!sector || sector->renderList.count() == 0) continue;
        const CIntRect painted = paintSector(position.column, position.row, *sector);
        // Joined with a rectangle that has not been sent to the window yet, so that no pixels are
        // forgotten when a sector is painted again before that.
        sector->paintedRect = sector->paintedRect.isEmpty() ? painted : sector->paintedRect.united(painted);
        if (map->invalidatedSectors.indexOf(position) < 0) map->invalidatedSectors.add(position);
    }

    if (!m_isEmbedded && m_isPositionPending) {
        // The window takes its new bounds only after the sectors were painted, so the bitmaps
        // already hold the new picture if the change makes the system ask for a paint. The flag is
        // cleared first, so that a request raised during the call is not lost.
        m_isPositionPending = false;
        setNativeBounds(true);
    }
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    // Without a native window the pass still paints the bitmaps and empties its lists; only the
    // notice to the system is left out.
    if (m_nativeWindow) {
        // Only what the pass drew goes to the window.
        for (const CSectorMap::Position& position : map->invalidatedSectors) {
            CSector* sector = map->sector(position.column, position.row);
            if (!sector || sector->paintedRect.isEmpty()) continue;
            const CIntRect& painted = sector->paintedRect;
            const WindowRect rect{position.column * CSectorMap::kSectorSize + painted.x,
                                  position.row * CSectorMap::kSectorSize + painted.y, painted.width,
                                  painted.height};
            system.invalidate(m_nativeWindow, &rect);
        }
    }
    for (const CSectorMap::Position& position : map->invalidatedSectors)
        if (CSector* sector = map->sector(position.column, position.row)) sector->paintedRect = CIntRect{};
    // A filled list is the sign by which a nested pass knows that it is nested, so it has to be
    // empty again before the next ordinary pass, or that one would skip the layout and the redraw
    // requests. No return lies between the first entry added and this point.
    map->invalidatedSectors.clear();
    map->dirtySectors.clear();
    return nullptr;
}

// Draws the views of one sector into its bitmap and returns the part that was painted, in sector
// pixels. The caller must have filled renderList and cachedViewCount in the same pass. Without a
// valid cache the dirty rectangle is ignored and the whole sector is painted.
CIntRect CWindowRenderer::paintSector(int32_t column, int32_t row, CSector& sector) {
    CIntRect clip{0, 0, CSectorMap::kSectorSize, CSectorMap::kSectorSize};
    const int32_t count = sector.renderList.count();
    const int32_t cached = std::clamp(sector.cachedViewCount, 0, count);
    if (sector.isStaticCacheValid) {
        // The views below the boundary come from the cache, the rest is drawn over them.
        clip = rendererSectorClip(sector.dirtyRect, column, row);
        // Restoring the cached pixels first wipes what the upper views drew last time; without it,
        // anything translucent would build up from pass to pass. The views below the boundary are
        // not drawn at all on this path, so a change to one of them must have cleared
        // isStaticCacheValid beforehand.
        sector.bitmap.copyRect(sector.staticCache, clip);
        for (int32_t i = cached; i < count; ++i)
            sector.renderList[i]->render(&sector.bitmap, column, row, clip);
    } else {
        // The loop runs one step past the last view, so that the cache is also taken when every
        // view lies below the boundary. With 3 views and cached = 1, view 0 is drawn, the bitmap
        // is copied at step 1, and views 1 and 2 follow; with cached = 3 the copy happens at step
        // 3, after all of them.
        for (int32_t i = 0; i <= count; ++i) {
            if (i == cached) sector.staticCache.copyFrom(sector.bitmap);
            if (i < count) sector.renderList[i]->render(&sector.bitmap, column, row, clip);
        }
        sector.isStaticCacheValid = true;
    }
    sector.dirtyRect = CRect{0, 0, 0, 0};
    // The sector keeps no view pointers in this list between passes.
    sector.renderList.clear();
    return clip;
}

CErrorList* CWindowRenderer::onPaint(CAttrMap* arguments) {
    CSectorMap* map = m_sectorMap;
    // m_paintDC has to be set up before the event is run; without a window in it there is nothing
    // to copy to.
    if (!map || map->isResizing || !m_paintDC.window) return nullptr;
    const CRect rect{arguments->getReal(CString("x")), arguments->getReal(CString("y")),
                     arguments->getReal(CString("width")), arguments->getReal(CString("height"))};
    // These starting values describe an empty range, so the loops do nothing unless
    // getSectorRange() finds sectors.
    int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    map->getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t column = c0; column <= c1; ++column) {
        for (int32_t row = r0; row <= r1; ++row) {
            // No view is drawn here. Whole sectors are copied from their bitmaps, even where the
            // rectangle touches only a corner of one.
            if (CSector* sector = map->sector(column, row))
                sector->bitmap.blitTo(m_paintDC, column * CSectorMap::kSectorSize,
                                      row * CSectorMap::kSectorSize);
        }
    }
    return nullptr;
}

CErrorList* CWindowRenderer::onRenderTimer() {
    // The host's idle calls drive the plug-in's main window while "builtin-refresh" is on.
    if (m_isMainWindow && m_isPluginVst && isBuiltinRefresh()) return nullptr;
    TML_CHECK_OWNER(render(), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onContentReady() {
    // The order matters: the window must exist before the pass can invalidate it, and the work
    // area check needs a native window to measure. When the layout has no size yet, opening does
    // nothing and reports no error, and the check returns at once too.
    TML_CHECK_OWNER(openNativeWindow(), fullName());
    TML_CHECK_OWNER(render(), fullName());
    TML_CHECK_OWNER(constrainToWorkArea(true), fullName());
    // Hover states follow a pointer that is already over the new window.
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    CAttrMap arguments;
    arguments.setReal("x", shared->hidInfo().cursorPos.x);
    arguments.setReal("y", shared->hidInfo().cursorPos.y);
    TML_CHECK_OWNER(onMouseMove(&arguments), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowBounds(CAttrMap* arguments) {
    TML_CHECK_OWNER(applyWindowPosition(false), fullName());
    if (!arguments->getBool(CString("is-winsize"))) return nullptr;
    // Set here as well because applyWindowPosition() returns before marking an embedded window.
    // For a window of its own, render() consumes the flag and sets the bounds; for an embedded one
    // the flag is still set afterwards.
    m_isPositionPending = true;
    TML_CHECK_OWNER(render(), fullName());
    if (m_isPositionPending) {
        // An embedded window, or a pass that stopped early: the size follows here.
        m_isPositionPending = false;
        // The host decides where an embedded window stands, so only its size is changed.
        setNativeBounds(!m_isEmbedded);
    }
    TML_CHECK_OWNER(constrainToWorkArea(true), fullName());
    return nullptr;
}

// ---- Native window ------------------------------------------------------------------------------

void CWindowRenderer::setNativeBounds(bool move) {
    if (!m_nativeWindow) return;
    double width = 0.0, height = 0.0;
    getRootSize(width, height);
    const WindowRect bounds{rendererPixel(m_positionX), rendererPixel(m_positionY), rendererPixel(width),
                            rendererPixel(height)};
    CNativeWindowSystem::current().setWindowBounds(m_nativeWindow, bounds, move, true);
}

CErrorList* CWindowRenderer::openNativeWindow() {
    double width = 0.0, height = 0.0;
    getRootSize(width, height);
    // Being too early is no error: the window stays unopened and a later "content-ready" can try
    // again.
    if (initState() < kChildsDone || width < 1.0 || height < 1.0) return nullptr;
    if (m_isWindowCreated) {
        TML_CHECK_OWNER(applyWindowPosition(false), fullName());
        return nullptr;
    }
    if (m_isPopupWindow) {
        // A popup opening takes the keyboard focus from every view.
        CWindowSharedData* shared = nullptr;
        TML_CHECK_OWNER(sharedData(shared), fullName());
        TML_CHECK_OWNER(shared->setKeyFocus(nullptr, nullptr, false), fullName());
    }
    // Alignment comes first so that a restored position can replace it. The sector map gets its
    // size before the window is created, since showing the window can already ask for a paint.
    TML_CHECK_OWNER(alignWindow(), fullName());
    TML_CHECK_OWNER(restoreWindowPosition(), fullName());
    TML_CHECK_OWNER(m_sectorMap->resize(m_rootView, width, height), fullName());
    TML_CHECK_OWNER(createWindow(width, height), fullName());
    const CString tick("tick");
    // The ticks are listened to only after the window was created, so a failed opening leaves no
    // timer running into this object.
    if (m_autoClickTimer) listenObject(m_autoClickTimer->fullName(), tick, CString("auto-click-timer"));
    if (m_deactivateTimer) listenObject(m_deactivateTimer->fullName(), tick, CString("deactivate-timer"));
    if (m_renderTimer) listenObject(m_renderTimer->fullName(), tick, CString("render-timer"));
    m_isWindowCreated = true;
    return nullptr;
}

CErrorList* CWindowRenderer::createWindow(double width, double height) {
    const CString& title = getAttrString(CString("title"));
    const bool isTaskbar = getAttrBool(CString("is-taskbar"));
    m_isEmbedded = false;

    NativeWindowParams params;
    params.className = CUIWindowClass::registryName();
    params.kind = m_isPopupWindow ? NativeWindowKind::Popup : NativeWindowKind::Dialog;
    if (m_isMainWindow) {
        // The host's window id is the value of the pointer the editor stored.
        const auto host =
            NativeParentId(uintptr_t(root() ? root()->getAttrPointer(CString("ParentWindow")) : nullptr));
        if (host) {
            // For an embedded window the owner is the host's window, and windows opened from it
            // later take this id as their parent.
            m_ownerWindow = host;
            m_isEmbedded = true;
            params.kind = NativeWindowKind::Child;
            params.parent = host;
            params.style = kRendererChildStyle;
        } else {
            params.style = kRendererTopLevelStyle;
        }
    } else {
        // Cleared so that the window's own handle is filled in further down, once it is known.
        m_ownerWindow = 0;
        CWindowRenderer* parentWindow = findParentWindow();
        if (!parentWindow)
            return TML_ERROR(fullName(),
                             "@tmlstr_CWindow_createWindow_NoParentWindow Unable to locate parent window.");
        // Owned by the window the parent stands for: the host's for the embedded main window.
        if (parentWindow->isEmbedded()) {
            params.parent = parentWindow->ownerWindow();
            params.owner = parentWindow->nativeWindow();
        } else {
            params.owner = WindowHandle(parentWindow->ownerWindow());
        }
        params.style = kRendererTopLevelStyle;
    }
    params.isTaskbar = isTaskbar && !m_isEmbedded;
    // A window whose keys act through the pointer alone (the virtual keyboard) leaves the focus
    // with the window it types into.
    params.isNoFocus = params.kind == NativeWindowKind::Dialog && getAttrBool(CString("is-no-focus"));
    params.exStyle = params.isTaskbar ? 0 : kRendererToolWindowStyle;
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    if (m_isEmbedded) {
        // A child's bounds are relative to its parent, so an embedded window fills the host's
        // window from its top left corner.
        params.bounds = WindowRect{0, 0, rendererPixel(width), rendererPixel(height)};
    } else {
        params.bounds = WindowRect{rendererPixel(m_positionX), rendererPixel(m_positionY),
                                   rendererPixel(width), rendererPixel(height)};
        // Made where it stays: a window manager moves a window that appears partly off the screen
        // on its own, before the work area check after the first render pass could place it.
        if (!m_isMainWindow) {
            const NativeParentId host = params.parent ? params.parent : system.hostOf(params.owner);
            const WindowRect kept = system.keptInWorkArea(params.kind, host, params.bounds, params.owner);
            params.bounds.x = kept.x;
            params.bounds.y = kept.y;
            // The corrected place is kept in the members too, or the next change of the bounds
            // would move the window back to where it was cut off.
            m_positionX = kept.x;
            m_positionY = kept.y;
        }
    }
    const CString utf8Title = title.toUTF8();
    params.title.assign(utf8Title.chars8(), size_t(utf8Title.length()));

    WindowHandle window = 0;
    if (const int error = system.createWindow(window, params))
        return TML_ERROR(fullName(),
                         "@tmlstr_CWindow_createWindow_CreateError Unable to create window (error %1).",
                         CString::fromInt(error));
    // Stored before the origin is read, because that reading goes through m_nativeWindow and would
    // silently do nothing without it.
    m_nativeWindow = window;
    if (CErrorList* error = updateWindowOrigin()) {
        // No window may outlive a failed opening: isWindowCreated stays clear, and nothing else
        // would ever destroy it.
        system.destroyWindow(window);
        m_nativeWindow = 0;
        return TML_PASS(error, fullName());
    }
    // A window that is not embedded counts as its own owner. createWindow() of a window opened
    // from it asks for this handle.
    if (!m_ownerWindow) m_ownerWindow = window;
    system.setWindowTitle(window, params.title);
    // Linked before the window is shown, so that whatever showing it sets off can already find
    // this object through the registry.
    CWindowRegistry::setUserData(window, this);
    // Only a standalone main window and popups are activated when they appear. An embedded window
    // and ordinary dialogs leave the activation where it is.
    const bool activate = (m_isMainWindow && !m_isEmbedded) || m_isPopupWindow;
    system.showWindow(window, true, activate);
    return nullptr;
}

CErrorList* CWindowRenderer::alignWindow() {
    double width = 0.0, height = 0.0;
    getRootSize(width, height);
    if (width < 1.0 || height < 1.0) return nullptr;
    const CString& alignment = m_rootView->getAttrString(CString("window-alignment"));
    // The value has to match one of the list exactly; an empty one is an error as well.
    bool known = false;
    for (const char* value : kRendererAlignments) known = known || alignment == value;
    if (!known)
        return TML_ERROR(fullName(),
                         "@tmlstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'",
                         alignment);

    // The formulas below read the offsets as a point on the opener: wx as its left edge and wy as
    // its bottom edge, both on the screen. Taking off o.x, or o.y and o.height, therefore leads to
    // the left or top edge of the opener's root. "center-overlay" differs, since it adds to wy
    // without taking off o.height, and so treats wy as the opener's top edge.
    const double wx = m_windowOffsetX;
    const double wy = m_windowOffsetY;
    double x = wx;
    double y = wy;
    bool changedX = false;
    bool changedY = false;
    if (alignment == "cursor") {
        CWindowSharedData* shared = nullptr;
        TML_CHECK_OWNER(sharedData(shared), fullName());
        // This choice depends on the pointer alone; the opener, the constraint and the placing of
        // the main window in the other branch play no part.
        x = shared->hidInfo().cursorPos.x + 5.0;
        y = shared->hidInfo().cursorPos.y + 3.0;
        changedX = changedY = true;
    } else {
        const CString& openerPath = m_rootView->getAttrString(CString("opener"));
        auto* opener = dynamic_cast<CView*>(openerPath.isEmpty() ? nullptr : findObject(openerPath));
        CView* openerRoot = opener ? opener->placementRoot : nullptr;
        // "bottom" needs no measurements and keeps the plain offsets. The other values fall back
        // to the offsets too, without an error, when the opener or one of the areas cannot be
        // found.
        if (alignment != "bottom" && opener && opener->viewArea && openerRoot && openerRoot->viewArea &&
            m_rootView->viewArea) {
            const CRect& o = opener->viewArea->totalRect();
            const CRect& r = openerRoot->viewArea->totalRect();
            const CRect& t = m_rootView->viewArea->totalRect();
            if (alignment == "bottom-center") {
                x = wx - o.x + (r.width - t.width) * 0.5;
                changedX = true;
            } else if (alignment == "bottom-local-center") {
                // Centred on the opener itself: with wx 500, an opener 80 wide and a window 200
                // wide, x is 500 - 60 = 440.
                x = wx + (o.width - t.width) * 0.5;
                changedX = true;
            } else if (alignment == "center") {
                // Centred on the opener's root. With wx 530 and o.x 30 the root starts at 500; a
                // root 400 wide and a window 100 wide then give 500 + 150 = 650.
                x = wx - o.x + (r.width - t.width) * 0.5;
                y = wy - o.y - o.height + (r.height - t.height) * 0.5;
                changedX = changedY = true;
            } else if (alignment == "center-overlay") {
                x = wx + (o.width - t.width) * 0.5;
                y = wy + (o.height - t.height) * 0.5;
                changedX = changedY = true;
            } else if (alignment == "left") {
                x = wx - o.x - t.width;
                y = wy - o.y - o.height;
                changedX = changedY = true;
            } else if (alignment == "right") {
                x = wx - o.x + r.width;
                y = wy - o.y - o.height;
                changedX = changedY = true;
            }
        }
        // With the constraint at 600 and a height of 150, y becomes 450. applyWindowPosition()
        // repeats this when the height changes.
        if (m_isPopupWindow && m_constrainY >= 0.0 &&
            (alignment == "bottom" || alignment == "bottom-local-center")) {
            // The popup's bottom edge sits on the constraint.
            y = m_constrainY - height;
            changedY = true;
        }
        if (m_isMainWindow && !m_isEmbedded) {
            WindowRect desktop;
            CNativeWindowSystem::current().getScreenRect(desktop);
            const int32_t w = rendererPixel(width);
            const int32_t h = rendererPixel(height);
            x = double((desktop.x + desktop.width - w) / 2);
            y = double((desktop.y + desktop.height - h) / 2);
            changedX = changedY = true;
        }
    }
    m_positionX = x;
    m_positionY = y;
    // Only a coordinate that was computed here is written back. The immediate flag is off, since
    // the handler of these attributes leads through applyWindowPosition(), which can call this
    // method again.
    if (changedX) TML_CHECK_OWNER(setAttrReal(CString("x"), x, false), fullName());
    if (changedY) TML_CHECK_OWNER(setAttrReal(CString("y"), y, false), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::applyWindowPosition(bool move) {
    if (initState() < kChildsDone || !m_rootView || !m_sectorMap) return nullptr;
    double width = 0.0, height = 0.0;
    getRootSize(width, height);
    if (width < 1.0 || height < 1.0) return nullptr;
    // Runs for an embedded window too, whose size still matters although its position is left to
    // the host.
    TML_CHECK_OWNER(m_sectorMap->resize(m_rootView, width, height), fullName());
    if (m_isEmbedded) return nullptr;
    // Worked out again because the height may have changed: a popup that grows from 150 to 200
    // above a constraint of 600 goes from y 450 to 400, and its bottom edge stays put.
    if (m_isPopupWindow && m_constrainY >= 0.0) m_positionY = m_constrainY - height;
    if (m_rootView->getAttrBool(CString("is-window-alignment-auto")))
        TML_CHECK_OWNER(alignWindow(), fullName());
    if (!move) {
        // The render pass moves the window.
        m_isPositionPending = true;
        return nullptr;
    }
    // The bounds set now include the size as well, so nothing is left for the render pass to
    // apply.
    m_isPositionPending = false;
    setNativeBounds(true);
    return nullptr;
}

// Moves the window by way of its attributes and not directly, so that "x" and "y" keep matching
// the real place. Does nothing when the window is embedded, not created, or cannot be measured.
CErrorList* CWindowRenderer::constrainToWorkArea(bool besideHost) {
    if (m_isEmbedded || !m_nativeWindow) return nullptr;
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    WindowRect rect;
    if (!system.getWindowRect(m_nativeWindow, rect)) return nullptr;
    // Inside the work area; where the editor placed it and it has to move, off the host's window
    // where there is room.
    const WindowRect kept =
        besideHost ? system.keptInWorkArea(m_nativeWindow, rect) : system.insideWorkArea(rect);
    const double left = rect.x;
    const double top = rect.y;
    const double x = kept.x;
    const double y = kept.y;
    constexpr double kSamePlace = 0x1p-52;
    // Setting an attribute at once runs attrXY(), which rereads both coordinates and sets the
    // bounds. A coordinate that is already right is not set, so a window inside the work area is
    // left alone.
    if (std::fabs(x - left) > kSamePlace) TML_CHECK_OWNER(setAttrReal(CString("x"), x, true), fullName());
    if (std::fabs(y - top) > kSamePlace) TML_CHECK_OWNER(setAttrReal(CString("y"), y, true), fullName());
    return nullptr;
}

// Climbs from the root view to the view it hangs under, and from there to that view's placement
// root, whose "window" attribute was set by the init() of its own renderer. The result is null
// when a link is missing, which createWindow() reports as an error.
CWindowRenderer* CWindowRenderer::findParentWindow() const {
    auto* root = dynamic_cast<CView*>(parent());
    if (!root) return nullptr;
    auto* under = dynamic_cast<CView*>(root->parent());
    if (!under || !under->placementRoot) return nullptr;
    const CString& window = under->placementRoot->getAttrString(CString("window"));
    if (window.isEmpty()) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(window));
}

void CWindowRenderer::destroyNativeWindow(bool unlisten) {
    // Makes a second call harmless. A window whose opening failed was already destroyed in
    // createWindow() and never reaches the code below.
    if (!m_isWindowCreated) return;
    if (unlisten) {
        const CString tick("tick");
        // The loop goes over the addresses of the members, so that the pointers themselves can be
        // cleared and not just copies of them.
        for (CTimer** timer : {&m_autoClickTimer, &m_deactivateTimer, &m_renderTimer}) {
            if (!*timer) continue;
            unlistenObject((*timer)->fullName(), tick);
            *timer = nullptr;
        }
    }
    if (m_nativeWindow) {
        // The hook is looked up by the window handle, so it is removed while that handle is still
        // valid.
        if (!m_isHelperWindow) CKeyboardHook::remove(m_nativeWindow);
        CNativeWindowSystem::current().destroyWindow(m_nativeWindow);
        m_nativeWindow = 0;
    }
    m_isWindowCreated = false;
}

// True unless the other window is found in the list of windows beneath this one. A null argument,
// or this window not being open, therefore also gives true.
bool CWindowRenderer::isBelow(const CWindowRenderer* other) const {
    if (!other || !m_nativeWindow) return true;
    std::vector<WindowHandle> below;
    CNativeWindowSystem::current().windowsBelow(m_nativeWindow, below);
    for (WindowHandle window : below)
        if (window == other->nativeWindow()) return false;
    return true;
}

CErrorList* CWindowRenderer::updateWindowOrigin() {
    return onUpdateWindowOrigin();
}

CErrorList* CWindowRenderer::onUpdateWindowOrigin() {
    WindowRect rect;
    if (!m_nativeWindow || !CNativeWindowSystem::current().getWindowRect(m_nativeWindow, rect))
        return nullptr;
    // The members are brought up to date even when the attributes turn out to match and the method
    // returns early.
    m_positionX = m_actualX = rect.x;
    m_positionY = m_actualY = rect.y;
    // The pointer routing reads the origin at every event: a window that has not moved keeps its
    // attributes, so that their handler neither applies a pending size nor marks a move.
    if (getAttrReal(CString("actual-x")) == rect.x && getAttrReal(CString("actual-y")) == rect.y &&
        getAttrReal(CString("x")) == rect.x && getAttrReal(CString("y")) == rect.y)
        return nullptr;
    // Before the initialization is done, as can happen while the object is still being set up, the
    // attributes are set without the immediate flag.
    const bool immediate = initState() >= kInitDone;
    struct Reading {
        bool& flag;
        const bool before;
        // Puts the flag back on every way out, including the early returns of the error checks
        // below. Restoring the former value, not false, keeps an outer reading marked when one
        // runs inside another.
        ~Reading() { flag = before; }
    } reading{m_isReadingOrigin, m_isReadingOrigin};
    m_isReadingOrigin = true;
    TML_CHECK_OWNER(setAttrReal(CString("actual-x"), rect.x, immediate), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("actual-y"), rect.y, immediate), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("x"), rect.x, immediate), fullName());
    TML_CHECK_OWNER(setAttrReal(CString("y"), rect.y, immediate), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onConstrainWindow() {
    // The end of the user's drag: the window stays where it was dropped, over the editor too, as
    // far as the work area lets it.
    TML_CHECK_OWNER(constrainToWorkArea(false), fullName());
    return nullptr;
}

// ---- The operations that are this object's alone -----------------------------------------------

CErrorList* CWindowRenderer::onMouseButtonReset() {
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupPositionTimer() {
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseWheel(CAttrMap* arguments) {
    // A wheel turn is passed on as a pointer move with the event's own arguments; "delta" is not
    // read in this method.
    TML_CHECK(onMouseMove(arguments));
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseXButton(CAttrMap* arguments) {
    // The extra buttons share the path of the ordinary ones, with the arguments unchanged.
    TML_CHECK(onMouseButton(arguments));
    return nullptr;
}

} // namespace tml
