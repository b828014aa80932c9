/*
 * Divides the window into a grid of sectors and keeps, for each, the views that overlap it in
 * drawing order. Changes to views arrive as rectangles, which become sector ranges; the sectors
 * hit get a larger dirty rectangle or lose their static cache, and their positions join a queue
 * for redrawing. Whether the cache goes depends on the lowest visible dynamic or live view, since
 * the cache holds just what lies below it. Hit testing walks the same view lists from the top, and
 * a change in grid size rebuilds them from the root view.
 */
#include "UI/CSectorMap.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

namespace tml {

namespace {

// Window coordinates are held within this many pixels before they become sector numbers, far
// beyond any window, so that the sector arithmetic stays within int32.
constexpr double kSectorMapCoordinateLimit = 65536.0;

// v rounded half away from zero, held to the limit (NaN counts as the lower limit).
int32_t roundSectorCoordinate(double v) {
    double r = roundHalfAway(v);
    if (!(r > -kSectorMapCoordinateLimit)) r = -kSectorMapCoordinateLimit;
    if (r > kSectorMapCoordinateLimit) r = kSectorMapCoordinateLimit;
    return int32_t(r);
}

// The sector number of a rounded coordinate, held to 0 .. count - 1.
int32_t sectorOfCoordinate(int32_t v, int32_t count) {
    if (v < 0) v = 0;
    v >>= CSectorMap::kSectorShift;
    return v > count - 1 ? count - 1 : v;
}

bool isShownInSectorMap(const CView* view) {
    return view->viewArea && view->viewArea->isEffectivelyVisible();
}

CRect clipRectInSectorMap(const CView* view) {
    return view->viewArea ? view->viewArea->clipRect() : CRect();
}

} // namespace

CSector* CSectorMap::sector(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return nullptr;
    const int index = column + row * m_columns;
    // Sectors are stored row by row. The count test covers the time during resize when the new
    // dimensions are set but the array is still being filled.
    return index < m_sectors.count() ? m_sectors[index] : nullptr;
}

// Gives inclusive ranges. The last pixel is x + width - 1, so x 100 with width 28 ends at 127 in
// column 0, while width 29 reaches 128 and column 1. An empty rectangle or grid gives a last index
// of -1, so the callers' loops do not run.
void CSectorMap::getSectorRange(const CRect& rect, int32_t& firstColumn, int32_t& lastColumn,
                                int32_t& firstRow, int32_t& lastRow) const {
    if (rect.width < CRect::kEmptySize || rect.height < CRect::kEmptySize || m_columns == 0 || m_rows == 0) {
        firstColumn = 0;
        lastColumn = -1;
        firstRow = 0;
        lastRow = -1;
        return;
    }
    firstColumn = sectorOfCoordinate(roundSectorCoordinate(rect.x), m_columns);
    lastColumn = sectorOfCoordinate(roundSectorCoordinate(rect.x - 1.0 + rect.width), m_columns);
    firstRow = sectorOfCoordinate(roundSectorCoordinate(rect.y), m_rows);
    lastRow = sectorOfCoordinate(roundSectorCoordinate(rect.y - 1.0 + rect.height), m_rows);
}

void CSectorMap::queueSector(int32_t column, int32_t row) {
    const Position position{column, row};
    // A position already waiting is not added again, so several changes to one sector cost one
    // redraw entry.
    if (dirtySectors.indexOf(position) < 0) dirtySectors.add(position);
}

// Grows the pending area to the smallest rectangle holding both: 0,0 sized 10x10 and 20,5 sized
// 10x10 give 0,0 sized 30x15. The result is not cut to the sector.
void CSectorMap::mergeDirtyRect(CSector& sector, const CRect& rect) {
    CRect& dirty = sector.dirtyRect;
    if (dirty.isEmpty()) {
        dirty = rect;
        return;
    }
    const double left = rect.x < dirty.x ? rect.x : dirty.x;
    const double top = rect.y < dirty.y ? rect.y : dirty.y;
    const double right =
        rect.x + rect.width > dirty.x + dirty.width ? rect.x + rect.width : dirty.x + dirty.width;
    const double bottom =
        rect.y + rect.height > dirty.y + dirty.height ? rect.y + rect.height : dirty.y + dirty.height;
    dirty = CRect{left, top, right - left, bottom - top};
}

// A new view goes to the end of its z-index list and so lies on top there; one already listed
// keeps its place.
void CSectorMap::addView(CSector& sector, CView* view) {
    CArray<CView*>& views = sector.views.findOrInsert(view->zIndex)->value();
    if (views.indexOf(view) < 0) views.add(view);
}

// Tests for a list at the view's z-index, not for the view itself, so it can be true for a view
// that was never added.
bool CSectorMap::hasEntryFor(const CSector& sector, const CView* view) {
    return sector.views.find(view->zIndex) != nullptr;
}

// Looks under the view's present zIndex, so a view has to be taken out before that value changes.
void CSectorMap::takeView(CSector& sector, CView* view) {
    auto* entry = sector.views.find(view->zIndex);
    if (!entry) return;
    const int index = entry->value().indexOf(view);
    if (index >= 0) entry->value().removeAt(index);
}

void CSectorMap::invalidateRect(const CRect& rect) {
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t column = c0; column <= c1; ++column) {
        for (int32_t row = r0; row <= r1; ++row) {
            CSector* s = sector(column, row);
            if (!s) continue;
            // Without a valid cache the dirty rectangle no longer limits the redraw, so none is
            // merged here.
            s->isStaticCacheValid = false;
            queueSector(column, row);
        }
    }
}

