/*
 * Copies a parameter description, moves it to and from its binary stream, and builds its
 * converters, ranges and default rows from a definition's texts. The parsers build on one another:
 * parseConverterNames fills the converter list that convertMinMaxValues and parseDefValues index
 * by component when the values are real. load uses parseConverterNames too, on a scratch object
 * that is assigned over this one at the end. Rows of data-typed formats hold indices into the
 * info's own item pool, so save and load copy the items along with the rows and renumber the
 * indices to match.
 */
#include "Audio/CAudioParamInfo.h"

#include "Audio/CAudioParamConverter.h"
#include "Audio/StreamBudget.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"

#include <cmath>
#include <initializer_list>

namespace tml {

namespace {

// The range that data-typed parameters get: item indices from 0 to 2^23.
constexpr double kDataTypedMaximum = 8388608.0;
// The least bytes a component takes in the info stream: an empty name and two doubles.
constexpr int64_t kMinComponentBytes = 4 + 8 + 8;

CErrorList* writeFlag(COutputStream& out, bool flag) {
    return out.writeInt(flag ? 1 : 0);
}

// Any nonzero integer counts as set, so 2 reads as true; the validity word in load is stricter and
// takes just 0 or 1.
CErrorList* readFlag(CInputStream& in, bool& flag) {
    int32_t value;
    TML_CHECK(in.readInt(value));
    flag = value != 0;
    return nullptr;
}

CErrorList* defaultValuesError() {
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.");
}

} // namespace

// A new field has to be added here too: the copy constructor and the last step of load both go
// through this operator, and a field left out would silently keep its default or old value.
CAudioParamInfo& CAudioParamInfo::operator=(const CAudioParamInfo& other) {
    if (this == &other) return *this;
    valid = other.valid;
    format = other.format;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    isDiscrete = other.isDiscrete;
    isUndoDisabled = other.isUndoDisabled;
    visualName = other.visualName;
    name = other.name;
    registryName = other.registryName;
    converterNames.assign(other.converterNames);
    converters = other.converters;
    maximumValues = other.maximumValues;
    minimumValues = other.minimumValues;
    defaultRows.assign(other.defaultRows);
    data.assign(other.data);
    return *this;
}

// ---- Info stream ------------------------------------------------------------------------------

CErrorList* CAudioParamInfo::save(COutputStream& out) const {
    if (!valid) {
        TML_CHECK(out.writeInt(0));
        return nullptr;
    }
    TML_CHECK(out.writeInt(1));
    for (bool flag : {isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled})
        TML_CHECK(writeFlag(out, flag));
    TML_CHECK(out.writeString(visualName));
    TML_CHECK(out.writeString(name));
    TML_CHECK(out.writeString(registryName));
    TML_CHECK(out.writeInt(format.elementSize));
    TML_CHECK(out.writeInt(format.dataType));
    TML_CHECK(writeFlag(out, format.isSingleGroup));
    TML_CHECK(writeFlag(out, format.isSingleElement));
    TML_CHECK(out.writeInt(format.revision));
    // load takes the number of triples from the element size, so the fallbacks keep exactly that
    // many in the stream even when an array is short. An empty name written this way is still
    // refused by load, since no converter can be found for it.
    for (int32_t i = 0; i < format.elementSize; ++i) {
        TML_CHECK(out.writeString(i < converterNames.count() ? *converterNames[i] : CString::empty()));
        TML_CHECK(out.writeDouble(i < minimumValues.count() ? minimumValues[i] : 0.0));
        TML_CHECK(out.writeDouble(i < maximumValues.count() ? maximumValues[i] : 0.0));
    }

    TML_CHECK(out.writeInt(defaultRows.count()));
    if (!format.isDataTyped()) {
        for (const CAudioParamValueArray* row : defaultRows) {
            TML_CHECK(out.writeInt(row->count()));
            for (double value : *row) TML_CHECK(out.writeDouble(value));
        }
        return nullptr;
    }
    // The pool precedes the rows: the rows are staged while their items are copied, in row order,
    // into a fresh pool, so that the indices written are 1 to N in order of appearance.
    CAudioParamData items;
    CMemoryWriteBuffer rows;
    for (const CAudioParamValueArray* row : defaultRows) {
        TML_CHECK(rows.writeInt(row->count()));
        // Indices into this info's pool are translated into indices of the fresh one: a first row
        // {7, 4} goes out as {1, 2}, while the info itself stays unchanged.
        for (double value : *row)
            TML_CHECK(rows.writeInt(items.copyItem(CAudioParamData::indexOf(value), data)));
    }
    // load checks each row index against the pool as it reads it, so the pool has to be in the
    // stream before the staged rows.
    TML_CHECK(items.save(out));
    TML_CHECK(rows.writeTo(out));
    return nullptr;
}

CErrorList* CAudioParamInfo::load(CPosInputStream& in) {
    int32_t validity;
    TML_CHECK(in.readInt(validity));
    if (validity == 0) {
        valid = false;
        return nullptr;
    }
    if (validity != 1)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                         CString::fromInt(validity));

