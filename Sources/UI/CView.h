#pragma once
// The base class of every visual element of the editor, created by class tag from the editor's
// description ("ui:view" and "ui:knob-multichange-item" make plain views) and configured by
// attributes. Above its layers for placement, states and control events (CViewBasePlacement,
// CViewBaseState, CViewBaseCtlEvents), a view holds what it needs for drawing: cells, colour
// slots, its image set and brush set, its popups, and the context of the render pass that paints
// it into its window's 128 x 128 pixel sectors.
//
// A view answers to 39 attribute names and 30 event names: the placement layer's 32 attributes,
// CObject's "release-child-bridged", the state layer's three events, the control-event layer's
// attribute and 17 events, and the six attributes and nine events below. Each name calls one
// virtual operation, so a subclass changes what a name does by overriding the operation; an error
// gets the location of the describe function that binds the name.
//
// This file declares the whole class; its operations are filled in by area: CView.cpp (the class,
// its description, paint and isPaintable), CViewInit.cpp (initialisation and layout),
// CViewAttributes.cpp (the skin attributes and palette events), CViewAreaUpdates.cpp (the layout's
// hand-over), CViewDrawing.cpp (cells and drawing operations), CViewRender.cpp (rendering),
// CViewCursor.cpp (the pointer and the native window) and CViewWindowEvents.cpp (window and popup
// events, the error popup and the wheel forwarding).
//
// Initialisation joins the view to its window: it needs the object "ui.window-shared-data" (whose
// scratch bitmaps rendering uses) and, for a root view without "palette", the dynamic palette
// "ui.palette"; it makes the view's colour slots (or borrows those of the view named by
// "shared-color", "^" for the parent) and cells 0 and 1. Detaching releases the own colour slots
// and takes the view out of its window's sector map.
//
// Views are made, used and destroyed on the user-interface thread only, never copied.
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Platform/WindowTypes.h"
#include "UI/CIntRect.h"
#include "UI/CPoint.h"
#include "UI/CRect.h"
#include "UI/CViewBase.h"
#include "UI/CViewCell.h"

#include <cstdint>

namespace tml {

class CBrush;
class CBrushSet;
class CColor;
class CHIDInfo;
class CImage;
class CImageLayer;
class CImageSet;
class CLinearBitmap;
class CViewColorSlots;
class CWindowSharedData;

class CView : public CViewBase {
    TML_OBJECT_CLASS(CView)

public:
    CView() = default;
    // Releases the targets, the texts and the cells; the layers then release theirs (the area and
    // the sector map with the placement layer).
    ~CView() override;

    // The creator of "ui:view" and "ui:knob-multichange-item".
    static CView* create(CClassDescription* description);
    // Binds the view's own attributes and events.
    static void describe(CClassBinder<CView>& binder);

    // ---- Life cycle (CViewInit.cpp) -----------------------------------------------------------

    [[nodiscard]] CErrorList* init() override;
    // CObject's queued attribute handlers, then measureContent.
    [[nodiscard]] CErrorList* postInit() override;
    [[nodiscard]] CErrorList* initChilds() override;
    void detach() override;
    [[nodiscard]] CErrorList* refreshLayout() override;

