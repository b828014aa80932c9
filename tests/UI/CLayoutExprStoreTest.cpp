// The layout expression store: the stack machine's operations, tolerant constants, eager
// propagation with its depth limit and apply-list order, freeing, pages and the store's limits.
#include "Core/LogTestSupport.h"
#include "UI/LayoutTestSupport.h"

#include "UI/CLayoutExprStore.h"
#include "UI/CViewArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::layouttest;

namespace {

// One code of a formula written in a test: a number is pushed as a constant, an opcode appended.
struct Code {
    Code(double v) : isOp(false), number(v) {}
    Code(LayoutOpcode o) : isOp(true), op(o) {}
    Code(int raw) : isOp(true), op(LayoutOpcode(raw)) {}
    bool isOp;
    double number = 0.0;
    LayoutOpcode op = opPushConst;
};

CLayoutFormula formulaOf(CLayoutExprStore& store, const std::vector<Code>& codes) {
    CLayoutFormula formula;
    for (const Code& code : codes) {
        if (code.isOp)
            formula.append(code.op);
        else
            formula.pushConstant(store, code.number);
    }
    return formula;
}

// Owners: areas of a layout of their own, off its lists (the store under test only queues them).
CViewArea* owner(int n) {
    static std::vector<std::unique_ptr<CViewArea>> areas = [] {
        std::vector<std::unique_ptr<CViewArea>> made;
        for (int i = 0; i < 8; ++i) {
            made.push_back(std::make_unique<CViewArea>(nullptr, nullptr, false));
            CLayoutExprStore* own = made.back()->store();
            delete own->takeApplyList();
            delete own->takeLayoutDirtyList();
            delete own->takeMeasureList();
            delete own->takeRedrawList();
        }
        return made;
    }();
    return areas[size_t(n)].get();
}

int newVar(CLayoutExprStore& store, CViewArea* area = nullptr) {
    float* value = nullptr;
    return store.allocVar(area, value);
}

// var = source + 1
void setNext(CLayoutExprStore& store, int var, int source) {
    CLayoutFormula formula;
    formula.pushVariable(source);
    formula.pushConstant(store, 1.0);
    formula.append(opAdd);
    store.setFormula(var, formula);
}

} // namespace

TEST(CLayoutExprStore, OperationsOfTheStackMachine) {
    constexpr float kKept = 123.0f; // a formula that does not leave one value stores nothing
    const struct {
        const char* name;
        std::vector<Code> codes;
        float expected;
    } cases[] = {
        {"guarded division by 0.00005 gives the fallback", {1.0, 0.00005, 7.0, opDivideGuarded}, 7.0f},
        {"guarded division by 0.0002 divides", {1.0, 0.0002, 7.0, opDivideGuarded}, 5000.0f},
        {"division is second by top", {7.0, 2.0, opDivide}, 3.5f},
        {"subtraction is second less top", {7.0, 2.0, opSubtract}, 5.0f},
        {"round 2.5", {2.5, opRound}, 3.0f},
        {"round -2.5", {-2.5, opRound}, -3.0f},
        {"round -2.4", {-2.4, opRound}, -2.0f},
        {"round just below one half", {0.49999997, opRound}, 0.0f},
        {"floor -2.5", {-2.5, opFloor}, -3.0f},
        {"halve", {7.0, opHalve}, 3.5f},
        {"max and min", {2.0, 3.0, opMax, 9.0, 4.0, opMin, opMultiply}, 12.0f},
        {"maxN of 3, 7, 5", {3.0, 7.0, 5.0, 3.0, opMaxOfN}, 7.0f},
        {"maxN of negative values", {-3.0, -7.0, 2.0, opMaxOfN}, -3.0f},
        {"maxN count 0 pops only the count", {4.0, 0.0, opMaxOfN, opAdd}, 4.0f},
        {"maxN count -2 counts as 0", {4.0, -2.0, opMaxOfN, opAdd}, 4.0f},
        {"maxN count beyond the stack", {1.0, 5.0, opMaxOfN}, kKept},
        {"clamp: the upper bound wins", {50.0, 80.0, 60.0, opClamp}, 60.0f},
        {"clamp raises to the lower bound", {50.0, 80.0, 90.0, opClamp}, 80.0f},
        {"unknown codes are skipped", {2.0, 99, opHalve, 200}, 1.0f},
        {"two values left", {1.0, 2.0}, kKept},
        {"too few values", {1.0, opAdd}, kKept},
        {"no codes", {}, 0.0f},
    };
    for (const auto& c : cases) {
        CLayoutExprStore store;
        const int var = newVar(store);
        store.setConstant(var, kKept);
        store.setFormula(var, formulaOf(store, c.codes));
        EXPECT_FLOAT_EQ(store.value(var), c.expected) << c.name;
    }
}

