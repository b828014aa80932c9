#include "UI/CViewArea.h"

#include "Core/CErrorList.h"
#include "Core/Log.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <algorithm>
#include <cassert>

namespace tml {

namespace {

bool hasAreas(const CLayoutExprStore::CAreaList* list) {
    return list && !list->isEmpty();
}

// Cuts clip down to r: a clip outside r collapses to zero size on r's border, an empty r empties
// it, an empty clip stays as it is.
void cutRect(CRect& clip, const CRect& r) {
    if (clip.isEmpty()) return;
    if (r.isEmpty()) {
        clip = CRect();
        return;
    }
    const double right = r.x + r.width;
    const double bottom = r.y + r.height;
    const double x = std::min(right, std::max(r.x, clip.x));
    const double y = std::min(bottom, std::max(r.y, clip.y));
    clip.width = std::min(right, std::max(r.x, clip.x + clip.width)) - x;
    clip.height = std::min(bottom, std::max(r.y, clip.y + clip.height)) - y;
    clip.x = x;
    clip.y = y;
}

// Widens a non-empty rectangle by the spread of its four sides.
void spreadRect(CRect& r, float left, float top, float right, float bottom) {
    if (r.isEmpty()) return;
    const float spreadX = left + right;
    const float spreadY = top + bottom;
    r.x -= left;
    r.y -= top;
    r.width += spreadX;
    r.height += spreadY;
}

} // namespace

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable)
    : m_isScrollable(isScrollable), m_updateHandler(handler), m_parent(parent) {
    if (parent) {
        m_root = parent->m_root;
        m_store = parent->m_store;
        parent->m_children.add(this);
        m_store->addToLayoutDirtyList(parent);
        m_isInScroller = parent->m_isInScroller;
        m_isEffectivelyVisible = parent->m_isEffectivelyVisible;
    } else {
        m_placement = placementFull;
        m_root = this;
        m_store = new CLayoutExprStore;
    }
    for (int var = 0; var < kScrollableVarCount; ++var) {
        m_vars[var] = CLayoutExprStore::kNoVar;
        m_values[var] = nullptr;
    }
    for (int var = 0; var < varCount(); ++var) m_vars[var] = m_store->allocVar(this, m_values[var]);
    m_store->setConstant(m_vars[varMaxWidth], 999999.0);
    m_store->setConstant(m_vars[varMaxHeight], 999999.0);
    if (m_isScrollable) {
        m_store->setConstant(m_vars[varRatioX], m_minRatioX > 1.0 ? m_minRatioX : 1.0);
        m_store->setConstant(m_vars[varRatioY], m_minRatioY > 1.0 ? m_minRatioY : 1.0);
    }
}

CViewArea::~CViewArea() {
    // Views destroy their children first, so the root and its store go last.
    assert(m_children.isEmpty());
    m_store->removeFromLists(this);
    setMatchArea(nullptr);
    if (m_matchFollowerCount > 0) m_root->forgetMatchArea(this);
    if (m_parent) {
        const int i = m_parent->m_children.indexOf(this);
        if (i >= 0) m_parent->m_children.removeAt(i);
        m_store->addToLayoutDirtyList(m_parent);
    }
    for (const CViewAreaInlineRow& row : m_inlineRows) {
        m_store->freeVar(row.lengthVar);
        m_store->freeVar(row.thicknessVar);
    }
    m_inlineRows.clear();
    for (int var = 0; var < varCount(); ++var) m_store->freeVar(m_vars[var]);
    if (!m_parent) delete m_store;
}

void CViewArea::setVisible(bool visible) {
    if (!m_parent) return;
    m_isVisible = visible;
    const bool effective = visible && m_parent->m_isEffectivelyVisible;
    if (effective == m_isEffectivelyVisible) return;
    m_isEffectivelyVisible = effective;
    for (CViewArea* child : m_children) child->updateEffectiveVisibility();
    m_store->addToLayoutDirtyList(m_parent);
}

void CViewArea::updateEffectiveVisibility() {
    const bool effective = m_isVisible && (!m_parent || m_parent->m_isEffectivelyVisible);
    if (effective == m_isEffectivelyVisible) return;
    m_isEffectivelyVisible = effective;
    for (CViewArea* child : m_children) child->updateEffectiveVisibility();
    addParentToLayoutDirtyList();
}

