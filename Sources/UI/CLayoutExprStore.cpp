/*
 * Keeps float variables under 16-bit indices, computes those that have a formula, and carries each
 * change on to the variables that read it. setFormula links a variable to its sources and
 * evaluates it; from there evaluate and setValue call each other, one level deeper each time,
 * until values stop moving or the level limit is reached. The links in the dependants lists are
 * derived from the codes, so codes are unlinked before they are replaced or dropped. Changed
 * variables queue their owner areas, and a bit in the area itself prevents a second entry in the
 * same list.
 */
#include "UI/CLayoutExprStore.h"

#include "Core/Log.h"
#include "UI/CViewArea.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace tml {

namespace {

// Half away from zero, added in double so that values just below .5 stay below it.
float roundHalfAway(float x) {
    // The float just below 0.5 plus 0.5 would round up to 1 in float arithmetic; in double the sum
    // stays under 1 and floors to 0. Negative values mirror this: -2.5 gives -3.
    const double d = x;
    return float(d >= 0.0 ? std::floor(d + 0.5) : -std::floor(0.5 - d));
}

// The most values a formula holds on the stack at once, over every path its codes can take. A
// count for opMaxOfN is only known when it runs; since that operation never leaves more values than
// it found, the depth is taken as unchanged by it, which bounds the real depth from above.
int stackDepthOf(const uint16_t* codes, int count) {
    // For push, push, add, push, max the depth runs 1, 2, 1, 2, 1, so the peak is 2.
    int depth = 0;
    int peak = 0;
    for (int i = 0; i < count; ++i) {
        int pops = 0;
        switch (codes[i]) {
        case opPushConst:
        case opPushVar:
            // Steps over the operand, which would otherwise be read as a code.
            ++i;
            if (++depth > peak) peak = depth;
            continue;
        case opHalve:
        case opFloor:
        case opRound:
        case opMaxOfN:
            pops = 1;
            break;
        case opDivide:
        case opMax:
        case opMin:
        case opSubtract:
        case opMultiply:
        case opAdd:
            pops = 2;
            break;
        case opDivideGuarded:
        case opClamp:
            pops = 3;
            break;
        default:
            // Unknown codes change nothing here because run skips them as well; the two switches
            // must agree on what each code pops.
            continue;
        }
        depth = (depth > pops ? depth - pops : 0) + 1;
    }
    return peak;
}

} // namespace

CLayoutExprStore::CLayoutExprStore() = default;

CLayoutExprStore::~CLayoutExprStore() {
    for (int page = m_pageCount - 1; page >= 0; --page) {
        // The records were built with placement new in a pool block, so each is destroyed by hand
        // before the block is returned.
        for (int slot = 0; slot < kPageSize; ++slot) m_pages[page][slot].~CLayoutVar();
        CPoolAllocator::free(m_pages[page]);
    }
    // Every area took itself off the lists before the root took the store down; areas that outlive
    // the store are left free to be queued by another.
    delete take(m_applyList, kApplyBit);
    delete take(m_redrawList, kRedrawBit);
    delete take(m_measureList, kMeasureBit);
    delete take(m_layoutDirtyList, kLayoutDirtyBit);
}

bool CLayoutExprStore::addPage() {
    if (m_pageCount == kMaxPages) return false;
    CLayoutVar* page = static_cast<CLayoutVar*>(CPoolAllocator::allocate(sizeof(CLayoutVar) * kPageSize));
    const int first = m_pageCount * kPageSize;
    // The last page ends before kNoVar, which is never a record.
    const int end = first + kPageSize < kNoVar ? first + kPageSize : kNoVar;
    for (int slot = 0; slot < kPageSize; ++slot) {
        CLayoutVar* var = ::new (page + slot) CLayoutVar;
        const int next = first + slot + 1;
        // On the last page, which starts at 65024, slot 510 is record 65534 and ends the chain;
        // slot 511 is constructed but never linked.
        var->nextFree = uint16_t(next < end ? next : kNoVar);
    }
    m_pages[m_pageCount++] = page;
    m_recordCapacity = m_pageCount * kPageSize;
    // This replaces the free list instead of extending it, so a page may only be added once the
    // list has run empty, as allocVar checks.
    m_freeHead = uint16_t(first);
    return true;
}