TEST(CLayoutExprStore, ConstantsWithin1e4ShareOneEntry) {
    CLayoutExprStore store;
    const int half = store.addConstant(0.5f);
    EXPECT_EQ(store.addConstant(0.50005f), half);
    EXPECT_EQ(store.addConstant(0.49991f), half);
    const int other = store.addConstant(0.5002f);
    EXPECT_NE(other, half);
    EXPECT_EQ(store.constantCount(), 2);
    EXPECT_FLOAT_EQ(store.constant(half), 0.5f);
}

TEST(CLayoutExprStore, AChangeWithin1e4IsNotStoredNorPropagated) {
    CLayoutExprStore store;
    const int a = newVar(store, owner(0));
    const int b = newVar(store, owner(1));
    store.setConstant(a, 10.0);
    setNext(store, b, a);
    clearLists(store);

    store.setConstant(a, 10.00005);
    EXPECT_FLOAT_EQ(store.value(a), 10.0f);
    EXPECT_FLOAT_EQ(store.value(b), 11.0f);
    EXPECT_EQ(store.applyList(), nullptr);

    store.setConstant(a, 10.5);
    EXPECT_FLOAT_EQ(store.value(b), 11.5f);
    EXPECT_EQ(areasOf(store.applyList()), (std::vector<const CViewArea*>{owner(1), owner(0)}));
}

TEST(CLayoutExprStore, DeepestDependantsAreQueuedFirst) {
    CLayoutExprStore store;
    const int a = newVar(store, owner(0));
    const int b = newVar(store, owner(1));
    const int c = newVar(store, owner(2));
    const int d = newVar(store, owner(3));
    setNext(store, b, a);
    setNext(store, c, b);
    setNext(store, d, a); // a second dependant of a, linked after b
    clearLists(store);

    store.setConstant(a, 5.0);
    EXPECT_FLOAT_EQ(store.value(c), 7.0f);
    EXPECT_FLOAT_EQ(store.value(d), 6.0f);
    EXPECT_EQ(areasOf(store.applyList()),
              (std::vector<const CViewArea*>{owner(2), owner(1), owner(3), owner(0)}));
}

TEST(CLayoutExprStore, PropagationStopsAfterLevel200WithOneLine) {
    CLayoutExprStore store;
    std::vector<int> chain(250);
    chain[0] = newVar(store);
    for (size_t i = 1; i < chain.size(); ++i) {
        chain[i] = newVar(store);
        setNext(store, chain[i], chain[i - 1]);
    }
    ASSERT_FLOAT_EQ(store.value(chain[249]), 249.0f);

    logtest::LogRecorder log;
    store.setConstant(chain[0], 1000.0);
    for (int i = 0; i <= 200; ++i) EXPECT_FLOAT_EQ(store.value(chain[i]), 1000.0f + float(i)) << i;
    for (int i = 201; i < 250; ++i) EXPECT_FLOAT_EQ(store.value(chain[i]), float(i)) << i;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Too many recursions (level 201)"}));
}