void CViewArea::addParentToLayoutDirtyList() {
    if (m_parent) m_store->addToLayoutDirtyList(m_parent);
}

void CViewArea::forgetMatchArea(const CViewArea* area) {
    if (m_matchArea == area) setMatchArea(nullptr);
    for (CViewArea* child : m_children) child->forgetMatchArea(area);
}

// The layout pass.

CErrorList* CViewArea::updateLayout(int* rounds) {
    for (int round = 1;; ++round) {
        bool again = false;
        CErrorList* error = runLayoutRound(*m_store, again);
        if (error || !again || round == kMaxLayoutRounds) {
            if (rounds) *rounds = round;
            if (error) return TML_PASS(error, CString::empty());
            // A view whose measured size keeps changing (wrapped text that toggles a scroll bar
            // which changes its width) would make the rounds go on for ever.
            if (again && (hasAreas(m_store->layoutDirtyList()) || hasAreas(m_store->applyList()) ||
                          hasAreas(m_store->measureList())))
                logLine("Layout did not settle");
            return nullptr;
        }
    }
}

CErrorList* CViewArea::runLayoutRound(CLayoutExprStore& store, bool& again) {
    // Each list is taken over whole, so that areas queued while it is worked on land on a fresh one.
    if (CLayoutExprStore::CAreaList* dirty = store.takeLayoutDirtyList()) {
        for (CViewArea* area : *dirty) area->rebuildLayout();
        delete dirty;
    }

    if (CLayoutExprStore::CAreaList* list = store.takeApplyList()) {
        for (CViewArea* area : *list) area->m_isLayoutPending = true;
        // An area applies its pending ancestors first, which clears their marks.
        for (int i = 0; i < list->count(); ++i) {
            CViewArea* area = (*list)[i];
            if (!area->m_isLayoutPending) continue;
            if (CErrorList* error = area->apply()) {
                // The areas not applied yet (the failing one among them) wait for the next call.
                for (int k = i; k < list->count(); ++k) {
                    CViewArea* rest = (*list)[k];
                    if (!rest->m_isLayoutPending) continue;
                    rest->m_isLayoutPending = false;
                    store.addToApplyList(rest);
                }
                delete list;
                return TML_PASS(error, CString::empty());
            }
        }
        delete list;
        // Views that changed variables while they took their rectangles are applied again before
        // anything is measured.
        if (hasAreas(store.applyList())) {
            again = true;
            return nullptr;
        }
    }

    if (CLayoutExprStore::CAreaList* list = store.takeMeasureList()) {
        for (int i = 0; i < list->count(); ++i) {
            CViewAreaUpdateHandler* handler = (*list)[i]->m_updateHandler;
            if (!handler) continue;
            if (CErrorList* error = handler->measureContent()) {
                // The failing view and those after it are measured by the next call.
                for (int k = i; k < list->count(); ++k) store.addToMeasureList((*list)[k]);
                delete list;
                return TML_PASS(error, CString::empty());
            }
        }
        again = hasAreas(list);
        delete list;
    }
    return nullptr;
}

// Applying areas.

void CViewArea::computeRects(CRect& total, CRect& clip) const {
    const double x = *m_values[varX];
    const double y = *m_values[varY];
    double w = *m_values[varWidth];
    double h = *m_values[varHeight];
    if (m_isScrollable) {
        // The box without the scroller strips shows part of the whole scrolled content.
        w -= *m_values[varScrollerWidth];
        h -= *m_values[varScrollerHeight];
        const double ratioX = *m_values[varRatioX];
        const double ratioY = *m_values[varRatioY];
        total = {x - *m_values[varOffsetX] * w / ratioX, y - *m_values[varOffsetY] * h / ratioY, w / ratioX,
                 h / ratioY};
    } else {
        total = {x, y, w, h};
    }
    clip = {x, y, w, h};
    spreadRect(clip, m_spreadLeft, m_spreadTop, m_spreadRight, m_spreadBottom);
    spreadRect(total, m_spreadLeft, m_spreadTop, m_spreadRight, m_spreadBottom);
}