int CLayoutExprStore::allocVar(CViewArea* owner, float*& value) {
    if (m_freeHead == kNoVar && !addPage()) {
        if (!m_fullLogged) {
            m_fullLogged = true;
            logLine("Layout variable store is full");
        }
        // The caller still gets an address it can read, and isRecord rejects the returned index,
        // so later calls that pass it return early.
        value = &m_sinkValue;
        return kNoVar;
    }
    const int index = m_freeHead;
    CLayoutVar& var = record(index);
    m_freeHead = var.nextFree;
    var.nextFree = kNoVar;
    dropCodes(var);
    var.owner = owner;
    var.value = 0.0f;
    var.dependantCount = 0;
    var.dependants.setCapacity(0);
    value = &var.value;
    return index;
}

void CLayoutExprStore::freeVar(int index) {
    if (!isRecord(index)) return;
    CLayoutVar& var = record(index);
    // Every formula that reads the variable is dropped. clearFormula also takes each of them off
    // the dependants of its other sources, so that no list keeps naming a formula that is gone
    // (a record reused later would be re-evaluated, and zeroed, when such a source changed).
    while (var.dependantCount > 0) {
        const int dependant = var.dependants[var.dependantCount - 1];
        const int before = var.dependantCount;
        if (isRecord(dependant)) {
            clearFormula(dependant);
            record(dependant).value = 0.0f;
        }
        // Normally clearFormula has already shortened the list through removeDependant. If the
        // count did not move, the entry is taken out here, as the loop would otherwise never end.
        if (var.dependantCount == before) removeDependant(index, dependant);
    }
    // The variable's own codes name its sources, so this must run before dropCodes empties them.
    linkDependencies(index, true);
    dropCodes(var);
    var.dependants.setCapacity(0);
    var.owner = nullptr;
    var.value = 0.0f;
    var.nextFree = m_freeHead;
    m_freeHead = uint16_t(index);
}

void CLayoutExprStore::dropCodes(CLayoutVar& var) {
    var.codes.setCapacity(0);
    var.codeCount = 0;
    var.stackDepth = 0;
}

void CLayoutExprStore::addDependant(int source, int dependant) {
    CLayoutVar& var = record(source);
    // A formula such as a * a pushes the same source twice but is listed once, so one removal is
    // enough to unlink it.
    for (int i = 0; i < var.dependantCount; ++i)
        if (var.dependants[i] == dependant) return;
    if (var.dependantCount == var.dependants.capacity()) var.dependants.setCapacity(var.dependantCount + 2);
    var.dependants[var.dependantCount++] = uint16_t(dependant);
}

void CLayoutExprStore::removeDependant(int source, int dependant) {
    CLayoutVar& var = record(source);
    for (int i = 0; i < var.dependantCount; ++i) {
        if (var.dependants[i] != dependant) continue;
        std::memmove(var.dependants.data() + i, var.dependants.data() + i + 1,
                     size_t(var.dependantCount - i - 1) * sizeof(uint16_t));
        --var.dependantCount;
        return;
    }
}

void CLayoutExprStore::linkDependencies(int index, bool unlink) {
    if (!isRecord(index)) return;
    const CLayoutVar& var = record(index);
    for (int i = 0; i < var.codeCount; ++i) {
        const uint16_t code = var.codes[i];
        // A constant's operand is skipped, since its table index could equal opPushVar and be
        // taken for a code.
        if (code == opPushConst) {
            ++i;
        } else if (code == opPushVar && i + 1 < var.codeCount) {
            const int source = var.codes[++i];
            if (!isRecord(source)) continue;
            if (unlink)
                removeDependant(source, index);
            else
                addDependant(source, index);
        }
    }
}

void CLayoutExprStore::clearFormula(int index) {
    if (!isRecord(index)) return;
    linkDependencies(index, true);
    dropCodes(record(index));
}

