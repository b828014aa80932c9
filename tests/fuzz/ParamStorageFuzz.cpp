// libFuzzer target: arbitrary bytes read as the stored form of a parameter's values (into real,
// string and raw storages) and as a change stream. The first byte picks the reader. Reading may
// fail but never read out of bounds, allocate for counts the bytes cannot hold, or let a value
// that is not a number through; a failed read leaves the storage exactly as it was; whatever reads
// successfully writes back to a form that reads again to the same values.
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    const int rest = int(size - 1);
    switch (data[0] % 5) {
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
    default:
        fuzzChange(data + 1, rest);
        break;
    }
    return 0;
}
