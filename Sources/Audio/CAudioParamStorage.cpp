/*
 * Keeps a parameter's values as rows of elements, and keeps rows, template and item pool in step
 * while changes, defaults and stored states come in. A change passes tryApplyChange, which admits
 * it by format, and then applyToGroup, which fills gaps from the template, sizes the row and
 * copies the values. For data-typed formats a row holds pool indices, so code that overwrites or
 * drops elements has to remove their items as well. Loading builds the groups in a scratch storage
 * and takes them over only after the last check.
 */
#include "Audio/CAudioParamStorage.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/StreamBudget.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cmath>
#include <cstring>

namespace tml {

namespace {
constexpr double kNormalisedEnds[] = {0.0, 1.0};
} // namespace

CAudioParamStorage::~CAudioParamStorage() {
    freeRows();
}

int32_t CAudioParamStorage::elementCount(int group) const {
    return group >= 0 && group < m_groups.count() ? m_groups[group].count : 0;
}

const double* CAudioParamStorage::row(int group) const {
    return group >= 0 && group < m_groups.count() ? m_groups[group].values : nullptr;
}

// Integer division drops an incomplete last element: 7 values at element size 2 count as 3
// elements.
int32_t CAudioParamStorage::templateElementCount() const {
    return m_format.elementSize > 0 ? m_template.count() / m_format.elementSize : 0;
}

// The items that the rows refer to stay in m_data. A caller that keeps the pool has to remove them
// first, as load does; clear and the redefinition empty the whole pool instead.
void CAudioParamStorage::freeRows() {
    for (Group& group : m_groups) {
        CPoolAllocator::free(group.values);
        group.values = nullptr;
    }
    m_groups.setCount(0);
}

void CAudioParamStorage::clear() {
    freeRows();
    m_data.clear();
    m_template.setCount(0);
    m_template.buffer().setCapacity(0);
}

bool CAudioParamStorage::refuse(Refusal* refusal, int32_t from, int32_t to, int32_t group) {
    if (refusal) *refusal = Refusal{from, to, group};
    return false;
}

// Rows are laid out by element size and data type, so none may outlive a change of format.
void CAudioParamStorage::setFormat(const CAudioParamFormat& format) {
    clear();
    m_format = format;
    m_defined = true;
}

// Growth is exact: 6 elements of size 2 take 6 x 2 x 8 = 96 bytes. The count is left to the
// caller, and the added elements have no defined value until they are written.
void CAudioParamStorage::reserve(Group& group, int32_t count) {
    if (count <= group.capacity) return;
    const size_t bytes = size_t(count) * size_t(m_format.elementSize) * sizeof(double);
    if (bytes == 0) return;
    group.values = static_cast<double*>(CPoolAllocator::reallocate(group.values, bytes));
    group.capacity = count;
}

// Has to run while the row still holds the old indices. An empty range, with from not below to,
// does nothing, so callers need not test for it.
void CAudioParamStorage::removeItems(const Group& group, int32_t from, int32_t to) {
    for (int32_t e = from; e < to; ++e) m_data.removeItem(CAudioParamData::indexOf(group.values[e]));
}

void CAudioParamStorage::setGroupCount(int count) {
    if (count < 0) count = 0;
    // Groups are taken off from the end. Items go before the row is freed, because their indices
    // are read from it.
    while (m_groups.count() > count) {
        const int last = m_groups.count() - 1;
        Group& group = m_groups[last];
        if (m_format.isDataTyped()) removeItems(group, 0, group.count);
        CPoolAllocator::free(group.values);
        m_groups.setCount(last);
    }
    if (count > m_groups.count()) {
        if (count > m_groups.capacity()) m_groups.buffer().setCapacity(count);
        m_groups.setCount(count); // new groups: no row, no elements
    }
}

// The raw numbers are copied first; for data-typed formats each source index is then replaced by
// the index of the item's copy in m_data, so a 7 from the source pool may become a 1 here.
void CAudioParamStorage::setTemplateValues(const double* values, int count, const CAudioParamData& data) {
    if (count < 0) count = 0;
    m_template.assign(values, count);
    if (m_format.isDataTyped())
        for (int i = 0; i < count; ++i)
            m_template[i] = m_data.copyItem(CAudioParamData::indexOf(values[i]), data);
}

// The decision is made in tryApplyChange; this only puts its refusal into words. For a group of 2
// elements and a change starting at element 5 the message names elements 2 to 4.
CErrorList* CAudioParamStorage::applyChange(const CAudioParamChange& change) {
    Refusal refusal;
    if (tryApplyChange(change, &refusal)) return nullptr;
    return TML_ERROR(
        CString::empty(),
        "@tmlstr_CAudioParamStorage_applyChange_NoTemplate Elements %1 to %2 of group %3 cannot be "
        "filled: the storage has no template values.",
        CString::fromInt(refusal.from), CString::fromInt(refusal.to), CString::fromInt(refusal.group));
}

bool CAudioParamStorage::tryApplyChange(const CAudioParamChange& change, Refusal* refusal) {
    // Negative positions and counts are answered with true and change nothing, as a foreign format
    // is below. A true result therefore does not prove that values were stored.
    if (change.firstElement < 0 || change.elementCount < 0 || change.group < 0) return true;
    if (change.group == CAudioParamChange::kRedefine) {
        // The change's own values become the template; without any, it cannot start beyond 0.
        if (change.firstElement > 0 && (change.elementCount == 0 || change.format.elementSize < 1))
            return refuse(refusal, 0, change.firstElement - 1, 0);
        // Emptying the pool at once replaces removing items one by one. It also makes the old
        // template's indices meaningless, which is why setTemplateValues has to follow even when
        // the change brings no values.
        freeRows();
        m_data.clear();
        m_format = change.format;
        m_defined = true;
        const int count =
            change.elementCount * (change.format.elementSize > 0 ? change.format.elementSize : 0);
        setTemplateValues(change.values, change.values ? count : 0,
                          change.data ? *change.data : CAudioParamData::empty());
        // The redefinition's group number is only a marker, so its values go to group 0. With one
        // value v of element size 1 and first element 2, the template is v, elements 0 and 1 are
        // filled from it, and the row becomes v, v, v.
        return applyToGroup(change, 0, refusal);
    }
    if (!m_defined || !(change.format == m_format)) return true;
    return applyToGroup(change, change.group, refusal);
}

// The order of steps matters: refuse, fill the gap before the change, remove the replaced items,
// size the row, copy the values.
bool CAudioParamStorage::applyToGroup(const CAudioParamChange& change, int32_t g, Refusal* refusal) {
    const int32_t s = m_format.elementSize;
    const int32_t f = change.firstElement;
    const int32_t n = change.elementCount;
    const int32_t end = f + n;
    const bool typed = m_format.isDataTyped();

    const int32_t present = elementCount(g);
    const int32_t templateCount = templateElementCount();
    // Decided before any group is added, so a refusal here leaves the groups as they were.
    if (present < f && templateCount == 0) return refuse(refusal, present, f - 1, g);

    // A change to group 3 of a storage with one group also creates groups 1 and 2, both empty. The
    // reference below is taken afterwards, because growing the array may move its entries.
    if (g >= m_groups.count()) setGroupCount(g + 1);
    Group& group = m_groups[g];

    // Elements missing before the change take their template values (data items copied).
    if (group.count < f) {
        // With 2 elements present, f = 5 and 3 template elements, element 2 takes template element
        // 2, while elements 3 and 4 lie beyond the template and take element 0.
        reserve(group, f);
        for (int32_t e = group.count; e < f; ++e) {
            const int32_t t = e < templateCount ? e : 0;
            if (typed)
                group.values[e] = m_data.copyItem(CAudioParamData::indexOf(m_template[t]), m_data);
            else
                std::memcpy(group.values + size_t(e) * s, m_template.data() + size_t(t) * s,
                            size_t(s) * sizeof(double));
        }
        group.count = f;
    }

    // The items of the elements that the change replaces, or cuts off, leave the pool.
    if (typed) removeItems(group, f, change.resize ? group.count : (end < group.count ? end : group.count));

    if (end > group.count) {
        reserve(group, end);
        group.count = end;
    } else if (change.resize) {
        // With resize the group ends where the change ends: f = 1 and n = 2 cut a group of 5
        // elements to 3. The block keeps its capacity for later growth.
        group.count = end;
    }

    if (n == 0 || !change.values) return true;
    if (!typed) {
        std::memcpy(group.values + size_t(f) * s, change.values, size_t(n) * size_t(s) * sizeof(double));
    } else {
        // The indices in the change belong to its own pool, so the row has to store those that
        // copyItem returns for m_data.
        const CAudioParamData& source = change.data ? *change.data : CAudioParamData::empty();
        for (int32_t k = 0; k < n; ++k)
            group.values[f + k] = m_data.copyItem(CAudioParamData::indexOf(change.values[k]), source);
    }
    return true;
}

// The rows are sent through applyChange like ordinary changes, each with resize set.
void CAudioParamStorage::initFromInfo(const CAudioParamInfo& info, int group, int element) {
    setFormat(info.format);
    const COwnedArray<CAudioParamValueArray>& rows = info.defaultRows;
    // The template comes from the whole first row, even when another group or fewer elements are
    // asked for.
    if (rows.count() > 0 && rows[0]) setTemplateValues(rows[0]->data(), rows[0]->count(), info.data);

    CAudioParamChange change;
    change.firstElement = 0;
    change.resize = true;
    change.format = m_format;
    change.data = &info.data;
    const int s = m_format.elementSize;
    for (int i = 0; i < rows.count(); ++i) {
        // Row numbers are kept as group numbers. Asking for group 2 alone gives a storage of three
        // groups, of which 0 and 1 are empty.
        if ((group != -1 && i != group) || !rows[i] || s < 1) continue;
        int32_t n = rows[i]->count() / s;
        // For element 1 and a row of 4 elements, n becomes 2; a row too short to hold the element
        // is taken whole.
        if (element != -1 && element < n) n = element + 1;
        change.group = i;
        change.elementCount = n;
        change.values = rows[i]->data();
        // Every row starts at element 0, so nothing needs filling and nothing is refused.
        CErrorList::logAndDelete(applyChange(change));
    }
}

void CAudioParamStorage::clampValues(const CAudioParamInfo& info) {
    const int32_t s = m_format.elementSize;
    for (int j = 0; j < s && j < info.minimumValues.count() && j < info.maximumValues.count(); ++j) {
        const double a = info.minimumValues[j];
        const double b = info.maximumValues[j];
        // The two limits may come in either order, so the smaller one is taken as the lower bound.
        double low = a < b ? a : b;
        double high = a < b ? b : a;
        // A host sets values through the converter's mapping of 0 to 1, which can round a few units
        // beyond the range at its ends (the ratio's tangent mapping gives 0x3FA9999999999993 for
        // 20:1, just below 0.05). Such a value is one the parameter holds, so it is kept: a stored
        // state comes back exactly as it was saved.
        if (j < info.converters.count() && info.converters[j]) {
            for (const double x : kNormalisedEnds) {
                const double end = info.converters[j]->fromNormalized(info, j, x);
                // A mapping can be infinite or undefined at an end; taking that in would remove
                // the bound on that side.
                if (!std::isfinite(end)) continue;
                if (end < low) low = end;
                if (end > high) high = end;
            }
        }
        for (const Group& group : m_groups) {
            for (int32_t e = 0; e < group.count; ++e) {
                double& value = group.values[size_t(e) * s + j];
                // Both comparisons are false for a value that is not a number, which is why it
                // stays.
                if (value < low)
                    value = low;
                else if (value > high)
                    value = high;
            }
        }
    }
}

// With 2 elements in group 0 and 4 in the template, element 1 comes from the row, element 3 from
// the template, and element 9 falls back to template element 0.
double CAudioParamStorage::getElementValue(int element, double defaultValue) const {
    if (!m_defined || element < 0) return defaultValue;
    const size_t s = size_t(m_format.elementSize);
    if (m_groups.count() > 0 && element < m_groups[0].count) return m_groups[0].values[size_t(element) * s];
    const int32_t templateCount = templateElementCount();
    if (element < templateCount) return m_template[int(size_t(element) * s)];
    return templateCount > 0 ? m_template[0] : defaultValue;
}

// A single group that the storage does not have is still written, as a group of 0 elements,
// because elementCount answers 0 for it.
CErrorList* CAudioParamStorage::save(COutputStream& out, int group) const {
    const int32_t s = m_format.elementSize;
    const int first = group == -1 ? 0 : group;
    const int last = group == -1 ? m_groups.count() : group + 1;
    TML_CHECK(out.writeInt(kVersion));
    TML_CHECK(out.writeInt(s));
    TML_CHECK(out.writeInt(m_format.dataType));
    TML_CHECK(out.writeInt(last - first));
    if (!m_format.isDataTyped()) {
        for (int g = first; g < last; ++g) {
            const int32_t n = elementCount(g);
            TML_CHECK(out.writeInt(n));
            for (size_t i = 0; i < size_t(n) * size_t(s); ++i)
                TML_CHECK(out.writeDouble(m_groups[g].values[i]));
        }
        return nullptr;
    }
    // The pool comes first: the rows are staged while their items are copied, in row order, into a
    // fresh pool, so that the stored indices are 1 to N in order of appearance.
    CAudioParamData items;
    CMemoryWriteBuffer rows;
    for (int g = first; g < last; ++g) {
        const int32_t n = elementCount(g);
        TML_CHECK(rows.writeInt(n));
        for (int32_t e = 0; e < n; ++e)
            TML_CHECK(rows.writeInt(items.copyItem(CAudioParamData::indexOf(m_groups[g].values[e]), m_data)));
    }
    // The items have to precede the rows, since readGroups checks each index against the loaded
    // pool.
    TML_CHECK(items.save(out));
    TML_CHECK(rows.writeTo(out));
    return nullptr;
}

CErrorList* CAudioParamStorage::load(CPosInputStream& in) {
    int32_t version;
    TML_CHECK(in.readInt(version));
    if (version != kVersion)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                         CString::fromInt(version));
    int32_t size;
    int32_t type;
    TML_CHECK(in.readInt(size));
    TML_CHECK(in.readInt(type));
    // The stored format is only compared, never adopted, so the owner has to set the format before
    // loading.
    if (size != m_format.elementSize || type != m_format.dataType)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
                         "dtype=%2; should be: esize=%3, dtype=%4).",
                         CString::fromInt(size), CString::fromInt(type),
                         CString::fromInt(m_format.elementSize), CString::fromInt(m_format.dataType));
    int32_t groupCount;
    TML_CHECK(in.readInt(groupCount));
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // Each group needs at least the 4 bytes of its element count, which bounds the count before
    // anything is allocated for it.
    if (!fitsInto(groupCount, 4, left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamStorage_load_GroupCountError Invalid group count %1 (%2 bytes left).",
            CString::fromInt(groupCount), bytesText(left));

    CAudioParamData items;
    if (m_format.isDataTyped()) TML_CHECK(items.load(in));
    // On a failure the destructor of scratch frees the rows read so far. Its own pool stays empty:
    // the indices in its rows refer to items.
    CAudioParamStorage scratch;
    scratch.m_format = m_format;
    TML_CHECK(readGroups(in, groupCount, items, scratch));

    // Everything has been read and checked: the stored groups replace the storage's.
    if (m_format.isDataTyped())
        for (const Group& group : m_groups) removeItems(group, 0, group.count);
    // The old items were removed just before, because adoptGroups frees the rows that name them.
    // The new rows still hold indices of the stored pool until the loop below replaces them by
    // indices of m_data.
    adoptGroups(scratch);
    if (m_format.isDataTyped())
        for (Group& group : m_groups)
            for (int32_t e = 0; e < group.count; ++e)
                group.values[e] = m_data.copyItem(int32_t(group.values[e]), items);
    return nullptr;
}

