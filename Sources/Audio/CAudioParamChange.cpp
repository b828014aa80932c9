/*
 * Writes a change to a stream and rebuilds it from one. Item indices mean something only together
 * with a pool, so saving copies the items into a temporary pool and writes the new indices, while
 * loading reads a temporary pool and copies its items into the caller's buffer. Loading checks the
 * header, then the size, then the values, since each step relies on the one before.
 */
#include "Audio/CAudioParamChange.h"

#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamData.h"
#include "Audio/StreamBudget.h"

#include <cmath>

namespace tml {

namespace {

// The sum and product are taken in 64 bits so that they cannot wrap: first 2147483647 with count 1
// and size 1 gives 2147483648 and is refused. Passing also means that count times size fits an
// int32, which load relies on.
bool isValidHeader(int32_t group, int32_t first, int32_t count, int32_t size, int32_t type) {
    if (group < 0 || group > CAudioParamChange::kRedefine || first < 0 || count < 0 || size < 1) return false;
    if (type < CAudioParamFormat::kReal || type > CAudioParamFormat::kRaw) return false;
    if (type != CAudioParamFormat::kReal && size != 1) return false;
    return (int64_t(first) + count) * size <= INT32_MAX;
}

} // namespace

CErrorList* CAudioParamChange::save(COutputStream& out) const {
    TML_CHECK(out.writeInt(group));
    TML_CHECK(out.writeInt(firstElement));
    TML_CHECK(out.writeInt(elementCount));
    TML_CHECK(out.writeInt(resize ? 1 : 0));
    TML_CHECK(out.writeInt(format.elementSize));
    TML_CHECK(out.writeInt(format.dataType));
    TML_CHECK(out.writeInt(format.isSingleGroup ? 1 : 0));
    TML_CHECK(out.writeInt(format.isSingleElement ? 1 : 0));
    TML_CHECK(out.writeInt(format.revision));
    if (elementCount <= 0) {
        // load reads a pool after the indices even when there are none, so the count alone would
        // leave the stream short.
        if (format.isDataTyped()) TML_CHECK(out.writeInt(0)); // an empty pool
        return nullptr;
    }
    if (!format.isDataTyped()) {
        const int64_t n = int64_t(elementCount) * format.elementSize;
        for (int64_t i = 0; i < n; ++i) TML_CHECK(out.writeDouble(values[i]));
        return nullptr;
    }
    // The items go into a fresh pool in value order, so the indices written are 1 to n.
    CAudioParamData items;
    for (int32_t k = 0; k < elementCount; ++k) {
        const int32_t index = data ? items.copyItem(CAudioParamData::indexOf(values[k]), *data) : 0;
        TML_CHECK(out.writeInt(index));
    }
    TML_CHECK(items.save(out));
    return nullptr;
}

CErrorList* CAudioParamChange::load(CAudioParamChangeBuffer& buffer, CPosInputStream& in,
                                    CAudioParamChange& change) {
    int32_t fields[9];
    for (int32_t& field : fields) TML_CHECK(in.readInt(field));
    // Everything is gathered in a local record, so an error return leaves the caller's change as
    // it was; the buffer may already be partly filled by then.
    CAudioParamChange read;
    read.group = fields[0];
    read.firstElement = fields[1];
    read.elementCount = fields[2];
    read.resize = fields[3] != 0;
    read.format.elementSize = fields[4];
    read.format.dataType = fields[5];
    read.format.isSingleGroup = fields[6] != 0;
    read.format.isSingleElement = fields[7] != 0;
    read.format.revision = fields[8];
    if (!isValidHeader(read.group, read.firstElement, read.elementCount, read.format.elementSize,
                       read.format.dataType))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamChange_load_HeaderError Invalid change header (group %1, first "
                         "element %2, element count %3, element size %4, data type %5).",
                         CString::fromInt(read.group), CString::fromInt(read.firstElement),
                         CString::fromInt(read.elementCount), CString::fromInt(read.format.elementSize),
                         CString::fromInt(read.format.dataType));

    const int32_t n = read.elementCount;
    const bool typed = read.format.isDataTyped();
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // Runs before the resize, so a huge count in a short stream allocates nothing. Three real
    // elements of size 2 need 3 x 16 = 48 bytes; for item formats only the 4-byte indices are
    // counted, not the pool behind them.
    if (!fitsInto(n, typed ? 4 : 8 * int64_t(read.format.elementSize), left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamChange_load_SizeError Change values of %1 elements exceed the %2 "
            "bytes left.",
            CString::fromInt(n), bytesText(left));

    const int32_t valueCount = n * read.format.elementSize;
    CAudioParamValueArray& values = buffer.values;
    values.resize(valueCount);
    if (!typed) {
        for (int32_t i = 0; i < valueCount; ++i) {
            TML_CHECK(in.readDouble(values[i]));
            if (std::isnan(values[i]))
                return TML_ERROR(CString::empty(),
                                 "@tmlstr_CAudioParamChange_load_NaNError Value %1 of the change is not a "
                                 "number.",
                                 CString::fromInt(i));
        }
    } else {
        for (int32_t k = 0; k < n; ++k) {
            int32_t index;
            TML_CHECK(in.readInt(index));
            // A double holds every int32 exactly, so the casts back below lose nothing.
            values[k] = index;
        }
        CAudioParamData items;
        TML_CHECK(items.load(in));
        // All indices are checked before the first item is copied, so a bad one leaves the
        // buffer's pool untouched.
        for (int32_t k = 0; k < n; ++k)
            if (!items.hasItem(int32_t(values[k])))
                return TML_ERROR(
                    CString::empty(),
                    "@tmlstr_CAudioParamChange_load_ItemError Element %1 of the change names item "
                    "%2, which its data do not hold.",
                    CString::fromInt(k), CString::fromInt(int32_t(values[k])));
        // Replaces the stream's index with the one valid in the buffer's pool, as the temporary
        // pool ends with this block.
        for (int32_t k = 0; k < n; ++k) values[k] = buffer.data.copyItem(int32_t(values[k]), items);
    }

    // The assignment below replaces the whole record, so the caller's origin is carried over
    // first.
    read.origin = change.origin;
    read.values = values.data();
    read.data = &buffer.data;
    change = read;
    return nullptr;
}

} // namespace tml
