#pragma once
// The stacked process that process creation makes for a definition with "is-stacked". Each channel
// group found on input port 0 gets its own instance of the definition's process, and with
// "is-channel-stack" once per channel of each group (a column), and chains as many copies in
// series per column (layers) as the stack-depth parameter ("stack-param") gives for the group,
// layer i using element i of the parameters. Items are created with the composite's own name.
//
// Layer 0 of each chain reads the channels of its group from streams that the composite owns and
// fills block by block with references to the input blocks (no copies); each chain's last layer is
// an output delegate of the composite. With no item at all, input port 0 passes through.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessBoundParam.h"
#include "Core/CArray.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

class CAudioSegmentList;
class CAudioStreamSegment;

// One input port of the composite as an instance sees it: the channel numbers of the port that
// belong to the instance's group, in order of arrival.
struct CAudioProcessStackPort {
    int32_t portId = 0;
    uint8_t seen = 0;
    int32_t channels[32] = {};
    int32_t channelCount = 0;
};

// The process at one layer of one column.
struct CAudioProcessStackItem {
    TML_POOL_OBJECT
    CAudioProcessStackItem() = default;
    // Deletes the process.
    ~CAudioProcessStackItem();
    CAudioProcessStackItem(const CAudioProcessStackItem&) = delete;
    CAudioProcessStackItem& operator=(const CAudioProcessStackItem&) = delete;

    // Layer 0 only: per port record of the instance, the segment list of the process's input
    // stream the composite feeds, or null.
    CArray<CAudioSegmentList*> fedStreams;
    // Bit r: the fed stream of record r has its new segment of the current update.
    int32_t preparedMask = 0;
    // Owned; null when its creation failed.
    CAudioProcessBase* process = nullptr;
};

struct CAudioProcessStackLayer {
    TML_POOL_OBJECT
    // One item per column, in column order.
    COwnedArray<CAudioProcessStackItem> items;
};

// The chains of one channel group.
struct CAudioProcessStackInstance {
    TML_POOL_OBJECT
    static constexpr int kChannels = 32;

    int32_t group = 0;
    CArray<CAudioProcessStackPort, 1> ports;
    // For the composite's input port at position m, the index of its record.
    CArray<int32_t, 8> portIndexMap;
    int32_t channelToColumn[kChannels] = {};
    int32_t channelUses = 0;
    int32_t channelUseCounts[kChannels] = {};
    int32_t columnToChannel[kChannels] = {};
    int32_t columnCount = 0;
    // Layer 0 first.
    COwnedArray<CAudioProcessStackLayer> layers;
};

// A routed input channel: the segment its blocks are appended to, and the composite's port cell
// its current block is read from.
struct CAudioProcessStackRoute {
    CAudioStreamSegment* segment = nullptr;
    CAudioBlock** cell = nullptr;
};

class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int kMaxGroups = 8;

    CAudioProcessStack();
    // Deletes the instances with their items, then clears the stack storage.
    ~CAudioProcessStack() override;

    // Binds the stack-depth parameter when the definition names one. Never fails.
    [[nodiscard]] CErrorList* init() override;
    // The base's reset, then every item's.
    void reset() override;
    // Every item's.
    void handInStates() override;
    // Applies due changes of the stack parameter; after one, or after a format change, brings
    // instances, columns, layers, fed streams and routing in line.
    void update() override;
    // The block loop: forwards each routed channel's block, then runs every item.
    void process() override;
    // Every item's disconnect, then the base's.
    void disconnect() override;

    void syncInstancePort(CAudioProcessStackInstance* instance, const CAudioProcessPort* port);
    void addChannel(CAudioProcessStackInstance* instance, int32_t channel);
    void removeChannel(CAudioProcessStackInstance* instance, int32_t channel);
    void setLayerCount(CAudioProcessStackInstance* instance);
    void buildRouting();
    // The depth the stack parameter gives an instance: rounded half away from zero, never below 0.
    int32_t depthOf(const CAudioProcessStackInstance* instance) const;

    CAudioProcessBoundParam stackBinding;
    COwnedArray<CAudioProcessStackInstance> instances;
    int32_t groupMap[kMaxGroups] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Every item process in run order, ended by null.
    CArray<CAudioProcessBase*> childList;
    // Ended by a route without segment.
    CArray<CAudioProcessStackRoute, 2> routes;

private:
    // An item of an instance at a layer with its process created (null on failure, logged).
    CAudioProcessStackItem* newItem(const CAudioProcessStackInstance* instance, int32_t layer);
    // A new input stream on the item process's port that the composite feeds; null without process.
    CAudioSegmentList* attachFedStream(CAudioProcessStackItem* item, int32_t portId);
    // Marks a fed stream ended; the item frees it once drained.
    static void endFedStream(CAudioProcessStackItem* item, int32_t portId, CAudioSegmentList* segments);
    // Disconnects an instance's item processes, layer by layer, before it is deleted.
    void disconnectInstance(CAudioProcessStackInstance* instance);
};

} // namespace tml
