#pragma once
// Stand-ins for the layout tests: an update handler that records the calls of its area (and can
// fail or act on demand), a tree of areas built by name, and helpers to read the store's lists.
#include "Core/CErrorList.h"
#include "UI/CIntRect.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CRect.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tml {

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.x << " " << r.y << "; " << r.width << " x " << r.height << ")";
}

inline void PrintTo(const CIntRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

} // namespace tml

namespace tml::layouttest {

class RecordingUpdateHandler : public CViewAreaUpdateHandler {
public:
    // Like a view, it runs the default first (the debug line), then keeps the rectangles.
    CErrorList* handleViewAreaUpdate(const CRect& t, const CRect& c) override {
        if (CErrorList* error = CViewAreaUpdateHandler::handleViewAreaUpdate(t, c)) return error;
        ++updates;
        if (order) order->push_back(name);
        if (failUpdate)
            return TML_ERROR(CString::empty(), "@tmlstr_Test_update Update of '%1' failed", name.c_str());
        total = t;
        clip = c;
        if (onUpdate) onUpdate();
        return nullptr;
    }
    CErrorList* measureContent() override {
        ++measures;
        if (order) order->push_back("measure " + name);
        if (failMeasure)
            return TML_ERROR(CString::empty(), "@tmlstr_Test_measure Measuring '%1' failed", name.c_str());
        if (onMeasure) onMeasure();
        return nullptr;
    }
    int updates = 0;
    int measures = 0;
    // The rectangles of the last successful hand-over.
    CRect total;
    CRect clip;
    bool failUpdate = false;
    bool failMeasure = false;
    std::function<void()> onUpdate;
    std::function<void()> onMeasure;
    // Where the calls are listed by name, when set.
    std::vector<std::string>* order = nullptr;
    std::string name;
};

// A tree of areas, each with a handler of its own that lists its calls in order. The root is
// named "root" and is width x height; areas are destroyed children first.
class AreaTree {
public:
    AreaTree(double width, double height) {
        CViewArea& r = add("root", nullptr);
        r.setWidth(width);
        r.setHeight(height);
    }
    ~AreaTree() {
        while (!m_nodes.empty()) m_nodes.pop_back();
    }
    AreaTree(const AreaTree&) = delete;
    AreaTree& operator=(const AreaTree&) = delete;

    CViewArea& add(const std::string& name, CViewArea* parent, bool isScrollable = false) {
        auto node = std::make_unique<Node>();
        node->handler.name = name;
        node->handler.order = &order;
        node->area = std::make_unique<CViewArea>(&node->handler, parent, isScrollable);
        m_byName[name] = node.get();
        m_nodes.push_back(std::move(node));
        return *m_nodes.back()->area;
    }
    CViewArea& add(const std::string& name, const std::string& parent, bool isScrollable = false) {
        return add(name, &area(parent), isScrollable);
    }
    // Destroys an area without children.
    void remove(const std::string& name) {
        Node* node = m_byName.at(name);
        m_byName.erase(name);
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
            if (it->get() == node) {
                m_nodes.erase(it);
                break;
            }
    }
    CViewArea& root() { return area("root"); }
    CViewArea& area(const std::string& name) { return *m_byName.at(name)->area; }
    RecordingUpdateHandler& handler(const std::string& name) { return m_byName.at(name)->handler; }
    CLayoutExprStore& store() { return *root().store(); }
    float value(const std::string& name, int var) { return area(name).value(var); }
    // Sets a variable as the pass would.
    void set(const std::string& name, int var, double v) { store().setConstant(area(name).varIndex(var), v); }
    // Runs the pass from the root; false (and the error's text in error) when it fails.
    bool layout(int* rounds = nullptr) {
        CErrorList* result = root().updateLayout(rounds);
        if (!result) return true;
        error.clear();
        for (int i = 0; i < result->count(); ++i) {
            const CString line = result->entry(i).toUTF8();
            error.emplace_back(line.chars8(), size_t(line.length()));
        }
        delete result;
        return false;
    }

    std::vector<std::string> order;
    // The entries of the last error of layout.
    std::vector<std::string> error;

private:
    struct Node {
        RecordingUpdateHandler handler;
        std::unique_ptr<CViewArea> area;
    };
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::map<std::string, Node*> m_byName;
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
