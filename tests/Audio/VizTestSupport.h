/*
 * Builds meter items with known fields and turns serialised payload bytes back into plain structs
 * that a test can compare. readPayload follows the stream order: a time, then records of a count,
 * a name and that many items, until a count of zero. A read error ends up as text in the result
 * instead of failing the test, so a test can also expect one.
 */
#pragma once
// Helpers of the visualisation tests: items made field by field, their framed bytes, and a reader
// of "viz-data" payloads that lists what each record carries.
#include "AudioTestSupport.h"

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace tml::audiotest {

// The caller owns the returned item. The peak is twice the value, so 0.25 gives 0.5 and a mix-up
// of the two fields shows.
inline CAudioVizDataMeter* makeMeter(double time, double value, int32_t group = 0, int32_t channel = 0,
                                     int32_t band = 0) {
    auto* meter = new CAudioVizDataMeter();
    meter->time = time;
    meter->value = value;
    meter->peak = value * 2.0;
    meter->group = group;
    meter->channel = channel;
    meter->band = band;
    return meter;
}

// The body of the common part.
inline ByteWriter commonBody(int32_t channel, int32_t group, int32_t band, double time, int32_t exportSlot) {
    ByteWriter out;
    // The channel goes before the group here, the reverse of makeMeter's parameters.
    out.i32s({channel, group, band}).f64(time).i32(exportSlot);
    return out;
}

// What a "viz-data" payload carries: its time and, per record, the name with each item's type,
// time, value (meters) and export slot.
struct VizItem {
    // Stays -1 when the read succeeded but produced no item.
    int32_t type = 0;
    double time = 0.0;
    double value = 0.0;
    int32_t exportSlot = 0;
    int32_t group = 0;
};
struct VizRecord {
    std::string name;
    std::vector<VizItem> items;
};
struct VizPayload {
    double time = 0.0;
    std::vector<VizRecord> records;
    // Empty when the payload was read through to its last byte.
    std::string error;
    size_t size = 0;
    int itemCount() const {
        int n = 0;
        for (const VizRecord& record : records) n += int(record.items.size());
        return n;
    }
};

inline VizPayload readPayload(const Bytes& bytes) {
    VizPayload payload;
    payload.size = bytes.size();
    CMemoryReader in(bytes.data(), int(bytes.size()));
    auto fail = [&](CErrorList* error) {
        payload.error = takeMessage(error);
        return !payload.error.empty();
    };
    if (fail(in.readDouble(payload.time))) return payload;
    for (;;) {
        int32_t n = 0;
        if (fail(in.readInt(n)) || n == 0) break;
        VizRecord record;
        CString name;
        if (fail(in.readString(name))) break;
        record.name = utf8(name);
        for (int32_t i = 0; i < n; ++i) {
            CAudioVizData* item = nullptr;
            // A failing item drops the record in progress; the records completed before it stay in
            // the result.
            if (fail(CAudioVizData::readObject(in, item))) return payload;
            std::unique_ptr<CAudioVizData> owned(item);
            VizItem seen;
            if (item) {
                seen.type = item->type;
                seen.time = item->time;
                seen.exportSlot = item->exportSlot;
                seen.group = item->group;
                if (item->type == CAudioVizData::kMeter)
                    seen.value = static_cast<CAudioVizDataMeter*>(item)->value;
            } else {
                seen.type = -1;
            }
            record.items.push_back(seen);
        }
        payload.records.push_back(record);
    }
    int64_t position = 0;
    EXPECT_EQ(in.getPosition(position), nullptr);
    // Checked only without an earlier error, so that the first one is kept.
    if (payload.error.empty() && size_t(position) != bytes.size())
        payload.error = "bytes after the end marker";
    return payload;
}

} // namespace tml::audiotest