    // ---- Layout (CViewAreaUpdates.cpp) --------------------------------------------------------

    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // ---- Attributes and events ----------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrBrushSet(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrImageSet(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrImageSetRange(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsGradientAnimated(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrPalette(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onCloseWindow();
    [[nodiscard]] virtual CErrorList* onDynamicPaletteUpdated();
    [[nodiscard]] virtual CErrorList* onGradientTimer();
    [[nodiscard]] virtual CErrorList* onPreCloseWindow(CAttrMap* arguments);
    // Does nothing.
    [[nodiscard]] virtual CErrorList* onPopupClosed();
    [[nodiscard]] virtual CErrorList* onPopupCreated(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPopupToggle(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPopupResult(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onRequestViewAreaUpdates();
    // Tells the view's window (the root view's "window") that the keyboard focus is to be dropped:
    // runs its "focus-lost"; nothing without a window (CViewBaseCtlEvents.cpp).
    [[nodiscard]] CErrorList* sendFocusLost();

    // ---- Windows and popups (CViewWindowEvents.cpp) -------------------------------------------

    // Lets the window close: runs "confirm-close-window" ("queue-id", "window": this view's full
    // name) on the closer that the arguments' "window-closer" names.
    [[nodiscard]] CErrorList* answerCloseRequest(CAttrMap* arguments);
    // Shows the error's text in an error popup opened next to the view from the window template
    // that "win-error-message-tag" names, with the title (none when empty) and, with allowCopy,
    // the control that copies the text. The list is deleted; 0 without a list, else 1 (a popup
    // that cannot be opened is only logged).
    int32_t showErrorMessage(CErrorList* error, const CString& title, bool allowCopy);
    // Passes a mouse-wheel event on to the vertical scroller's bar of a scrollable view; nothing
    // for a view without one.
    [[nodiscard]] CErrorList* forwardMouseWheel(CAttrMap* arguments);

    // ---- Pointer and window (CViewCursor.cpp) -------------------------------------------------
    // The view's window is the object that the root view's attribute "window" names; the pointer
    // state is the window shared data's. Without resolvable window shared data there is no
    // pointer state, and the operations that need it do nothing.

    // The pointer state of the view's windows, or null.
    CHIDInfo* getHIDInfo();
    // The native window of the view's window renderer, or 0.
    WindowHandle getWindowHandle();
    // The pointer relative to the view's clip rectangle (useClip) or total rectangle, after the
    // window's screen origin was read again; whether it lies within that rectangle, 0.01 pixel
    // counting as inside. (-1, -1) and false without an open window or pointer state.
    bool getLocalCursorPos(CPoint& point, bool useClip);
    // Moves the pointer to a screen point (nothing when a coordinate is negative): the pointer
    // state takes the point, its listeners are told in order, the next pointer move the windows
    // receive is dropped when skipNextMove is set, and the window system moves the pointer to the
    // point rounded half away from zero.
    void setCursorPos(const CPoint& point, bool skipNextMove);
    // The same for a point relative to the view's total rectangle; nothing without a window.
    void setLocalCursorPos(const CPoint& point, bool skipNextMove);
    // Hides or shows the pointer; asks the window system only when the state changes, so one show
    // undoes any number of hides.
    void showCursor(bool shown);

    // ---- Drawing ------------------------------------------------------------------------------

    // Draws the view's own content into the sector of the render pass in progress (the sector,
    // clip and bitmap are in the fields below). A plain view draws nothing.
    virtual void paint();
    // Whether the view draws anything in render pass pass; a plain view always does.
    virtual bool isPaintable(int32_t pass);

    // Draws the view into target, the bitmap of sector (column, row), within clip (pixels of the
    // bitmap): faded by the cumulative opacity, cross-faded between the outgoing and the incoming
    // look while a cross-fade runs, then the debug highlight (CViewRender.cpp). The render-pass
    // fields below hold only during the call: the target and the clip are cleared when it returns.
    void render(CLinearBitmap* target, int32_t column, int32_t row, const CIntRect& clip);
    // isPaintable's answer, asked at most once per render pass (again after requestRedraw).
    bool isPaintableCached(int32_t pass);
    // Sends "update-scroller" to the view's listeners (CViewAreaUpdates.cpp).
    [[nodiscard]] CErrorList* notifyScrollerUpdate();
    // Binds the palette named by the root view's "palette" ("pal." + name in the shared tree) into
    // its colour slots; nothing for other views (CViewAttributes.cpp).
    [[nodiscard]] CErrorList* updatePalette();

    // ---- Drawing operations (CViewDrawing.cpp) ------------------------------------------------
    //
    // Called from paint: each draws only what lies in its cell, the sector being rendered and the
    // render clip, in the sector's pixels, and nothing outside a render call. Points are window
    // pixels. A view disabled in its chain draws in the colours "Disabled" and "DisabledText".
    // Images are numbered within the range drawImageRange (else imageSetRange) when relative is
    // set; an unknown range name logs "Range not found <%s>" and counts from 0.

    // A new empty cell, clipped by cell 0; returns its index.
    int32_t addCell();
    // Places a cell above totalCellIndex at rect relative to the total rectangle's top-left
    // corner, or empties it; other indices are ignored.
    void setCellRect(int32_t index, const CRect& rect);
    void clearCellRect(int32_t index);
    // Fills the cell with ramp entry rampPosition of color at the draw opacity.
    void fillCell(int32_t index, const CColor* color, int32_t rampPosition);
    // Inverts the cell's red and green and flips blue by 64 (selections, highlights).
    void xorCell(int32_t index);
    // Draws image index with its top-left at (x, y) inside the cell, each layer in the colour of
    // its colour slot, at opacity x the draw opacity; tiled along x and / or y by the size of its
    // first layer, repeating both ways from (x, y).
    void drawImage(int32_t index, bool relative, int32_t x, int32_t y, int32_t cellIndex, double opacity,
                   bool tileX, bool tileY, bool forceOpaque);
    // Draws one layer (a glyph) with its origin at (x, y) inside the cell in color.
    void drawImageLayer(const CImageLayer* layer, int32_t x, int32_t y, int32_t cellIndex,
                        const CColor* color, double opacity, bool isText, bool forceOpaque);
    // The top-left corner at which image index sits in the cell: alignH 0 centres, 1 aligns right,
    // any other value left (alignV likewise: top, centre, bottom); rounded half away from zero. The
    // outputs are left as they are when there is no such image.
    void getAlignedImageCoords(int32_t index, bool relative, int32_t alignH, int32_t alignV,
                               int32_t cellIndex, int32_t& x, int32_t& y);
    // For the image's first layer: the colour its slot takes from the colour table, and the
    // layer's ramp position; null and 0 if the image does not exist.
    void getImageColor(int32_t index, bool relative, const CColor*& color, int32_t& rampPosition);
    // The full size of the image's first layer; 0 and 0 when there is none.
    void getImageSize(int32_t index, bool relative, double& width, double& height);
    // A one-pixel polyline through the points, or (fillBelow) the columns under it filled down to
    // the cell's bottom, inside the total cell. With columnPoints the points stand one per pixel
    // column from the first point's, and only the columns of the sector are drawn.
    void drawCurve(const CPoint* points, int32_t count, double opacity, const CColor* color,
                   int32_t rampPosition, bool columnPoints, bool fillBelow);
    // The same curve stroked with the view's brush.
    void drawBrushCurve(const CPoint* points, int32_t count, double opacity, const CColor* color,
                        int32_t rampPosition, bool columnPoints);

    // ---- Fields -------------------------------------------------------------------------------

    // "debug-area": the render pass highlights the total cell.
    bool isDebugArea = false;
    // The last cell init makes: cell 0 holds the clip rectangle, this one the total rectangle.
    int32_t totalCellIndex = 0;
    // "ui.window-shared-data": the pointer state, the open windows and the scratch bitmaps.
    CTarget<CWindowSharedData*> windowSharedData;
    // Not owned: the skin's.
    CBrushSet* brushSet = nullptr;
    // The bitmap the render pass in progress draws into (a sector's or a scratch bitmap).
    CLinearBitmap* renderTarget = nullptr;
    // The drawing rectangles, cell 0 and the total cell first.
    COwnedArray<CViewCell> cells;
    // The colour tables: the view's own, or another view's when they are shared.
    CViewColorSlots* colorSlots = nullptr;
    // The sector of the render pass in progress: its column and row, its origin (column x 128,
    // row x 128) and its size.
    int32_t sectorColumn = 0;
    int32_t sectorRow = 0;
    int32_t sectorOriginX = 0;
    int32_t sectorOriginY = 0;
    int32_t sectorWidth = 0;
    int32_t sectorHeight = 0;
    // Clip rectangle of the current render pass (render-bitmap pixels).
    CIntRect renderClip;
    // Chosen from the brush set for brushSize; not owned.
    CBrush* brush = nullptr;
    double brushSize = 1.0;
    // When "is-gradient-animated" turned on; the gradient timer's phase counts from it.
    double gradientStartTime = 0.0;
    // Not owned: the skin's.
    CImageSet* imageSet = nullptr;
    // The image-set range the states select (counted in when not empty), and "image-set-range".
    CString drawImageRange;
    CString imageSetRange;
    bool isAutoRatio = false;
    // The colour slots belong to another view, which releases them.
    bool sharesColorSlots = false;
    // isDisabledInChain, taken at the start of each render pass.
    bool disabledInChain = false;
    bool isGradientAnimated = false;
    // A popup opened for the view is open.
    bool isPopupOpen = false;
    // isPaintable's answer for the pass in lastPaintPass.
    bool paintableCached = false;
    // "request-view-area-updates" arrived: area changes are reported to listeners.
    bool wantsViewAreaUpdates = false;
    bool isWindowDraggable = false;
    // The rectangles of the last layout hand-over.
    CRect lastClipRect;
    CRect lastTotalRect;
    // The object parent as a view; null for a root view. Hover chains and hit tests walk it.
    CView* viewParent = nullptr;
    // The popup window opened for the view.
    CString popupWindowName;
    // "redirect-get-view-at": hit tests that reach this view answer that view.
    CTarget<CView*> redirectTarget;
    CView* rootView = nullptr;
    // ".scroller-h.bar" and ".scroller-v.bar" of a scrollable view.
    CTarget<CView*> scrollerH;
    CTarget<CView*> scrollerV;
    // The window shared data's scratch bitmaps (not owned): drawing at an opacity, and the two
    // looks of a cross-fade.
    CLinearBitmap* opacityLayer = nullptr;
    CLinearBitmap* morphFromLayer = nullptr;
    CLinearBitmap* morphToLayer = nullptr;

private:
    // The part of the cell in the sector being rendered, within the render clip and the target;
    // false when nothing of it is visible or no render call is in progress.
    bool visibleRect(int32_t cellIndex, CIntRect& rect) const;
    // Image index of the image set, counted within the view's range when relative; null when the
    // set lacks it or it has no layers.
    const CImage* findDrawImage(int32_t index, bool relative) const;
    // The colour a layer of colour slot slot is drawn in.
    const CColor* layerColor(int32_t slot);
};

} // namespace tml
