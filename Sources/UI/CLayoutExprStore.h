#pragma once
// The layout variables of one tree of view areas and the work lists of its layout pass. The root
// area makes the store; every area below it shares it.
//
// A variable is a float that is either a constant or the result of a formula (CLayoutFormula) over
// constants and other variables, evaluated on a small stack machine. Changes spread at once: a
// value that moves by more than 1e-4 re-evaluates every formula reading it, and theirs in turn, up
// to 200 levels deep, and the owner area of each changed variable is queued on the
// apply list, deepest dependants first.
//
// A formula runs on a stack as deep as it needs: setFormula works out the most values its codes
// hold at once (a maximum over a long row of inline children pushes them all before it runs).
// Up to 256 fit the store's own stack; a deeper formula gets a pool block for each evaluation. A
// formula that does not leave exactly one value, or would take more values than it pushed, stores
// nothing.
//
// Variables are named by 16-bit indices: page = index / 512, slot = index % 512. Pages are never
// moved or freed while the store lives, so a value keeps its address and areas read values through
// kept pointers. At most 128 pages exist; 0xFFFF means "no variable" and is never a record, so the
// store has 65,535 usable records. Once they are all taken, allocVar logs "Layout variable store
// is full" once and hands out the sink: index 0xFFFF with a value that stays 0, which every
// operation ignores and which formulas read as 0.
//
// The four lists hold distinct areas in the order they were queued; each is made on its first
// append and taken over whole by its consumer (take*List), so that areas queued meanwhile land on
// a fresh list. User-interface thread only; no locks.
#include "Core/CArray.h"
#include "UI/CLayoutFormula.h"
#include "UI/CLayoutVar.h"

#include <cstdint>

namespace tml {

class CViewArea;

class CLayoutExprStore {
public:
    TML_POOL_OBJECT

    using CAreaList = CArray<CViewArea*>;

    static constexpr int kPageSize = 512;
    static constexpr int kMaxPages = 128;
    static constexpr int kNoVar = 0xFFFF;
    static constexpr int kMaxConstants = 65536;
    // Formulas needing at most this many stack entries run on the store's own stack.
    static constexpr int kStackSize = 256;
    // Values that differ by at most this much count as equal.
    static constexpr float kTolerance = 1e-4f;
    // The deepest propagation level that still stores a value.
    static constexpr int kMaxLevel = 200;

    CLayoutExprStore();
    CLayoutExprStore(const CLayoutExprStore&) = delete;
    CLayoutExprStore& operator=(const CLayoutExprStore&) = delete;
    // Frees the pages last to first, then the lists and the constant table.
    ~CLayoutExprStore();

    // A fresh variable owned by owner: value 0, no formula; value receives the value's address.
    // The last released record is taken first; a new page is added when none is free. With every
    // record taken: kNoVar and the sink's value.
    int allocVar(CViewArea* owner, float*& value);
    // Releases the variable: every formula that reads it is dropped and its variable set to 0
    // (without propagation), then its own formula, and the record goes onto the free list.
    void freeVar(int index);
    // Copies the formula's codes into the variable, then computes it (level 0).
    void setFormula(int index, const CLayoutFormula& formula);
    // Drops the variable's formula and sets its value (as a float) at level 0.
    void setConstant(int index, double value);
    // Stores the value and propagates it: nothing when it is within 1e-4 of the current one; above
    // level 200 logs "Too many recursions (level %i)" and stores nothing. Otherwise evaluates every
    // dependant at the same level, then queues the owner on the apply list.
    void setValue(int index, float value, int level);
    // Runs the variable's formula and stores the result at level + 1; no codes store 0. A formula
    // that does not leave exactly one value stores nothing.
    void evaluate(int index, int level);
    // Adds the variable to (or removes it from) the dependants of every variable its formula pushes.
    void linkDependencies(int index, bool unlink);
    // Unlinks the variable from its sources and empties its formula; the value stays as it is and
    // nothing is evaluated.
    void clearFormula(int index);
    // The index of the first constant within 1e-4 of value, appended when there is none. With the
    // table full (65,536 entries) logs "Layout constant table is full" once and gives the nearest.
    int addConstant(float value);