TEST(CLayoutExprStore, ACycleEndsAtTheLevelLimit) {
    CLayoutExprStore store;
    const int a = newVar(store);
    const int b = newVar(store);
    setNext(store, b, a);
    logtest::LogRecorder log;
    setNext(store, a, b); // a = b + 1 = a + 2
    EXPECT_TRUE(log.contains("Too many recursions (level 201)"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(CLayoutExprStore, FreeingAVariableDropsTheFormulasThatReadIt) {
    CLayoutExprStore store;
    const int a = newVar(store);
    const int b = newVar(store);
    const int c = newVar(store);
    store.setConstant(a, 5.0);
    setNext(store, b, a);
    setNext(store, c, b);
    clearLists(store);

    store.freeVar(a);
    EXPECT_FLOAT_EQ(store.value(b), 0.0f);
    EXPECT_EQ(store.codeCount(b), 0);
    // b is zeroed in place: its own dependants are not evaluated and nothing is queued.
    EXPECT_FLOAT_EQ(store.value(c), 7.0f);
    EXPECT_EQ(store.applyList(), nullptr);
}

// A formula dropped because one of its sources was freed must also leave the dependants of its
// other sources; otherwise the record, once reused as a constant, is zeroed by those sources.
TEST(CLayoutExprStore, AReusedRecordIsNotReachedByTheSourcesOfItsOldFormula) {
    CLayoutExprStore store;
    const int v = newVar(store);
    const int w = newVar(store);
    const int d = newVar(store);
    CLayoutFormula sum;
    sum.pushVariable(v);
    sum.pushVariable(w);
    sum.append(opAdd);
    store.setFormula(d, sum);
    ASSERT_EQ(store.dependantCount(w), 1);

    store.freeVar(v);
    EXPECT_EQ(store.dependantCount(w), 0);
    store.freeVar(d);
    const int x = newVar(store);
    ASSERT_EQ(x, d);
    store.setConstant(x, 100.0);
    store.setConstant(w, 5.0);
    EXPECT_FLOAT_EQ(store.value(x), 100.0f);
}

TEST(CLayoutExprStore, PagesOf512AndTheLastFreedRecordFirst) {
    CLayoutExprStore store;
    std::vector<int> vars;
    for (int i = 0; i < 512; ++i) vars.push_back(newVar(store));
    EXPECT_EQ(store.pageCount(), 1);
    EXPECT_EQ(vars.back(), 511);
    EXPECT_EQ(newVar(store), 512);
    EXPECT_EQ(store.pageCount(), 2);
    EXPECT_EQ(store.recordCapacity(), 1024);

    store.freeVar(vars[7]);
    store.freeVar(vars[300]);
    EXPECT_EQ(newVar(store), vars[300]);
    EXPECT_EQ(newVar(store), vars[7]);
    EXPECT_EQ(newVar(store), 513);
}

// A row of inline children is measured by one maxN over all of them, which pushes every value
// before it runs: 300 values need more stack than the store's 256 entries.
TEST(CLayoutExprStore, AMaxOfNOver300ValuesUsesAStackOfItsDepth) {
    CLayoutExprStore store;
    std::vector<int> values;
    CLayoutFormula formula;
    for (int i = 0; i < 300; ++i) {
        values.push_back(newVar(store));
        store.setConstant(values.back(), double(i % 97));
        formula.pushVariable(values.back());
    }
    formula.pushConstant(store, 300.0);
    formula.append(opMaxOfN);
    const int longest = newVar(store, owner(0));
    store.setFormula(longest, formula);
    EXPECT_FLOAT_EQ(store.value(longest), 96.0f);

    // Re-evaluated when one of them changes.
    store.setConstant(values[250], 400.0);
    EXPECT_FLOAT_EQ(store.value(longest), 400.0f);
    // A running sum of the same length stays shallow.
    CLayoutFormula sum;
    sum.pushVariable(values[0]);
    for (int i = 1; i < 300; ++i) {
        sum.pushVariable(values[i]);
        sum.append(opAdd);
    }
    const int total = newVar(store);
    store.setFormula(total, sum);
    float expected = 0.0f;
    for (int v : values) expected += store.value(v);
    EXPECT_FLOAT_EQ(store.value(total), expected);
}

TEST(CLayoutExprStore, AFullStoreHandsOutTheSinkAndLogsOnce) {
    CLayoutExprStore store;
    logtest::LogRecorder log;
    int taken = 0;
    int last = 0;
    for (;;) {
        float* value = nullptr;
        const int var = store.allocVar(owner(0), value);
        ASSERT_NE(value, nullptr);
        if (var == CLayoutExprStore::kNoVar) break;
        last = var;
        ++taken;
    }
    EXPECT_EQ(taken, 65535);
    EXPECT_EQ(last, 0xFFFE);
    EXPECT_EQ(store.pageCount(), 128);

    // The sink again: no second line; it keeps 0 whatever is set, and reads 0 in formulas.
    float* sink = nullptr;
    EXPECT_EQ(store.allocVar(owner(1), sink), CLayoutExprStore::kNoVar);
    store.setConstant(CLayoutExprStore::kNoVar, 5.0);
    CLayoutFormula formula;
    formula.pushConstant(store, 3.0);
    store.setFormula(CLayoutExprStore::kNoVar, formula);
    EXPECT_EQ(*sink, 0.0f);
    CLayoutFormula reader;
    reader.pushVariable(CLayoutExprStore::kNoVar);
    reader.pushConstant(store, 2.0);
    reader.append(opAdd);
    store.setFormula(last, reader);
    EXPECT_FLOAT_EQ(store.value(last), 2.0f);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Layout variable store is full"}));

    // A released record is handed out again.
    store.freeVar(1234);
    EXPECT_EQ(newVar(store), 1234);
}

TEST(CLayoutExprStore, TheMeasureListHoldsEachAreaOnceAndLeavesItsInlineRoomAtTheFourth) {
    CLayoutExprStore store;
    EXPECT_EQ(store.measureList(), nullptr);
    store.addToMeasureList(owner(0));
    store.addToMeasureList(owner(0));
    ASSERT_NE(store.measureList(), nullptr);
    EXPECT_EQ(areasOf(store.measureList()), (std::vector<const CViewArea*>{owner(0)}));
    // capacity and storage after each new area
    const struct {
        int capacity;
        bool isInline;
    } steps[] = {{1, true}, {3, true}, {3, true}, {7, false}};
    for (int i = 1; i < 4; ++i) {
        store.addToMeasureList(owner(i));
        EXPECT_EQ(store.measureList()->capacity(), steps[i].capacity) << "after area " << i + 1;
        EXPECT_EQ(store.measureList()->isInline(), steps[i].isInline) << "after area " << i + 1;
    }
    store.addToMeasureList(owner(2));
    EXPECT_EQ(areasOf(store.measureList()),
              (std::vector<const CViewArea*>{owner(0), owner(1), owner(2), owner(3)}));

    // A list taken over leaves its areas free to be queued again, on a fresh list; an area removed
    // from the lists is queued again too.
    delete store.takeMeasureList();
    store.addToMeasureList(owner(2));
    store.addToApplyList(owner(2));
    store.addToMeasureList(owner(2));
    EXPECT_EQ(areasOf(store.measureList()), (std::vector<const CViewArea*>{owner(2)}));
    store.removeFromLists(owner(2));
    EXPECT_TRUE(areasOf(store.measureList()).empty());
    EXPECT_TRUE(areasOf(store.applyList()).empty());
    store.addToApplyList(owner(2));
    EXPECT_EQ(areasOf(store.applyList()), (std::vector<const CViewArea*>{owner(2)}));
}