CErrorList* CViewArea::apply() {
    if (!m_isEffectivelyVisible) {
        m_totalRect = CRect();
        if (m_updateHandler)
            if (CErrorList* error = m_updateHandler->handleViewAreaUpdate(CRect(), CRect())) {
                m_isChanged = true;
                return TML_PASS(error, CString::empty());
            }
        m_isLayoutPending = false;
        return nullptr;
    }
    CRect total;
    CRect clip;
    for (;;) {
        computeRects(total, clip);
        bool applied = false;
        CErrorList* error;
        if (m_unclipLevel == -2)
            error = clipToRoot(clip, applied);
        else if (m_unclipLevel == -1)
            error = clipToScrollAncestors(clip, applied);
        else
            error = clipToAncestors(clip, m_unclipLevel < -2 ? 0 : m_unclipLevel, applied);
        if (error) return TML_PASS(error, CString::empty());
        // An ancestor applied on the way may have moved this area's variables.
        if (!applied) break;
    }
    if (m_isChanged || !total.isNear(m_totalRect, CRect::kSameTolerance) ||
        !clip.isNear(m_clipRect, CRect::kSameTolerance)) {
        m_clipRect = clip;
        m_totalRect = total;
        m_isChanged = false;
        if (m_updateHandler)
            if (CErrorList* error = m_updateHandler->handleViewAreaUpdate(total, clip)) {
                // The view does not have them: the next application hands them over again.
                m_isChanged = true;
                return TML_PASS(error, CString::empty());
            }
        m_store->addToRedrawList(this);
    }
    m_isLayoutPending = false;
    return nullptr;
}

CErrorList* CViewArea::clipToRoot(CRect& clip, bool& applied) {
    // Nothing lies above the root.
    if (m_root == this) return nullptr;
    // The root is queued after the areas that depend on its size: a window that changed size is
    // applied first, so that its new clip is the one that cuts.
    if (m_root->m_isLayoutPending) {
        if (CErrorList* error = m_root->apply()) return TML_PASS(error, CString::empty());
        applied = true;
    }
    cutRect(clip, m_root->m_clipRect);
    return nullptr;
}

void CViewArea::cutChildClip(const CViewArea* child, CRect& clip) const {
    if (child->m_isInScroller && m_isScrollable) {
        // Scroll bars may draw in the strips that the viewport keeps for them.
        CRect viewport = m_clipRect;
        viewport.width += *m_values[varScrollerWidth];
        viewport.height += *m_values[varScrollerHeight];
        cutRect(clip, viewport);
        return;
    }
    CRect box = m_totalRect;
    if (child->m_placement != placementOverlay) {
        box.x += *m_values[varInnerLeft];
        box.y += *m_values[varInnerTop];
        box.width = box.width - *m_values[varInnerLeft] - *m_values[varInnerRight];
        box.height = box.height - *m_values[varInnerTop] - *m_values[varInnerBottom];
    }
    cutRect(clip, box);
    cutRect(clip, m_clipRect);
}

CErrorList* CViewArea::clipToAncestors(CRect& clip, int levels, bool& applied) {
    const CViewArea* b = this;
    for (int skip = levels;; --skip) {
        // A window overlay lies over the whole window: only the root cuts it.
        if (b->m_placement == placementWindowOverlay) return clipToRoot(clip, applied);
        CViewArea* p = b->m_parent;
        if (!p) return nullptr;
        if (p->m_isLayoutPending) {
            if (CErrorList* error = p->apply()) return TML_PASS(error, CString::empty());
            applied = true;
        }
        if (!p->m_isEffectivelyVisible) {
            if (skip < 1) clip = CRect();
            return nullptr;
        }
        if (skip < 1) p->cutChildClip(b, clip);
        b = p;
    }
}

CErrorList* CViewArea::clipToScrollAncestors(CRect& clip, bool& applied) {
    const CViewArea* b = this;
    for (;;) {
        if (b->m_placement == placementWindowOverlay) return clipToRoot(clip, applied);
        CViewArea* p = b->m_parent;
        if (!p) return nullptr;
        if (p->m_isLayoutPending) {
            if (CErrorList* error = p->apply()) return TML_PASS(error, CString::empty());
            applied = true;
        }
        if (!p->m_isEffectivelyVisible) return nullptr;
        if (p->m_isScrollable) p->cutChildClip(b, clip);
        b = p;
    }
}

} // namespace tml