void CSectorMap::invalidateViewRect(const CRect& rect, CView* view) {
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t column = c0; column <= c1; ++column) {
        for (int32_t row = r0; row <= r1; ++row) {
            CSector* s = sector(column, row);
            if (!s) continue;
            // The cache holds this view's pixels only if the view lies below the boundary;
            // otherwise it stays valid and the dirty rectangle is enough.
            if (isBelowDynamicViews(column, row, view)) s->isStaticCacheValid = false;
            mergeDirtyRect(*s, rect);
            queueSector(column, row);
        }
    }
}

// Expects the rectangle under which the view was registered, since only the sectors it covers are
// searched.
void CSectorMap::removeView(CView* view, const CRect& rect) {
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t column = c0; column <= c1; ++column) {
        for (int32_t row = r0; row <= r1; ++row) {
            CSector* s = sector(column, row);
            if (!s || !hasEntryFor(*s, view)) continue;
            // This must come before takeView, because isBelowDynamicViews finds the view by
            // walking the list. Removing the boundary itself also ends the cache, as views above
            // it may now belong in it.
            if (isBelowDynamicViews(column, row, view) || s->cacheBoundary == view)
                s->isStaticCacheValid = false;
            else
                mergeDirtyRect(*s, rect);
            queueSector(column, row);
            takeView(*s, view);
        }
    }
}

// Marks the old area for redrawing, then updates the lists of the sectors that the view enters or
// leaves. newRect only decides membership here.
void CSectorMap::moveView(CView* view, const CRect& oldRect, const CRect& newRect) {
    int32_t oc0, oc1, or0, or1;
    int32_t nc0, nc1, nr0, nr1;
    getSectorRange(oldRect, oc0, oc1, or0, or1);
    getSectorRange(newRect, nc0, nc1, nr0, nr1);

    for (int32_t column = oc0; column <= oc1; ++column) {
        for (int32_t row = or0; row <= or1; ++row) {
            CSector* s = sector(column, row);
            if (!s) continue;
            mergeDirtyRect(*s, oldRect);
            queueSector(column, row);
        }
    }
    // With the same sector range the lists are already right.
    if (oc0 == nc0 && oc1 == nc1 && or0 == nr0 && or1 == nr1) return;

    // An empty range makes these tests false everywhere, so a view coming from an empty rectangle
    // is added to all its new sectors, and one going to an empty rectangle leaves all its old
    // ones.
    auto inOld = [&](int32_t column, int32_t row) {
        return column >= oc0 && column <= oc1 && row >= or0 && row <= or1;
    };
    auto inNew = [&](int32_t column, int32_t row) {
        return column >= nc0 && column <= nc1 && row >= nr0 && row <= nr1;
    };
    for (int32_t column = nc0; column <= nc1; ++column) {
        for (int32_t row = nr0; row <= nr1; ++row) {
            CSector* s = sector(column, row);
            // The view lands on top of its z-index in a sector it enters, but keeps its place in
            // sectors it was already in.
            if (s && !inOld(column, row)) addView(*s, view);
        }
    }
    for (int32_t column = oc0; column <= oc1; ++column) {
        for (int32_t row = or0; row <= or1; ++row) {
            CSector* s = sector(column, row);
            if (!s || inNew(column, row) || !hasEntryFor(*s, view)) continue;
            if (isBelowDynamicViews(column, row, view) || s->cacheBoundary == view)
                s->isStaticCacheValid = false;
            else
                mergeDirtyRect(*s, oldRect);
            queueSector(column, row);
            takeView(*s, view);
        }
    }
}