    // Everything is read into a scratch info, which replaces this one only once it is complete.
    CAudioParamInfo read;
    for (bool* flag :
         {&read.isGlobal, &read.isStorable, &read.isPersistent, &read.isDiscrete, &read.isUndoDisabled})
        TML_CHECK(readFlag(in, *flag));
    TML_CHECK(in.readString(read.visualName));
    TML_CHECK(in.readString(read.name));
    TML_CHECK(in.readString(read.registryName));
    CAudioParamFormat& f = read.format;
    TML_CHECK(in.readInt(f.elementSize));
    TML_CHECK(in.readInt(f.dataType));
    TML_CHECK(readFlag(in, f.isSingleGroup));
    TML_CHECK(readFlag(in, f.isSingleElement));
    TML_CHECK(in.readInt(f.revision));
    // A data-typed element is a single item index, so data type 1 with element size 2 is refused
    // here, as are data type 3 and element size 0.
    if (f.elementSize < 1 || f.dataType < CAudioParamFormat::kReal || f.dataType > CAudioParamFormat::kRaw ||
        (f.isDataTyped() && f.elementSize != 1))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_load_FormatError Invalid parameter format (element size %1, data "
            "type %2).",
            CString::fromInt(f.elementSize), CString::fromInt(f.dataType));

    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // The count comes from the stream, so it is held against the remaining bytes before the loop
    // allocates anything per component: at 20 bytes or more each, 50 remaining bytes can hold two
    // components but not three.
    if (!fitsInto(f.elementSize, kMinComponentBytes, left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_load_ComponentCountError Invalid element size %1 (%2 bytes left).",
            CString::fromInt(f.elementSize), bytesText(left));
    for (int32_t i = 0; i < f.elementSize; ++i) {
        CString* converterName = read.converterNames.addNew();
        double minimum;
        double maximum;
        TML_CHECK(in.readString(*converterName));
        TML_CHECK(in.readDouble(minimum));
        TML_CHECK(in.readDouble(maximum));
        if (std::isnan(minimum) || std::isnan(maximum))
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamInfo_load_RangeError The range of component %1 is not a number.",
                CString::fromInt(i));
        read.minimumValues.add(minimum);
        read.maximumValues.add(maximum);
    }
    TML_CHECK(read.parseConverterNames());

    int32_t rowCount;
    TML_CHECK(in.readInt(rowCount));
    TML_CHECK(bytesLeft(in, left));
    if (!fitsInto(rowCount, 4, left))
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_load_RowCountError Invalid default row count %1 (%2 bytes left).",
            CString::fromInt(rowCount), bytesText(left));
    const bool typed = f.isDataTyped();
    CAudioParamData items;
    if (typed) TML_CHECK(items.load(in));
    for (int32_t r = 0; r < rowCount; ++r) {
        int32_t n;
        TML_CHECK(in.readInt(n));
        TML_CHECK(bytesLeft(in, left));
        // A value takes 4 bytes as an item index and 8 as a double, so 20 remaining bytes have
        // room for five indices but only two doubles. The check comes before resize, which would
        // otherwise allocate whatever count the stream names.
        if (!fitsInto(n, typed ? 4 : 8, left))
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamInfo_load_ValueCountError Invalid value count %1 in default row %2 "
                "(%3 bytes left).",
                CString::fromInt(n), CString::fromInt(r), bytesText(left));
        CAudioParamValueArray* row = read.defaultRows.addNew();
        row->resize(n);
        for (int32_t k = 0; k < n; ++k) {
            double& value = (*row)[k];
            if (!typed) {
                TML_CHECK(in.readDouble(value));
                if (std::isnan(value))
                    return TML_ERROR(
                        CString::empty(),
                        "@tmlstr_CAudioParamInfo_load_NaNError Value %1 of default row %2 is not a "
                        "number.",
                        CString::fromInt(k), CString::fromInt(r));
                continue;
            }
            int32_t index;
            TML_CHECK(in.readInt(index));
            if (!items.hasItem(index))
                return TML_ERROR(
                    CString::empty(),
                    "@tmlstr_CAudioParamInfo_load_ItemError Value %1 of default row %2 names item %3, "
                    "which the stream's data do not hold.",
                    CString::fromInt(k), CString::fromInt(r), CString::fromInt(index));
            // The row gets the index of the copy in the info's own pool, which may differ from the
            // one in the stream; an item that no row names is not carried over.
            value = read.data.copyItem(index, items);
        }
    }

    read.valid = true;
    *this = read;
    return nullptr;
}

// ---- Parsers of a definition's texts -----------------------------------------------------------

