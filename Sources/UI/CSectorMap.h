#pragma once
// A window's surface cut into sectors of 128 x 128 pixels (CSector), owned by the window's root
// view. Views report their changes here. A render pass repaints just the sectors queued, takes what
// did not change from each sector's static cache, and copies the repainted sectors to the window;
// the pointer's hit test asks the map which view lies under a point.
//
// What the map reads of a view: its z-index, whether it is dynamic or decorative, whether it has a
// hint, its placement parent, its object-parent view and the view named by "redirect-get-view-at";
// of its layout area the effective visibility (a view without an area counts as hidden) and the
// clip rectangle.
//
// Every operation on a rectangle first turns it into an inclusive range of columns and rows
// (getSectorRange): a rectangle outside the map maps to the nearest edge sectors, an empty one to
// no sector. A map of 0 x 0 sectors (before the first resize, and after a failed one) has no
// sectors, and every operation passes over it. User-interface thread only.
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "Core/CPoolAllocator.h"
#include "UI/CRect.h"
#include "UI/CSector.h"

#include <cstdint>

namespace tml {

class CErrorList;
class CView;

class CSectorMap {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kSectorSize = 128;
    static constexpr int kSectorShift = 7;

    // A sector by its column and row.
    struct Position {
        int32_t column = 0;
        int32_t row = 0;
        bool operator==(const Position&) const = default;
    };

    CSectorMap() = default;
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;
    ~CSectorMap() = default;

    // Gives the map (round(width) >> 7) + 1 columns and (round(height) >> 7) + 1 rows. Nothing
    // changes when the counts stay. Otherwise the sectors inside both sizes are kept, the others
    // made or deleted, and every sector starts afresh: its cache invalid, its views registered
    // again from the root view's tree, queued. When a sector's bitmap cannot be made the error is
    // returned and the map is left with no sectors (0 x 0, nothing queued); the next resize
    // starts afresh.
    [[nodiscard]] CErrorList* resize(CView* rootView, double width, double height);

    // The inclusive range of sectors that rect touches (edges rounded half away from zero, held
    // to the map); first 0 and last -1 for an empty rectangle or an empty map.
    void getSectorRange(const CRect& rect, int32_t& firstColumn, int32_t& lastColumn, int32_t& firstRow,
                        int32_t& lastRow) const;

    // The window area changed beneath every view (a static view was hidden): the sectors of rect
    // are queued with their caches invalid.
    void invalidateRect(const CRect& rect);
    // view must be redrawn within rect: the rectangle joins the dirty rectangle of each sector of
    // it, which is queued; the cache goes where the view is part of it (isBelowDynamicViews).
    void invalidateViewRect(const CRect& rect, CView* view);
    // view's clip rectangle moved from oldRect to newRect: the old area is queued for redrawing,
    // the view is added to the sectors it now reaches and taken from those it has left. The new
    // area is not queued here.
    void moveView(CView* view, const CRect& oldRect, const CRect& newRect);
    // Takes view (whose last clip rectangle was rect) out of the sectors of rect and queues them.
    void removeView(CView* view, const CRect& rect);
    // The view under the window point (x, y): the topmost visible, not decorative view whose clip
    // rectangle holds the point (later-added first at equal z-index). With hint, decorative views
    // with a hint count too and the answer is the nearest view with a hint on the hit view's
    // object-parent chain, itself first (null when there is none). A view whose
    // "redirect-get-view-at" names a view answers that view. Null outside the map.
    CView* getViewAt(double x, double y, bool hint);
    // Whether view's pixels are part of the sector's static cache: view is no cache boundary, and
    // it comes before every visible boundary view of the sector. False for a sector outside the
    // map.
    bool isBelowDynamicViews(int32_t column, int32_t row, const CView* view) const;
    // Whether the static caches stop below view: a dynamic view, or one that shows live content
    // (meters, spectra), which would otherwise take its sectors' caches at each new frame.
    static bool isCacheBoundary(const CView* view);
    // The sector's lowest visible boundary view, or null.
    static const CView* lowestCacheBoundary(const CSector& sector);
    // Adds view to the sector when it is visible and its clip rectangle reaches the sector, then
    // does the same for every child view that has a placement parent, through the whole tree.
    void registerView(int32_t column, int32_t row, CView* view);

    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    // The sector at (column, row), or null outside the map.
    CSector* sector(int32_t column, int32_t row) const;

    // Sectors redrawn by the render pass in progress, whose window areas it invalidates and then
    // clears.
    CArray<Position> invalidatedSectors;
    // Sectors queued for the next render pass, each at most once, in the order they were queued.
    CArray<Position> dirtySectors;
    // Set while resize changes the sector count: render passes and paints leave the map alone.
    bool isResizing = false;

private:
    // Appends the sector to dirtySectors unless it is there.
    void queueSector(int32_t column, int32_t row);
    // Makes the sector's dirty rectangle the bounding box of itself and rect.
    static void mergeDirtyRect(CSector& sector, const CRect& rect);
    // Adds view under its z-index (the entry made when missing) unless it is there.
    static void addView(CSector& sector, CView* view);
    // Whether the sector has an entry for view's z-index (view need not be in it).
    static bool hasEntryFor(const CSector& sector, const CView* view);
    // Removes the first occurrence of view from the entry of its z-index.
    static void takeView(CSector& sector, CView* view);
    // The sector of a new size: its bitmap and its static cache made.
    [[nodiscard]] static CErrorList* createSector(CSector*& sector);
    // Deletes every sector and forgets the queues: the map of no sectors.
    void clear();

    int32_t m_columns = 0;
    int32_t m_rows = 0;
    // m_columns x m_rows sectors, row-major: column + row x m_columns.
    COwnedArray<CSector> m_sectors;
};

} // namespace tml
