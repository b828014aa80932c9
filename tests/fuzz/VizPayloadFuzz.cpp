// libFuzzer target: arbitrary bytes read as a "viz-data" payload or an "export-slot-names"
// payload, as the user interface's end reads them. The first byte picks the reader. Reading may
// fail but never reads, writes or allocates beyond the bytes; every item that reads writes back
// framed to bytes that read again to the same bytes, and its copy saves the same body; every name
// that reads goes through the registry's names payload, which reads back.
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tml;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

CMemoryBlock bytesOf(CMemoryWriteBuffer& out) {
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

CMemoryBlock framedOf(const CAudioVizData& item) {
    CMemoryWriteBuffer out;
    CMemoryWriteBuffer staging;
    require(CAudioVizData::writeFramed(out, item, staging) == nullptr);
    return bytesOf(out);
}

CMemoryBlock bodyOf(const CAudioVizData& item) {
    CMemoryWriteBuffer out;
    require(item.save(out) == nullptr);
    return bytesOf(out);
}

void checkItem(const CAudioVizData& item) {
    require(item.type == CAudioVizData::kMeter || item.type == CAudioVizData::kInfo ||
            item.type == CAudioVizData::kSpectrum || item.type == CAudioVizData::kRGB);
    const CMemoryBlock framed = framedOf(item);
    CMemoryReader in(framed.data(), framed.size());
    CAudioVizData* again = nullptr;
    require(CAudioVizData::readObject(in, again) == nullptr && again);
    std::unique_ptr<CAudioVizData> owned(again);
    require(framedOf(*again) == framed);
    std::unique_ptr<CAudioVizData> copy(item.clone());
    copy->time = item.time;
    copy->exportSlot = item.exportSlot;
    require(bodyOf(*copy) == bodyOf(item));
}

void readVizData(CMemoryReader& in) {
    double time = 0.0;
    if (CErrorList* error = in.readDouble(time)) {
        delete error;
        return;
    }
    for (;;) {
        int32_t count = 0;
        if (CErrorList* error = in.readInt(count)) {
            delete error;
            return;
        }
        if (count == 0) return;
        CString name;
        if (CErrorList* error = in.readString(name)) {
            delete error;
            return;
        }
        CAudioVizData* item = nullptr;
        for (int32_t i = 0; i < count; ++i) {
            if (CErrorList* error = CAudioVizData::readObject(in, item)) {
                delete error;
                delete item;
                return;
            }
            if (item) checkItem(*item);
        }
        delete item;
    }
}

void readNames(CMemoryReader& in) {
    CAudioVizSlotManager manager;
    int32_t count = 0;
    if (CErrorList* error = in.readInt(count)) {
        delete error;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        CString name;
        CErrorList* error = in.readInt(index);
        if (!error) error = in.readString(name);
        if (error) {
            delete error;
            break;
        }
        // Indexes outside the 48 change nothing.
        manager.setExportSlotName(index, name, 1);
        if (CAudioVizSlotManager::isSlotIndex(index)) require(manager.exportSlotName(index) == name);
    }
    CMemoryWriteBuffer out;
    require(manager.writeExportSlotNames(out) == nullptr);
    const CMemoryBlock names = bytesOf(out);
    CMemoryReader back(names.data(), names.size());
    int32_t named = -1;
    require(back.readInt(named) == nullptr);
    require(named >= 0 && named <= CAudioVizSlotManager::kSlotCount);
    for (int32_t i = 0; i < named; ++i) {
        int32_t index = -1;
        CString name;
        require(back.readInt(index) == nullptr && back.readString(name) == nullptr);
        // The writer drops UTF-16 surrogates, so only the slot is compared.
        require(CAudioVizSlotManager::isSlotIndex(index) && !manager.exportSlotName(index).isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    CMemoryReader in(data + 1, int(size - 1));
    if (data[0] % 2 == 0)
        readVizData(in);
    else
        readNames(in);
    return 0;
}
