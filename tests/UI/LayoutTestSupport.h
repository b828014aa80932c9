#pragma once
// Stand-ins for the layout tests: an update handler that records the calls of its area, and
// helpers to read the store's lists.
#include "UI/CLayoutExprStore.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <vector>

namespace tml::layouttest {

class RecordingUpdateHandler : public CViewAreaUpdateHandler {
public:
    CErrorList* handleViewAreaUpdate(const CRect&, const CRect&) override {
        ++updates;
        return nullptr;
    }
    CErrorList* measureContent() override {
        ++measures;
        return nullptr;
    }
    int updates = 0;
    int measures = 0;
};

// The areas of a list in order (empty for a list that does not exist).
inline std::vector<const CViewArea*> areasOf(const CLayoutExprStore::CAreaList* list) {
    std::vector<const CViewArea*> areas;
    if (list)
        for (CViewArea* area : *list) areas.push_back(area);
    return areas;
}

inline bool isListed(const CLayoutExprStore::CAreaList* list, const CViewArea* area) {
    return list && list->indexOf(const_cast<CViewArea*>(area)) >= 0;
}

// Takes every list of the store and deletes it, so that a test sees only what follows.
inline void clearLists(CLayoutExprStore& store) {
    delete store.takeLayoutDirtyList();
    delete store.takeApplyList();
    delete store.takeMeasureList();
    delete store.takeRedrawList();
}

} // namespace tml::layouttest