void CLayoutExprStore::setFormula(int index, const CLayoutFormula& formula) {
    if (!isRecord(index)) return;
    // Unlinks the old sources while the old codes are still in place; the second call below links
    // the new ones.
    linkDependencies(index, true);
    CLayoutVar& var = record(index);
    const int count = formula.count();
    if (count != var.codes.capacity()) var.codes.setCapacity(count);
    if (count) std::memcpy(var.codes.data(), formula.codes(), size_t(count) * sizeof(uint16_t));
    var.codeCount = count;
    // run uses this as the limit for its pushes, and evaluate uses it to choose the stack, so it
    // must be renewed whenever the codes change.
    var.stackDepth = stackDepthOf(var.codes.data(), count);
    linkDependencies(index, false);
    evaluate(index, 0);
}

void CLayoutExprStore::setConstant(int index, double value) {
    if (!isRecord(index)) return;
    // With the formula left in place, the next change of one of its sources would overwrite the
    // constant.
    clearFormula(index);
    setValue(index, float(value), 0);
}

void CLayoutExprStore::setValue(int index, float value, int level) {
    if (!isRecord(index)) return;
    CLayoutVar& var = record(index);
    // The comparison is with the stored value, so small steps add up: from 1.0, a write of 1.00006
    // is ignored but a following 1.00012 is stored. A value that is not a number fails the test
    // and counts as a change.
    if (std::fabs(var.value - value) <= kTolerance) return;
    // Stops formulas that feed each other without settling, such as a = b + 1 with b = a + 1.
    if (level > kMaxLevel) {
        logLine("Too many recursions (level %i)", level);
        return;
    }
    // Stored before the dependants run, because they read it back through value().
    var.value = value;
    for (int i = 0; i < var.dependantCount; ++i) evaluate(var.dependants[i], level);
    if (var.owner) addToApplyList(var.owner);
}

void CLayoutExprStore::evaluate(int index, int level) {
    if (!isRecord(index)) return;
    const CLayoutVar& var = record(index);
    if (var.codeCount == 0) {
        setValue(index, 0.0f, level + 1);
        return;
    }
    float result = 0.0f;
    bool hasResult;
    // One shared stack is enough even though evaluations nest: run has finished with it before
    // setValue starts on the dependants.
    if (var.stackDepth <= kStackSize) {
        hasResult = run(var, m_stack, result);
    } else {
        float* stack = static_cast<float*>(CPoolAllocator::allocate(sizeof(float) * size_t(var.stackDepth)));
        hasResult = run(var, stack, result);
        // Returned before the result is propagated, so a long chain of deep formulas does not hold
        // a block for each level.
        CPoolAllocator::free(stack);
    }
    if (hasResult) setValue(index, result, level + 1);
}