CErrorList* CAudioParamStorage::readGroups(CPosInputStream& in, int32_t groupCount,
                                           const CAudioParamData& items, CAudioParamStorage& scratch) const {
    const int32_t s = m_format.elementSize;
    const bool typed = m_format.isDataTyped();
    scratch.setGroupCount(groupCount);
    for (int32_t g = 0; g < groupCount; ++g) {
        int32_t n;
        TML_CHECK(in.readInt(n));
        int64_t left = 0;
        TML_CHECK(bytesLeft(in, left));
        // An element takes 4 bytes as an index, or 8 for each component, so 40 bytes left hold at
        // most 2 elements of size 2. This has to precede reserve, which allocates by the count.
        if (!fitsInto(n, typed ? 4 : 8 * int64_t(s > 0 ? s : 1), left))
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamStorage_load_ElementCountError Invalid element count %1 in group "
                "%2 (%3 bytes left).",
                CString::fromInt(n), CString::fromInt(g), bytesText(left));
        Group& group = scratch.m_groups[g];
        scratch.reserve(group, n);
        group.count = n;
        for (int32_t e = 0; e < n; ++e) {
            if (typed) {
                int32_t index;
                TML_CHECK(in.readInt(index));
                if (!items.hasItem(index))
                    return TML_ERROR(CString::empty(),
                                     "@tmlstr_CAudioParamStorage_load_ItemError Element %1 of group %2 names "
                                     "item %3, which the stored data do not hold.",
                                     CString::fromInt(e), CString::fromInt(g), CString::fromInt(index));
                // Kept as a double like any other value; a double holds every 32-bit integer
                // exactly.
                group.values[e] = index;
                continue;
            }
            for (int32_t j = 0; j < s; ++j) {
                double& value = group.values[size_t(e) * s + j];
                TML_CHECK(in.readDouble(value));
                if (std::isnan(value))
                    return TML_ERROR(
                        CString::empty(),
                        "@tmlstr_CAudioParamStorage_load_NaNError Element %1 of group %2 is not a "
                        "number.",
                        CString::fromInt(e), CString::fromInt(g));
            }
        }
    }
    return nullptr;
}

void CAudioParamStorage::adoptGroups(CAudioParamStorage& scratch) {
    freeRows();
    const int count = scratch.m_groups.count();
    setGroupCount(count);
    for (int g = 0; g < count; ++g) {
        m_groups[g] = scratch.m_groups[g];
        // Both storages point to the same block here. Clearing this pointer leaves m_groups as its
        // one owner, so the destructor of scratch does not free it again.
        scratch.m_groups[g].values = nullptr;
    }
    scratch.m_groups.setCount(0);
}

} // namespace tml