bool CSectorMap::isCacheBoundary(const CView* view) {
    return view->isDynamic || view->hasLiveContent;
}

// Walks from the lowest z-index up and skips hidden views. Null means nothing limits the cache, so
// it may hold every visible view of the sector.
const CView* CSectorMap::lowestCacheBoundary(const CSector& sector) {
    for (auto* entry = sector.views.begin().node(); entry; entry = entry->next()) {
        for (const CView* view : entry->value())
            if (isShownInSectorMap(view) && isCacheBoundary(view)) return view;
    }
    return nullptr;
}

// Walks upwards and answers by whichever comes first, the view or a boundary. With static A at
// z-index 0, dynamic B at 1 and static C at 2, A gives true, B and C false. A view that is hidden
// or not registered in the sector also gives false.
bool CSectorMap::isBelowDynamicViews(int32_t column, int32_t row, const CView* view) const {
    if (!view || isCacheBoundary(view)) return false;
    const CSector* s = sector(column, row);
    if (!s) return false;
    for (auto* entry = s->views.begin().node(); entry; entry = entry->next()) {
        for (const CView* other : entry->value()) {
            if (!isShownInSectorMap(other)) continue;
            if (other == view) return true;
            if (isCacheBoundary(other)) return false;
        }
    }
    return false;
}

// Finds the topmost visible view under a point, then applies the hint search and the redirection.
// Rounded coordinates choose the sector, but the clip test uses the exact ones. A point beyond the
// grid gives null, as the sector number is not clamped to the last column or row here.
CView* CSectorMap::getViewAt(double x, double y, bool hint) {
    const double rx = roundHalfAway(x);
    const double ry = roundHalfAway(y);
    // Written so that NaN fails as well.
    if (!(rx >= 0.0) || !(ry >= 0.0)) return nullptr;
    const CSector* s =
        sector(roundSectorCoordinate(rx) >> kSectorShift, roundSectorCoordinate(ry) >> kSectorShift);
    if (!s) return nullptr;

    CView* hit = nullptr;
    for (auto* entry = s->views.last(); entry && !hit; entry = entry->previous()) {
        const CArray<CView*>& views = entry->value();
        // Later entries lie on top at the same z-index, so the list is read backwards.
        for (int i = views.count() - 1; i >= 0; --i) {
            CView* view = views[i];
            if (!isShownInSectorMap(view)) continue;
            // Decorative views let the pointer through, except in a hint search when they carry a
            // hint of their own.
            if (view->isDecorative && !(hint && !view->hint.isEmpty())) continue;
            const CRect clip = clipRectInSectorMap(view);
            if (clip.x <= x && x < clip.x + clip.width && clip.y <= y && y < clip.y + clip.height) {
                hit = view;
                break;
            }
        }
    }
    if (!hit) return nullptr;
    // A hit without a hint passes the question up to its nearest ancestor that has one.
    if (hint) {
        while (hit && hit->hint.isEmpty()) hit = hit->viewParent;
        if (!hit) return nullptr;
    }
    // Redirection is followed one step; the target's own redirection is not looked at.
    if (CView* redirected = hit->redirectTarget.resolve()) return redirected;
    return hit;
}