bool CLayoutExprStore::run(const CLayoutVar& var, float* stack, float& result) const {
    const uint16_t* codes = var.codes.data();
    const int count = var.codeCount;
    const int room = var.stackDepth;
    int top = 0; // values on the stack
    for (int i = 0; i < count; ++i) {
        const uint16_t code = codes[i];
        switch (code) {
        case opPushConst:
        case opPushVar: {
            // The depth computed in setFormula leaves room; a code cut off before its operand ends.
            if (i + 1 >= count || top >= room) return false;
            const int operand = codes[++i];
            float v = 0.0f;
            if (code == opPushVar)
                v = value(operand);
            else if (operand < m_constants.count())
                v = m_constants[operand];
            stack[top++] = v;
            continue;
        }
        case opHalve:
        case opFloor:
        case opRound: {
            if (top < 1) return false;
            float& x = stack[top - 1];
            x = code == opHalve ? x * 0.5f : code == opFloor ? std::floor(x) : roundHalfAway(x);
            continue;
        }
        case opMaxOfN: {
            if (top < 1) return false;
            // The count lies on top of its values. With 3, 8, 5, 2 on the stack, the count 2
            // covers 8 and 5, and the stack becomes 3, 8.
            const float n = roundHalfAway(stack[top - 1]);
            // A count below 0 (or not a number) counts as 0; more values than the stack holds
            // cannot be a count the formula pushed for itself.
            if (!(n >= 1.0f)) {
                stack[top - 1] = 0.0f;
                continue;
            }
            // Compared as float before the conversion, so that a huge or infinite count never
            // reaches int().
            if (n > float(top - 1)) return false;
            const int values = int(n);
            float m = -1e20f;
            for (int k = top - 1 - values; k < top - 1; ++k)
                if (stack[k] > m) m = stack[k];
            top -= values;
            stack[top - 1] = m;
            continue;
        }
        case opDivide:
        case opMax:
        case opMin:
        case opSubtract:
        case opMultiply:
        case opAdd: {
            if (top < 2) return false;
            // The operand pushed first is the left one: push 10, push 4, subtract gives 6.
            const float a = stack[top - 2];
            const float b = stack[top - 1];
            float r;
            switch (code) {
            case opDivide:
                r = a / b;
                break;
            case opMax:
                r = a > b ? a : b;
                break;
            case opMin:
                r = a < b ? a : b;
                break;
            case opSubtract:
                r = a - b;
                break;
            case opMultiply:
                r = a * b;
                break;
            default:
                r = a + b;
                break;
            }
            stack[--top - 1] = r;
            continue;
        }
        case opDivideGuarded:
        case opClamp: {
            if (top < 3) return false;
            const float a = stack[top - 3];
            const float b = stack[top - 2];
            const float c = stack[top - 1];
            float r;
            if (code == opDivideGuarded) {
                // The third operand is the fallback for a divisor within the tolerance of zero:
                // 10, 4, 7 gives 2.5, while 10, 0, 7 gives 7.
                r = std::fabs(b) <= kTolerance ? c : a / b;
            } else {
                // The lower bound b is applied first and the upper bound c last, so c wins when
                // they cross: a = 5, b = 8, c = 6 gives 6.
                const float m = b > a ? b : a;
                r = c < m ? c : m;
            }
            top -= 2;
            stack[top - 1] = r;
            continue;
        }
        default:
            continue;
        }
    }
    // result stays untouched on failure and evaluate then skips setValue, so the variable keeps
    // its previous value.
    if (top != 1) return false;
    result = stack[0];
    return true;
}

int CLayoutExprStore::addConstant(float value) {
    const int count = m_constants.count();
    for (int i = 0; i < count; ++i)
        if (std::fabs(m_constants[i] - value) <= kTolerance) return i;
    // The limit keeps each index within the 16 bits of a code's operand.
    if (count < kMaxConstants) return m_constants.add(value);
    if (!m_constantsFullLogged) {
        m_constantsFullLogged = true;
        logLine("Layout constant table is full");
    }
    // The table is full at this point, so entry 0 exists and can start the search; on equal
    // distances the lower index stays.
    int nearest = 0;
    float distance = std::fabs(m_constants[0] - value);
    for (int i = 1; i < count; ++i) {
        const float d = std::fabs(m_constants[i] - value);
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    return nearest;
}

void CLayoutExprStore::addOnce(CAreaList*& list, uint8_t bit, CViewArea* area) {
    // The bit and the list entry must change together: a bit left set without an entry would keep
    // the area from being queued again.
    if (!area || (area->m_queuedLists & bit)) return;
    if (!list) list = new CAreaList;
    list->add(area);
    area->m_queuedLists |= bit;
}

CLayoutExprStore::CAreaList* CLayoutExprStore::take(CAreaList*& list, uint8_t bit) {
    CAreaList* taken = list;
    list = nullptr;
    if (taken)
        for (CViewArea* area : *taken) area->m_queuedLists &= uint8_t(~bit);
    return taken;
}

void CLayoutExprStore::removeFromLists(CViewArea* area) {
    // The lists hold plain pointers, so an area has to be removed before it is destroyed. This
    // reaches the lists the store still holds; one that was taken belongs to its consumer, and its
    // areas' bits are already cleared.
    if (!area || !area->m_queuedLists) return;
    const std::pair<CAreaList*, uint8_t> lists[] = {{m_layoutDirtyList, kLayoutDirtyBit},
                                                    {m_measureList, kMeasureBit},
                                                    {m_redrawList, kRedrawBit},
                                                    {m_applyList, kApplyBit}};
    for (const auto& [list, bit] : lists) {
        if (!list || !(area->m_queuedLists & bit)) continue;
        const int i = list->indexOf(area);
        if (i >= 0) list->removeAt(i);
        area->m_queuedLists &= uint8_t(~bit);
    }
}

} // namespace tml
