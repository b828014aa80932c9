#pragma once
// A layout formula being built: a sequence of 16-bit codes in postfix order (LayoutOpcodes.h).
// Builders make one as a local value, append codes and hand it to CLayoutExprStore::setFormula,
// which copies the codes into the variable. The buffer holds 12 codes inside the object and grows
// to 2c + 1 codes at a time, into a pool block once the capacity passes 12.
#include "Core/CArrayBuffer.h"
#include "UI/LayoutOpcodes.h"

#include <cstdint>

namespace tml {

class CLayoutExprStore;

class CLayoutFormula {
public:
    TML_POOL_OBJECT

    static constexpr int kInlineCodes = 12;

    CLayoutFormula() = default;
    CLayoutFormula(const CLayoutFormula& other) { assign(other); }
    CLayoutFormula& operator=(const CLayoutFormula& other) {
        if (this != &other) assign(other);
        return *this;
    }

    // Appends one code, growing the capacity to 2c + 1 until it fits.
    void append(uint16_t code);
    // opPushConst and the index of the store's constant for value (CLayoutExprStore::addConstant).
    void pushConstant(CLayoutExprStore& store, double value);
    // opPushVar and the variable's index.
    void pushVariable(int index);
    // Appends every code of other in order.
    void appendFormula(const CLayoutFormula& other);

    // Makes room for n codes or more; a growing capacity c becomes 2c + 1.
    void reserve(int n);
    // Makes the capacity exactly n codes, inline when n is at most 12; codes beyond n are dropped.
    void reallocate(int n);
    // Grows like reallocate; a capacity that is not raised moves the codes back inline when n is
    // at most 12 and otherwise stays as it is.
    void setCapacity(int n);
    // Copies other's codes; the capacity becomes other's.
    void assign(const CLayoutFormula& other);
    // Empties the formula: no codes, the inline buffer, capacity 0.
    void clear();

    int count() const { return m_count; }
    int capacity() const { return m_codes.capacity(); }
    bool isInline() const { return !m_codes.isPoolBlock(); }
    const uint16_t* codes() const { return m_codes.data(); }
    uint16_t operator[](int i) const { return m_codes[i]; }

private:
    int m_count = 0;
    CArrayBuffer<uint16_t, kInlineCodes> m_codes;
};

} // namespace tml