// Adds the view before its children, so at an equal z-index children lie above their parent.
// Children are visited even when the parent is hidden or outside the sector; one without a
// placementParent is skipped with its whole subtree.
void CSectorMap::registerView(int32_t column, int32_t row, CView* view) {
    CSector* s = sector(column, row);
    if (!s || !view) return;
    if (isShownInSectorMap(view)) {
        int32_t c0, c1, r0, r1;
        getSectorRange(clipRectInSectorMap(view), c0, c1, r0, r1);
        if (column >= c0 && column <= c1 && row >= r0 && row <= r1) addView(*s, view);
    }
    for (int i = 0; i < view->childCount(); ++i) {
        CView* child = dynamic_cast<CView*>(view->child(i));
        if (child && child->placementParent) registerView(column, row, child);
    }
}

// On success the caller owns the new sector; on failure the half-made one is deleted and the
// pointer stays null.
CErrorList* CSectorMap::createSector(CSector*& sector) {
    sector = nullptr;
    CSector* made = new CSector();
    CErrorList* error = made->bitmap.resize(kSectorSize, kSectorSize);
    if (!error) error = made->staticCache.resize(kSectorSize, kSectorSize);
    if (error) {
        delete made;
        return TML_PASS(error, CString::empty());
    }
    sector = made;
    return nullptr;
}

void CSectorMap::clear() {
    m_sectors.clear();
    m_columns = 0;
    m_rows = 0;
    dirtySectors.clear();
    invalidatedSectors.clear();
}

// Changes the grid to fit the window, reusing sectors whose place still exists. Any failure to
// create one leaves the map empty.
CErrorList* CSectorMap::resize(CView* rootView, double width, double height) {
    int32_t w = roundSectorCoordinate(width);
    int32_t h = roundSectorCoordinate(height);
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // The extra one covers the partial sector at the edge: width 1300 gives 10 + 1 = 11 columns.
    // Width 1280 also gives 11, so a resize between the two returns early.
    const int32_t columns = (w >> kSectorShift) + 1;
    const int32_t rows = (h >> kSectorShift) + 1;
    if (columns == m_columns && rows == m_rows) return nullptr;
    struct ResizingFlag {
        bool& flag;
        explicit ResizingFlag(bool& f) : flag(f) { flag = true; }
        // The destructor clears the flag on every way out, including the error return.
        ~ResizingFlag() { flag = false; }
    } resizing(isResizing);

    // The old sectors by their old places; each one kept is taken out, the rest deleted at the end.
    const int32_t oldColumns = m_columns;
    const int32_t oldRows = m_rows;
    COwnedArray<CSector> old;
    for (int i = 0; i < m_sectors.count(); ++i) old.add(m_sectors[i]);
    while (m_sectors.count() > 0) m_sectors.detach(m_sectors.count() - 1);

    m_columns = columns;
    m_rows = rows;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            CSector* s = nullptr;
            if (column < oldColumns && row < oldRows) {
                // Old sectors are found with the old column count, since that is how they were
                // laid out.
                const int index = column + row * oldColumns;
                s = old[index];
                old.detach(index);
                // The null keeps the later indices in place; without it the next lookup would be
                // off by one.
                old.insert(index, nullptr);
            } else if (CErrorList* error = createSector(s)) {
                clear();
                return TML_PASS(error, CString::empty());
            }
            m_sectors.add(s);
            // A kept sector reuses its bitmaps but not its state: the cache is dropped and the
            // view lists are filled again from the root.
            s->isStaticCacheValid = false;
            s->views.clear();
            registerView(column, row, rootView);
            queueSector(column, row);
        }
    }

    // Places that no longer exist leave the queues.
    for (CArray<Position>* list : {&dirtySectors, &invalidatedSectors}) {
        // Runs backwards so that a removal does not shift entries still to be checked.
        for (int i = list->count() - 1; i >= 0; --i)
            if ((*list)[i].column >= columns || (*list)[i].row >= rows) list->removeAt(i);
    }
    return nullptr;
}

} // namespace tml