CErrorList* CAudioParamInfo::parseConverterNames() {
    CObject* shared = CObject::sharedRoot();
    for (const CString* converterName : converterNames) {
        CAudioParamConverter* converter = nullptr;
        // The pointer stays null for an empty name, a missing shared root, an unknown path or an
        // object of another class, so one error covers all four.
        if (!converterName->isEmpty() && shared)
            converter = dynamic_cast<CAudioParamConverter*>(shared->findObject(*converterName));
        if (!converter)
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
                "'%1' not found.",
                *converterName);
        converters.add(converter);
    }
    if (converters.count() < format.elementSize)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            CString::fromInt(converters.count()), CString::fromInt(format.elementSize));
    return nullptr;
}

// For real formats parseConverterNames has to run first. The old ranges are dropped at the start,
// so a repeated call replaces them, and a failure leaves the arrays empty or partly filled.
CErrorList* CAudioParamInfo::convertMinMaxValues(const CString& minimumText, const CString& maximumText) {
    const int32_t size = format.elementSize;
    minimumValues.setCount(0);
    maximumValues.setCount(0);
    if (format.isDataTyped()) {
        for (int32_t i = 0; i < size; ++i) {
            minimumValues.add(0.0);
            maximumValues.add(kDataTypedMaximum);
        }
        return nullptr;
    }
    if (converters.count() < size)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            CString::fromInt(converters.count()), CString::fromInt(size));

    COwnedArray<CString> parts;
    minimumText.split(parts, ' ', true);
    if (parts.count() < size)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMin Not enough minimum values defined "
            "%1 (should be %2).",
            CString::fromInt(parts.count()), CString::fromInt(size));
    for (int32_t i = 0; i < size; ++i)
        minimumValues.add(converters[i]->parseDefinitionText(*this, i, *parts[i], nullptr));

    maximumText.split(parts, ' ', true);
    if (parts.count() < size)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMax Not enough maximum values defined "
            "%1 (should be %2).",
            CString::fromInt(parts.count()), CString::fromInt(size));
    for (int32_t i = 0; i < size; ++i) {
        maximumValues.add(converters[i]->parseDefinitionText(*this, i, *parts[i], nullptr));
        // Only a difference of exactly zero is refused: 5 and 5 fail, while a reversed range such
        // as 1 and 0 passes with -1.
        if (maximumValues[i] - minimumValues[i] == 0.0)
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamInfo_convertMinMaxValues_Zero Zero default min-max values difference "
                "detected in element %1.",
                CString::fromInt(i));
    }
    return nullptr;
}

// Takes one token per pass and files its value by three counters: group, element and component.
// With element size 2 and converters that keep the numbers as written, "1 2,3 4;5 6" gives row 0 =
// {1, 2, 3, 4} and row 1 = {5, 6}.
CErrorList* CAudioParamInfo::parseDefValues(const CString& text) {
    const int32_t size = format.elementSize;
    const int length = text.length();
    // A blank separates components only when an element has more than one.
    const bool blankSeparates = size > 1;
    int start = 0;
    int group = 0;
    int element = 0;
    int component = 0;
    for (;;) {
        int end = start;
        unsigned separator = 0; // 0: the end of the text
        for (; end < length; ++end) {
            const unsigned unit = text.unitAt(end);
            if (unit == ';' || unit == ',' || (unit == ' ' && blankSeparates)) {
                separator = unit;
                break;
            }
        }
        // end equals start for an empty text, for two separators in a row and for a separator at
        // the end of the text, so "1;" fails after its first value is already stored. component
        // reaches size when a blank follows the last component.
        if (end == start || component >= size) return defaultValuesError();

        const CString token = text.mid(start, end - start);
        double value;
        if (format.dataType == CAudioParamFormat::kString) {
            value = data.addString(token);
        } else if (format.dataType == CAudioParamFormat::kRaw) {
            value = data.addRaw();
        } else {
            bool ok = false;
            if (component >= converters.count()) return defaultValuesError();
            value = converters[component]->parseDefinitionText(*this, component, token, &ok);
            if (!ok) return defaultValuesError();
        }

        // group grows by one at a time and every finished group has stored at least one value, so
        // a single new row is enough.
        if (group >= defaultRows.count()) defaultRows.addNew();
        CAudioParamValueArray& row = *defaultRows[group];
        // The row grows by a whole element at the element's first component and not again for the
        // others. For element 1 and size 2 the position is 2: the row goes from 2 to 4 values, and
        // component 1 lands at index 3. The product is taken in 64 bits so that it cannot overflow
        // before the comparison.
        const int64_t position = int64_t(element) * size;
        if (row.count() == position) row.resize(row.count() + size);
        row[int(position + component)] = value;

        // A blank may leave the element open; any other separator, or the end of the text, must
        // come after the last component. With size 2, "1,2 3" fails at position 1, when row 0
        // already holds two values.
        if (separator != ' ' && component != size - 1)
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioParamInfo_parseDefValues_NoElements Not enough default elements at pos %1.",
                CString::fromInt(end));
        if (separator == ' ') {
            ++component;
        } else if (separator == ',') {
            ++element;
            component = 0;
        } else if (separator == 0) {
            return nullptr;
        } else {
            ++group;
            element = 0;
            component = 0;
        }
        start = end + 1;
    }
}

} // namespace tml
