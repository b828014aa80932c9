// libFuzzer target: arbitrary bytes read as the stored form of a parameter's values (into real,
// string and raw storages), as a change stream and as a parameter info stream. The first byte
// picks the reader. Reading may fail but never read out of bounds, allocate for counts the bytes
// cannot hold, or let a value that is not a number through; a failed read leaves the storage or
// info exactly as it was; whatever reads successfully writes back to a form that reads again to
// the same values. An info that reads is then shown and parsed through its converters, whatever
// ranges and defaults it brought.
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tml;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

CMemoryBlock storedForm(const CAudioParamStorage& storage) {
    CMemoryWriteBuffer out;
    require(storage.save(out, -1) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// Everything of a storage that a load may replace: its stored form, its items and its template.
struct Snapshot {
    CMemoryBlock form;
    int items;
    int templateCount;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const CAudioParamStorage& storage) {
    return {storedForm(storage), storage.data().count(), storage.templateValues().count()};
}

// A storage of the format with a template and two groups of values, so that a failed load has
// something to keep.
void prepare(CAudioParamStorage& storage, int32_t elementSize, int32_t dataType) {
    CAudioParamFormat format;
    format.elementSize = elementSize;
    format.dataType = dataType;
    CAudioParamData items;
    double values[4];
    for (double& value : values)
        value = dataType == CAudioParamFormat::kReal ? 0.5 : items.addString(CString("v"));
    CAudioParamChange change;
    change.group = CAudioParamChange::kRedefine;
    change.elementCount = 4 / elementSize;
    change.resize = true;
    change.format = format;
    change.values = values;
    change.data = &items;
    require(storage.applyChange(change) == nullptr);
    change.group = 1;
    change.firstElement = 1;
    require(storage.applyChange(change) == nullptr);
}

void fuzzStorage(const uint8_t* data, int size, int32_t elementSize, int32_t dataType) {
    CAudioParamStorage storage;
    prepare(storage, elementSize, dataType);
    const Snapshot before = snapshotOf(storage);
    CMemoryReader in(data, size);
    if (CErrorList* error = storage.load(in)) {
        delete error;
        require(snapshotOf(storage) == before);
        return;
    }
    for (int g = 0; g < storage.groupCount(); ++g) {
        const double* row = storage.row(g);
        for (int i = 0; i < storage.elementCount(g) * elementSize; ++i) {
            require(!std::isnan(row[i]));
            if (dataType != CAudioParamFormat::kReal) require(storage.data().hasItem(int32_t(row[i])));
        }
    }
    // The written form reads again into a storage that then writes the same bytes.
    const CMemoryBlock form = storedForm(storage);
    CAudioParamStorage again;
    prepare(again, elementSize, dataType);
    CMemoryReader back(form.data(), form.size());
    require(again.load(back) == nullptr);
    require(storedForm(again) == form);
}

void fuzzChange(const uint8_t* data, int size) {
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    CMemoryReader in(data, size);
    if (CErrorList* error = CAudioParamChange::load(buffer, in, change)) {
        delete error;
        require(change.values == nullptr);
        return;
    }
    require(change.group >= 0 && change.group <= CAudioParamChange::kRedefine && change.firstElement >= 0);
    require(change.format.elementSize >= 1 && change.format.dataType >= 0 && change.format.dataType <= 2);
    const int count = change.elementCount * change.format.elementSize;
    for (int i = 0; i < count; ++i) {
        require(!std::isnan(change.values[i]));
        if (change.format.isDataTyped()) require(buffer.data.hasItem(int32_t(change.values[i])));
    }

    CMemoryWriteBuffer out;
    require(change.save(out) == nullptr);
    CMemoryBlock written;
    out.getData(written, true);
    CAudioParamChangeBuffer againBuffer;
    CAudioParamChange again;
    CMemoryReader back(written.data(), written.size());
    require(CAudioParamChange::load(againBuffer, back, again) == nullptr);
    require(again.elementCount == change.elementCount && again.format == change.format);

    // Apply it to a storage of its format, as long as the groups it makes stay small: a change
    // from a stream can name any element, and the storage fills every element before it.
    if ((int64_t(change.firstElement) + change.elementCount) * change.format.elementSize > (1 << 16)) return;
    if (change.group != CAudioParamChange::kRedefine && change.group > 64) return;
    // A storage of the change's format with the change's values as template takes it; one without
    // template values takes it or refuses it.
    CAudioParamStorage storage;
    CAudioParamChange redefinition = change;
    redefinition.group = CAudioParamChange::kRedefine;
    redefinition.firstElement = 0;
    require(storage.applyChange(redefinition) == nullptr);
    require(storage.groupCount() == 1);
    delete storage.applyChange(change);
    CAudioParamStorage bare;
    bare.setFormat(change.format);
    delete bare.applyChange(change);
}

// The converters that info streams name, made once in a shared tree of their own: "g" gain, "r"
// ratio, "e" enumeration with states, "n" enumeration without, "f" frequency, "t" time, "x" text.
void makeConverters() {
    static const bool made = [] {
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CAudioClassTags::rows());
        CClassTagTable::sort(rows);
        require(CClassRegistry::registerRows(rows) == nullptr);
        CObject* shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedRoot(shared);
        const struct {
            const char* tag;
            const char* name;
            const char* attribute;
            const char* value;
        } converters[] = {
            {"audio:cvt-gain", "g", "decimals", "1"},
            {"audio:cvt-ratio", "r", "decimals", "2"},
            {"audio:cvt-enum", "e", "state-names", "Off;On|1;Lo-pass 12"},
            {"audio:cvt-enum", "n", "label", "#"},
            {"audio:cvt-freq", "f", "label", "Hz"},
            {"audio:cvt-time", "t", "scale", "0.001"},
            {"audio:cvt-text", "x", "label", ""},
        };
        for (const auto& c : converters) {
            CObject* object = nullptr;
            require(shared->addChild(object, CString(c.tag), CString(c.name), false) == nullptr);
            require(object->setAttribute(CString(c.attribute), CString(c.value), false) == nullptr);
            require(object->init() == nullptr && object->postInit() == nullptr &&
                    object->initChilds() == nullptr);
        }
        return true;
    }();
    (void)made;
}

CMemoryBlock infoForm(const CAudioParamInfo& info) {
    CMemoryWriteBuffer out;
    require(info.save(out) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

// Every default value of every component shown in each display type, read back, and mapped to and
// from the normalised range, also at positions outside it.
void exerciseConverters(const CAudioParamInfo& info) {
    const int32_t s = info.format.elementSize;
    for (const CAudioParamValueArray* row : info.defaultRows) {
        for (int i = 0; i < row->count(); ++i) {
            const int32_t component = i % s;
            const CAudioParamConverter* converter = info.converters[component];
            const double value = (*row)[i];
            for (int32_t type = 0; type < 4; ++type) {
                const CString text = converter->formatText(info, component, value, info.data, type);
                bool ok = false;
                converter->parseText(info, component, text, &ok);
                converter->parseDefinitionText(info, component, text, &ok);
            }
            const double x = converter->toNormalized(info, component, value);
            converter->fromNormalized(info, component, x);
            converter->fromNormalized(info, component, value);
        }
    }
}

void fuzzInfo(const uint8_t* data, int size) {
    makeConverters();
    // An info with something to keep: a ratio with two groups of defaults.
    CAudioParamInfo info;
    info.valid = true;
    info.format.elementSize = 1;
    info.name = "audio.ratio";
    info.converterNames.add(CString("r"));
    require(info.parseConverterNames() == nullptr);
    info.minimumValues.add(0.999);
    info.maximumValues.add(0.05);
    info.defaultRows.addNew()->add(0.25);
    info.defaultRows.addNew()->add(0.5);
    const CMemoryBlock before = infoForm(info);

    CMemoryReader in(data, size);
    if (CErrorList* error = info.load(in)) {
        delete error;
        require(info.valid && infoForm(info) == before);
        return;
    }
    if (!info.valid) {
        require(infoForm(info).size() == 4);
        return;
    }
    const int32_t s = info.format.elementSize;
    require(s >= 1 && info.converters.count() >= s && info.minimumValues.count() == s);
    for (int g = 0; g < s; ++g)
        require(!std::isnan(info.minimumValues[g]) && !std::isnan(info.maximumValues[g]));
    for (const CAudioParamValueArray* row : info.defaultRows)
        for (double value : *row) {
            require(!std::isnan(value));
            if (info.format.isDataTyped()) require(info.data.hasItem(int32_t(value)));
        }
    exerciseConverters(info);

    const CMemoryBlock form = infoForm(info);
    CAudioParamInfo again;
    CMemoryReader back(form.data(), form.size());
    require(again.load(back) == nullptr);
    require(infoForm(again) == form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    const int rest = int(size - 1);
    switch (data[0] % 6) {
    case 0:
        fuzzStorage(data + 1, rest, 1, CAudioParamFormat::kReal);
        break;
    case 1:
        fuzzStorage(data + 1, rest, 2, CAudioParamFormat::kReal);
        break;
    case 2:
        fuzzStorage(data + 1, rest, 1, CAudioParamFormat::kString);
        break;
    case 3:
        fuzzStorage(data + 1, rest, 1, CAudioParamFormat::kRaw);
        break;
    case 4:
        fuzzChange(data + 1, rest);
        break;
    default:
        fuzzInfo(data + 1, rest);
        break;
    }
    return 0;
}
