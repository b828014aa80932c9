/*
 * Builds a postfix formula in a growable buffer of 16-bit codes. The push methods write an opcode
 * and then its operand through append, which asks reserve for room when the buffer is full. Count
 * and capacity are kept separately, so a path that lowers the capacity also has to cut the count.
 */
#include "UI/CLayoutFormula.h"

#include "UI/CLayoutExprStore.h"

#include <cstring>

namespace tml {

void CLayoutFormula::append(uint16_t code) {
    if (m_count == m_codes.capacity()) reserve(m_count + 1);
    m_codes[m_count++] = code;
}

void CLayoutFormula::pushConstant(CLayoutExprStore& store, double value) {
    append(opPushConst);
    append(uint16_t(store.addConstant(float(value))));
}

void CLayoutFormula::pushVariable(int index) {
    append(opPushVar);
    append(uint16_t(index));
}

void CLayoutFormula::appendFormula(const CLayoutFormula& other) {
    if (&other == this) {
        const CLayoutFormula copy(other);
        appendFormula(copy);
        return;
    }
    reserve(m_count + other.m_count);
    if (other.m_count)
        std::memcpy(m_codes.data() + m_count, other.m_codes.data(), size_t(other.m_count) * sizeof(uint16_t));
    m_count += other.m_count;
}

void CLayoutFormula::reserve(int n) {
    // From capacity 3, a request for 10 codes goes through 7 to 15.
    int c = m_codes.capacity();
    if (n <= c) return;
    while (c < n) c = 2 * c + 1;
    m_codes.setCapacity(c);
}

void CLayoutFormula::reallocate(int n) {
    if (n == m_codes.capacity()) return;
    m_codes.setCapacity(n);
    if (m_count > n) m_count = n;
}

void CLayoutFormula::setCapacity(int n) {
    if (n > m_codes.capacity()) {
        reallocate(n);
    } else if (n <= kInlineCodes) {
        // From capacity 31, a request for 12 ends here, while one for 20 changes nothing.
        m_codes.setCapacity(n);
        if (m_count > n) m_count = n;
    }
}

void CLayoutFormula::assign(const CLayoutFormula& other) {
    // Resizing first makes the room: other's count fits its own capacity.
    m_codes.setCapacity(other.m_codes.capacity());
    if (other.m_count)
        std::memcpy(m_codes.data(), other.m_codes.data(), size_t(other.m_count) * sizeof(uint16_t));
    m_count = other.m_count;
}

void CLayoutFormula::clear() {
    m_count = 0;
    m_codes.setCapacity(0);
}

} // namespace tml
