#include "UI/CViewArea.h"

#include <cassert>

namespace tml {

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

} // namespace tml
