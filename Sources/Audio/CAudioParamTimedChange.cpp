/*
 * Keeps a change together with a time, in a reference-counted record that owns copies of the
 * change's values and items. Later changes can be merged into it when the two element ranges
 * overlap or touch, so that one record stands for both. After m_values has been resized, rebind
 * has to point the change at the buffer again.
 */
#include "Audio/CAudioParamTimedChange.h"

namespace tml {

CAudioParamTimedChange* CAudioParamTimedChange::create(CAudioParam* param, const CAudioParamChange& change,
                                                       double time) {
    // The value and data pointers are not copied, since they lead to the caller's memory; rebind
    // sets them to the record's own.
    CAudioParamTimedChange* record = new CAudioParamTimedChange(param, time);
    CAudioParamChange& copy = record->m_change;
    copy.group = change.group;
    copy.firstElement = change.firstElement;
    copy.elementCount = change.elementCount;
    copy.resize = change.resize;
    copy.origin = change.origin;
    copy.format = change.format;
    if (change.elementCount > 0 && change.format.elementSize > 0) {
        record->m_values.resize(change.elementCount * change.format.elementSize);
        record->writeValues(0, change, change.elementCount);
    }
    record->rebind();
    return record;
}

void CAudioParamTimedChange::release() {
    if (--m_references == 0) delete this;
}

void CAudioParamTimedChange::rebind() {
    m_change.values = m_change.elementCount > 0 ? m_values.data() : nullptr;
    m_change.data = &m_data;
}

void CAudioParamTimedChange::writeValues(int32_t at, const CAudioParamChange& change, int32_t count) {
    if (count <= 0 || !change.values) return;
    const int32_t s = m_change.format.elementSize;
    if (!m_change.format.isDataTyped()) {
        for (int32_t i = 0; i < count * s; ++i) m_values[at * s + i] = change.values[i];
        return;
    }
    const CAudioParamData& source = change.data ? *change.data : CAudioParamData::empty();
    for (int32_t k = 0; k < count; ++k)
        m_values[at + k] = m_data.copyItem(CAudioParamData::indexOf(change.values[k]), source);
}

void CAudioParamTimedChange::removeItems(int32_t from, int32_t to) {
    if (!m_change.format.isDataTyped()) return;
    for (int32_t e = from; e < to; ++e) m_data.removeItem(CAudioParamData::indexOf(m_values[e]));
}

// Each refusal comes before the first modification, so false leaves the record unchanged.
bool CAudioParamTimedChange::merge(const CAudioParamChange& c) {
    CAudioParamChange& r = m_change;
    if (!(c.format == r.format)) return false;
    const int32_t a = r.firstElement;
    const int32_t m = r.elementCount;
    const int32_t b = c.firstElement;
    const int32_t n = c.elementCount;
    const int32_t s = r.format.elementSize;
    if (m < 0 || n < 0 || s < 1) return false;

    if (a < b) {
        // C starts inside R or right after it.
        if (a + m < b) return false;
        const int32_t w = b - a;
        const int32_t end = w + n;
        // For R = 2 to 5 and C = 4 to 8, w is 2 and end is 7: the items of R's last two elements
        // go before their indices are overwritten.
        removeItems(w, m < end ? m : end);
        if (m < end) {
            m_values.resize(end * s);
            r.elementCount = end;
        }
        writeValues(w, c, n);
        if (c.resize) {
            // R now ends where C ends; the elements cut off give up their items.
            removeItems(end, r.elementCount);
            r.elementCount = end;
            r.resize = true;
        }
    } else if (c.resize) {
        // C starts at or before R and defines the group's end: it replaces R.
        removeItems(0, m);
        // This needs no contact between the ranges, because C cuts the group off before any
        // element of R that it does not replace.
        m_values.resize(n * s);
        r.firstElement = b;
        r.elementCount = n;
        r.resize = true;
        writeValues(0, c, n);
    } else {
        if (b + n < a) return false;
        const int32_t v = a - b;
        const int32_t end = v + m;
        if (n < end) {
            // R reaches beyond C: C's elements, then the rest of R's.
            const int32_t keep = n - v;
            removeItems(0, keep);
            const int32_t rest = m - keep;
            // Move R's remaining elements to their new place, from the last one down.
            m_values.resize(end * s);
            // For R = 4 to 6 and C = 2 to 4, keep is 1 and rest is 2: values 1 and 2 move to
            // places 3 and 4. The places can overlap, and going downwards reads each value before
            // it is overwritten.
            for (int32_t i = rest * s - 1; i >= 0; --i) m_values[n * s + i] = m_values[keep * s + i];
            writeValues(0, c, n);
            r.elementCount = end;
        } else {
            // C covers R.
            removeItems(0, m);
            m_values.resize(n * s);
            writeValues(0, c, n);
            r.elementCount = n;
        }
        r.firstElement = b;
    }
    rebind();
    return true;
}

} // namespace tml