    // Appends the area once to a list; null is ignored.
    void addToLayoutDirtyList(CViewArea* area) { addOnce(m_layoutDirtyList, kLayoutDirtyBit, area); }
    void addToApplyList(CViewArea* area) { addOnce(m_applyList, kApplyBit, area); }
    void addToMeasureList(CViewArea* area) { addOnce(m_measureList, kMeasureBit, area); }
    void addToRedrawList(CViewArea* area) { addOnce(m_redrawList, kRedrawBit, area); }
    // Removes the area's first occurrence from every list, keeping the others' order.
    void removeFromLists(CViewArea* area);
    // Takes a list over: the caller owns it (and deletes it); the store's slot becomes empty, and
    // an area of the taken list that is added again lands on a fresh one.
    CAreaList* takeLayoutDirtyList() { return take(m_layoutDirtyList, kLayoutDirtyBit); }
    CAreaList* takeApplyList() { return take(m_applyList, kApplyBit); }
    CAreaList* takeMeasureList() { return take(m_measureList, kMeasureBit); }
    CAreaList* takeRedrawList() { return take(m_redrawList, kRedrawBit); }
    // The lists as they are (null before the first append or after being taken).
    const CAreaList* layoutDirtyList() const { return m_layoutDirtyList; }
    const CAreaList* applyList() const { return m_applyList; }
    const CAreaList* measureList() const { return m_measureList; }
    const CAreaList* redrawList() const { return m_redrawList; }

    // Whether index names a record of an allocated page (the sink and kNoVar do not).
    bool isRecord(int index) const { return index >= 0 && index < m_recordCapacity && index != kNoVar; }
    // The variable's value (0 for anything that is not a record) and its formula's code count.
    float value(int index) const { return isRecord(index) ? record(index).value : 0.0f; }
    int codeCount(int index) const { return isRecord(index) ? record(index).codeCount : 0; }
    int dependantCount(int index) const { return isRecord(index) ? record(index).dependantCount : 0; }
    int pageCount() const { return m_pageCount; }
    int recordCapacity() const { return m_recordCapacity; }
    int constantCount() const { return m_constants.count(); }
    float constant(int i) const { return m_constants[i]; }

private:
    CLayoutVar& record(int index) { return m_pages[index / kPageSize][index % kPageSize]; }
    const CLayoutVar& record(int index) const { return m_pages[index / kPageSize][index % kPageSize]; }
    // Adds a page and links its records into the free list; false when the store has every page.
    bool addPage();
    // Empties a record's formula: inline buffer, capacity 0, no codes.
    static void dropCodes(CLayoutVar& var);
    void addDependant(int source, int dependant);
    void removeDependant(int source, int dependant);
    // Runs the record's codes on stack (room for var.stackDepth values); false unless exactly one
    // value is left, which goes to result.
    bool run(const CLayoutVar& var, float* stack, float& result) const;
    // Each list's bit in an area's record of the lists that hold it: adding once is a bit test
    // instead of a search of the list.
    static constexpr uint8_t kLayoutDirtyBit = 1;
    static constexpr uint8_t kApplyBit = 2;
    static constexpr uint8_t kMeasureBit = 4;
    static constexpr uint8_t kRedrawBit = 8;
    static void addOnce(CAreaList*& list, uint8_t bit, CViewArea* area);
    static CAreaList* take(CAreaList*& list, uint8_t bit);

    CArray<float, 8> m_constants;
    uint16_t m_freeHead = kNoVar;
    CAreaList* m_layoutDirtyList = nullptr;
    CAreaList* m_measureList = nullptr;
    CAreaList* m_redrawList = nullptr;
    float m_stack[kStackSize];
    CAreaList* m_applyList = nullptr;
    int m_recordCapacity = 0;
    int m_pageCount = 0;
    CLayoutVar* m_pages[kMaxPages] = {};
    // The value of kNoVar, handed out when the store is full; nothing ever writes it.
    float m_sinkValue = 0.0f;
    bool m_fullLogged = false;
    bool m_constantsFullLogged = false;
};

} // namespace tml
