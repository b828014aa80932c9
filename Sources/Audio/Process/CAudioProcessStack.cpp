/*
 * Runs copies of one process for each channel group on input port 0, chained in layers, and feeds
 * them the composite's own input blocks. update() does the structural work: it matches instances
 * to the groups present, then port records and columns to the channels, then layers to the depth,
 * and last rebuilds childList and routes. process() relies on those two null-ended lists alone, so
 * they must be rebuilt after a change to items or fed streams. Three index spaces have to stay in
 * step: a layer's items follow the column order, a layer 0 item's fedStreams follow the instance's
 * port records, and groupMap follows the positions in instances.
 */
#include "Audio/Process/CAudioProcessStack.h"

#include "Audio/CAudioParamTimedChange.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessDefBase.h"

#include <cmath>

namespace tml {

// The segment lists in fedStreams sit inside streams that were added to the process's own ports,
// so the item just forgets those pointers and deletes the process alone.
CAudioProcessStackItem::~CAudioProcessStackItem() {
    delete process;
    process = nullptr;
    fedStreams.clear();
}

CAudioProcessStack::CAudioProcessStack() {
    ownsOutput = false;
}

CAudioProcessStack::~CAudioProcessStack() {
    // Routes and childList point into the items' processes, so both are emptied before the
    // instances delete those processes.
    routes.clear();
    childList.clear();
    instances.clear();
    stackBinding.values.clear();
}

CErrorList* CAudioProcessStack::init() {
    if (definition && !definition->stackParam->isEmpty())
        bindParamByName(
            CAudioProcessDefBase::resolvePath(*definition->stackParam, name ? *name : CString::empty()),
            stackBinding, false, false);
    // Both lists get their end marker here already, because process() walks them without testing
    // for an empty list and may find no entries at all.
    childList.clear();
    childList.add(nullptr);
    routes.clear();
    routes.add(CAudioProcessStackRoute{});
    return nullptr;
}

void CAudioProcessStack::reset() {
    CAudioProcessBase::reset();
    // The extra test of child covers a list that has no storage yet; otherwise the null at the end
    // stops the walk.
    for (CAudioProcessBase* const* child = childList.data(); child && *child; ++child) (*child)->reset();
}

// Walks the instances rather than childList, since update() calls this after deleting instances,
// at a time when childList still names their processes.
void CAudioProcessStack::handInStates() {
    for (CAudioProcessStackInstance* instance : instances)
        for (CAudioProcessStackLayer* layer : instance->layers)
            for (CAudioProcessStackItem* item : layer->items)
                if (item->process) item->process->handInStates();
}

void CAudioProcessStack::disconnect() {
    for (CAudioProcessStackInstance* instance : instances) disconnectInstance(instance);
    CAudioProcessBase::disconnect();
}

void CAudioProcessStack::disconnectInstance(CAudioProcessStackInstance* instance) {
    for (CAudioProcessStackLayer* layer : instance->layers)
        for (CAudioProcessStackItem* item : layer->items)
            if (item->process) item->process->disconnect();
}

// When creation fails the error is logged and the item is still returned, without a process. It
// keeps its place in the layer, so column numbers stay aligned across layers; that is why callers
// test item->process.
CAudioProcessStackItem* CAudioProcessStack::newItem(const CAudioProcessStackInstance* instance,
                                                    int32_t layer) {
    auto* item = new CAudioProcessStackItem();
    if (CErrorList* error = definition->createProcess(&item->process, name, environment, time,
                                                      instance->group, layer, true, true, false))
        CErrorList::logAndDelete(error);
    return item;
}

// Returns the segment list inside the new stream, not the stream itself; endFedStream() finds the
// stream again from that pointer. The item's planState goes back to kPlanNone both here and there,
// because its set of live inputs has changed.
CAudioSegmentList* CAudioProcessStack::attachFedStream(CAudioProcessStackItem* item, int32_t portId) {
    CAudioProcessBase* target = item->process;
    if (!target) return nullptr;
    CAudioProcessPort* port = target->makePort(portId);
    port->inUse = true;
    // A process created late has its own clock. With the composite at 2.0 s and the new process at
    // 0.0 s, the stream gets an offset of 2.0 and the process one more time shift request;
    // differences below kTimeTolerance request none.
    const double offset = time - target->time;
    if (std::fabs(offset) >= kTimeTolerance) ++target->timeShiftRequests;
    auto* stream = new CAudioStream(target->context, 0, offset, &port->changeCount);
    stream->attachConsumerPlan(&target->planState);
    port->streams.add(stream);
    target->singleSourceInputs = false;
    target->planState = kPlanNone;
    return &stream->segmentList;
}

// A null list is accepted, because a port record without channels has no stream to end.
void CAudioProcessStack::endFedStream(CAudioProcessStackItem* item, int32_t portId,
                                      CAudioSegmentList* segments) {
    if (!item->process || !segments) return;
    if (CAudioProcessPort* port = item->process->findPort(portId))
        if (CAudioStream* stream = port->findStream(segments)) {
            stream->live = false;
            item->process->planState = kPlanNone;
        }
}

void CAudioProcessStack::update() {
    bool stackChanged = false;
    // Changes to parameters other than the bound stack parameter have no effect here and do not
    // trigger a rebuild.
    pendingChanges.takeDue(dueTime, [&](CAudioParamTimedChange* record) {
        if (stackBinding.param && record->param == stackBinding.param) {
            applyBoundChange(stackBinding.values, record->change());
            stackChanged = true;
        }
    });
    if (!stackChanged && !formatChanged) return;

    // One bit per group: channels in groups 0, 0 and 2 give binary 101. Groups outside 0 to 7 are
    // left out, and without port 0 the mask stays 0, which removes the instances below.
    uint32_t wanted = 0;
    if (const CAudioProcessPort* main = findPort(0))
        for (int k = 0; k < main->channelCount; ++k) {
            const int32_t group = main->channels[k].block.group;
            if (group >= 0 && group < kMaxGroups) wanted |= 1u << group;
        }
    // Instances whose group is still wanted clear their bit, so the bits left over are the groups
    // that need a new instance. With wanted groups 0 and 2 and instances for 0 and 1, instance 0
    // stays, instance 1 goes and bit 2 remains.
    for (int i = 0; i < instances.count();) {
        CAudioProcessStackInstance* instance = instances[i];
        if (wanted & (1u << instance->group)) {
            wanted &= ~(1u << instance->group);
            ++i;
            continue;
        }
        // Output delegates are registered for the last layer only, so that layer alone is
        // withdrawn, while its processes still exist. After removeAt() the next instance sits at
        // index i, hence no increment.
        if (!instance->layers.isEmpty())
            for (CAudioProcessStackItem* item : instance->layers[instance->layers.count() - 1]->items)
                removeOutputDelegate(item->process);
        disconnectInstance(instance);
        instances.removeAt(i);
    }
    // A new group's chain starts from the running values of the chains that go on (a channel that
    // moves to it, or a new one, takes those of its own channel, else of any).
    if (wanted && !instances.isEmpty()) handInStates();
    // New instances are appended, so their order need not follow the group numbers; groupMap
    // translates a group to its position, with -1 for a group that has none.
    for (int32_t group = 0; group < kMaxGroups; ++group)
        if (wanted & (1u << group)) instances.addNew()->group = group;
    for (int32_t& entry : groupMap) entry = -1;
    for (int i = 0; i < instances.count(); ++i) groupMap[instances[i]->group] = i;

    // The list is rebuilt from scratch: items deleted above must not stay listed.
    childList.clear();
    for (CAudioProcessStackInstance* instance : instances) {
        // Mark and sweep over the port records: syncInstancePort() marks the record of each input
        // port that exists, and the loop after it drops the records left unmarked.
        for (CAudioProcessStackPort& record : instance->ports) record.seen = 0;
        for (const CAudioProcessPort* port : inputPorts) syncInstancePort(instance, port);
        for (int r = 0; r < instance->ports.count();) {
            if (instance->ports[r].seen) {
                ++r;
                continue;
            }
            if (!instance->layers.isEmpty())
                for (CAudioProcessStackItem* item : instance->layers[0]->items) {
                    // Entry r of fedStreams belongs to port record r, so both are removed at the
                    // same index; otherwise later records would be paired with the wrong stream.
                    if (r < item->fedStreams.count()) {
                        endFedStream(item, instance->ports[r].portId, item->fedStreams[r]);
                        item->fedStreams.removeAt(r);
                    }
                }
            instance->ports.removeAt(r);
        }
        // Runs after the ports are synced, because new layers take their item count from
        // columnCount and their feeds from the port records.
        setLayerCount(instance);
        // With the mask cleared, buildRouting() opens one fresh segment per fed stream for this
        // update.
        if (!instance->layers.isEmpty())
            for (CAudioProcessStackItem* item : instance->layers[0]->items) item->preparedMask = 0;
        // Going layer by layer puts each process behind the one that feeds it, so a block can pass
        // down the whole chain in one run of the list.
        for (const CAudioProcessStackLayer* layer : instance->layers)
            for (const CAudioProcessStackItem* item : layer->items)
                if (item->process) childList.add(item->process);
        // Records keep the order in which ports first appeared, which can differ from the present
        // order of inputPorts, so the positions are looked up anew.
        instance->portIndexMap.clear();
        for (const CAudioProcessPort* port : inputPorts) {
            int32_t index = -1;
            for (int r = 0; r < instance->ports.count(); ++r)
                if (instance->ports[r].portId == port->id) index = r;
            instance->portIndexMap.add(index);
        }
    }
    childList.add(nullptr);
    buildRouting();
}

// Brings one port record in line with the channels the port now has in the instance's group.
// Column changes go through addChannel() and removeChannel(); afterwards each layer 0 item has a
// stream for this record exactly when the record has channels and the item has a process.
void CAudioProcessStack::syncInstancePort(CAudioProcessStackInstance* instance,
                                          const CAudioProcessPort* port) {
    int r = 0;
    while (r < instance->ports.count() && instance->ports[r].portId != port->id) ++r;
    if (r == instance->ports.count()) {
        CAudioProcessStackPort record;
        record.portId = port->id;
        instance->ports.add(record);
        // A new record needs its slot in each layer 0 item at once, even if nothing is fed yet, to
        // keep the indices parallel.
        if (!instance->layers.isEmpty())
            for (CAudioProcessStackItem* item : instance->layers[0]->items) item->fedStreams.add(nullptr);
    }
    instance->ports[r].seen = 1;

    // A channel that the port lists twice sets the same bit, so a record holds it once and it
    // counts as one use per port.
    uint32_t wanted = 0;
    for (int k = 0; k < port->channelCount; ++k) {
        const CAudioPortChannel& entry = port->channels[k];
        if (entry.block.group == instance->group && entry.channel() >= 0 &&
            entry.channel() < CAudioProcessStackInstance::kChannels)
            wanted |= 1u << entry.channel();
    }
    for (int i = 0; i < instance->ports[r].channelCount;) {
        const int32_t channel = instance->ports[r].channels[i];
        if (wanted & (1u << channel)) {
            wanted &= ~(1u << channel);
            ++i;
            continue;
        }
        // The use is given back before the number leaves the record, then the rest moves up:
        // channels 1, 3, 5 without 3 become 1, 5.
        removeChannel(instance, channel);
        CAudioProcessStackPort& record = instance->ports[r];
        for (int j = i; j + 1 < record.channelCount; ++j) record.channels[j] = record.channels[j + 1];
        --record.channelCount;
    }
    for (int32_t channel = 0; channel < CAudioProcessStackInstance::kChannels; ++channel) {
        if (!(wanted & (1u << channel))) continue;
        CAudioProcessStackPort& record = instance->ports[r];
        // The record grows before addChannel() runs, since that call reads channelCount to decide
        // whether a new layer 0 item gets a stream for this port.
        record.channels[record.channelCount++] = channel;
        addChannel(instance, channel);
    }
    // Without layers there is nothing to feed yet; setLayerCount() attaches the streams when it
    // builds layer 0.
    if (instance->layers.isEmpty()) return;
    const CAudioProcessStackPort& record = instance->ports[r];
    for (CAudioProcessStackItem* item : instance->layers[0]->items) {
        if (record.channelCount == 0 && item->fedStreams[r]) {
            endFedStream(item, record.portId, item->fedStreams[r]);
            item->fedStreams[r] = nullptr;
        } else if (record.channelCount > 0 && !item->fedStreams[r]) {
            item->fedStreams[r] = attachFedStream(item, record.portId);
        }
    }
}

// Counts a use and opens a column only for the first one. With isChannelStack, channel 3 arriving
// on two ports has two uses but one column; without it, the first use of any channel opens the
// single column 0, which the others share because channelToColumn starts at zero.
void CAudioProcessStack::addChannel(CAudioProcessStackInstance* instance, int32_t channel) {
    ++instance->channelUses;
    if (++instance->channelUseCounts[channel] > 1) return;
    if (!definition->isChannelStack && instance->channelUses > 1) return;
    const int32_t column = instance->columnCount++;
    instance->channelToColumn[channel] = column;
    instance->columnToChannel[column] = channel;
    const int last = instance->layers.count() - 1;
    // With no layers yet this loop does nothing and only the column is recorded; setLayerCount()
    // creates the items later.
    for (int i = 0; i <= last; ++i) {
        CAudioProcessStackItem* item = newItem(instance, i);
        instance->layers[i]->items.add(item);
        if (i > 0) {
            CAudioProcessBase* before = instance->layers[i - 1]->items[column]->process;
            if (before) before->addLink(item->process, 0, 0);
        } else {
            for (const CAudioProcessStackPort& record : instance->ports)
                item->fedStreams.add(record.channelCount > 0 ? attachFedStream(item, record.portId)
                                                             : nullptr);
        }
        if (i == last) addOutputDelegate(item->process);
    }
}

// Counterpart of addChannel(): the column goes when the last use of the channel ends, or, without
// isChannelStack, when the last use of any channel ends.
void CAudioProcessStack::removeChannel(CAudioProcessStackInstance* instance, int32_t channel) {
    --instance->channelUses;
    if (--instance->channelUseCounts[channel] != 0) return;
    if (!definition->isChannelStack && instance->channelUses != 0) return;
    const int32_t column = instance->channelToColumn[channel];
    // The later channels are renumbered while columnToChannel still has its old order, and only
    // then is the gap closed. With columns for channels 1, 3 and 5, removing 3 moves channel 5
    // from column 2 to column 1.
    for (int c = column + 1; c < instance->columnCount; ++c)
        --instance->channelToColumn[instance->columnToChannel[c]];
    for (int c = column; c + 1 < instance->columnCount; ++c)
        instance->columnToChannel[c] = instance->columnToChannel[c + 1];
    --instance->columnCount;
    const int last = instance->layers.count() - 1;
    for (int j = 0; j <= last; ++j) {
        CAudioProcessStackLayer* layer = instance->layers[j];
        if (column >= layer->items.count()) continue;
        CAudioProcessBase* process = layer->items[column]->process;
        if (j == last) removeOutputDelegate(process);
        if (process) process->disconnect();
        layer->items.removeAt(column);
    }
}

// Yields 1 when no parameter is bound or its storage is undefined. Otherwise the group's own row
// counts, or row 0 with isGroup0, and a missing or empty row falls back to the first template
// value. A value of 2.5 gives 3 layers, 0.4 gives none.
int32_t CAudioProcessStack::depthOf(const CAudioProcessStackInstance* instance) const {
    if (!stackBinding.param) return 1;
    double value = 1.0;
    const CAudioParamStorage& storage = stackBinding.values;
    if (storage.isDefined()) {
        const int32_t row = definition->isGroup0 ? 0 : instance->group;
        if (row < storage.groupCount() && storage.elementCount(row) > 0)
            value = storage.row(row)[0];
        else
            value = storage.templateValues().count() > 0 ? storage.templateValues()[0] : 1.0;
    }
    const double depth = roundHalfAway(value);
    // A negative depth (or no number) builds nothing; the cast stays within int32.
    if (!(depth > 0.0)) return 0;
    // Values beyond the int32 range are capped before the cast, so 3e9 gives INT32_MAX.
    return depth >= double(INT32_MAX) ? INT32_MAX : int32_t(depth);
}

// Adds or removes layers at the end of the chains. The output role moves with the last layer: the
// old last layer is withdrawn first, and the new one is registered once the chains are complete.
void CAudioProcessStack::setLayerCount(CAudioProcessStackInstance* instance) {
    const int32_t depth = depthOf(instance);
    const int32_t current = instance->layers.count();
    if (depth == current) return;
    if (current > 0)
        for (CAudioProcessStackItem* item : instance->layers[current - 1]->items)
            removeOutputDelegate(item->process);
    if (depth < current) {
        if (depth >= 1)
            for (int c = 0; c < instance->columnCount; ++c) {
                // Cuts the link at the new end. Going from 4 layers to 2, layer 1 lets go of layer
                // 2, then layers 2 and 3 are disconnected and deleted.
                CAudioProcessBase* from = instance->layers[depth - 1]->items[c]->process;
                CAudioProcessBase* to = instance->layers[depth]->items[c]->process;
                if (from && to) from->removeLink(to, 0, 0);
            }
        // Every removed item lets go of its wiring before any of them is deleted.
        for (int i = depth; i < current; ++i)
            for (CAudioProcessStackItem* item : instance->layers[i]->items)
                if (item->process) item->process->disconnect();
        instance->layers.setCount(depth);
    } else {
        for (int32_t i = current; i < depth; ++i) {
            auto* layer = new CAudioProcessStackLayer();
            instance->layers.add(layer);
            for (int c = 0; c < instance->columnCount; ++c) {
                CAudioProcessStackItem* item = newItem(instance, i);
                layer->items.add(item);
                if (i == 0) {
                    // Slots start empty and are filled below, after all layers exist.
                    for (int r = 0; r < instance->ports.count(); ++r) item->fedStreams.add(nullptr);
                } else {
                    CAudioProcessBase* before = instance->layers[i - 1]->items[c]->process;
                    if (before) before->addLink(item->process, 0, 0);
                }
            }
        }
    }
    if (depth > 0) {
        // Only a chain that grew from nothing needs its streams attached; in the other cases layer
        // 0 was there before and keeps the ones it has.
        if (current == 0)
            for (int r = 0; r < instance->ports.count(); ++r)
                if (instance->ports[r].channelCount > 0)
                    for (CAudioProcessStackItem* item : instance->layers[0]->items)
                        item->fedStreams[r] = attachFedStream(item, instance->ports[r].portId);
        for (CAudioProcessStackItem* item : instance->layers[depth - 1]->items)
            addOutputDelegate(item->process);
    }
}

// Makes one route per input channel that reaches a fed stream. Channels without an instance,
// layer, column or stream are skipped, so their blocks go nowhere. It needs final values in
// groupMap, portIndexMap and fedStreams, and therefore runs last in update().
void CAudioProcessStack::buildRouting() {
    routes.clear();
    for (int m = 0; m < inputPorts.count(); ++m) {
        CAudioProcessPort* port = inputPorts[m];
        for (int k = 0; k < port->channelCount; ++k) {
            const CAudioPortChannel& entry = port->channels[k];
            const int32_t group = entry.block.group;
            const int32_t channel = entry.channel();
            if (group < 0 || group >= kMaxGroups || groupMap[group] < 0) continue;
            if (channel < 0 || channel >= CAudioProcessStackInstance::kChannels) continue;
            CAudioProcessStackInstance* instance = instances[groupMap[group]];
            if (instance->layers.isEmpty()) continue;
            const int32_t column = instance->channelToColumn[channel];
            CAudioProcessStackLayer* first = instance->layers[0];
            if (column >= first->items.count() || m >= instance->portIndexMap.count()) continue;
            CAudioProcessStackItem* item = first->items[column];
            const int32_t r = instance->portIndexMap[m];
            if (r < 0 || r >= item->fedStreams.count() || !item->fedStreams[r]) continue;
            CAudioSegmentList* segments = item->fedStreams[r];
            // The first channel routed to a stream in this update opens the segment; later
            // channels of the same stream find bit r set and join that segment, which is the last
            // in the list.
            if (!(item->preparedMask & (1 << r))) {
                segments->beginSegment(sampleRate);
                item->preparedMask |= 1 << r;
            }
            CAudioStreamSegment* segment = segments->segments[segments->segments.count() - 1];
            segment->addChannel(channel, group, inputLatency);
            // The route keeps the address of the port's cell, not the block, because process()
            // must read whichever block the cell holds in each pass.
            routes.add(CAudioProcessStackRoute{segment, &port->channelBlocks[k]});
        }
    }
    routes.add(CAudioProcessStackRoute{});
}

void CAudioProcessStack::process() {
    while (beginBlock()) {
        // All inputs are forwarded before the first item runs, so layer 0 finds its data for this
        // block. An empty cell, or a block whose address has no queue in the segment, is passed
        // over.
        for (const CAudioProcessStackRoute* route = routes.data(); route->segment; ++route) {
            const CAudioBlock* block = *route->cell;
            if (!block) continue;
            CAudioBlockQueue* queue = route->segment->queueOf(block->address);
            if (!queue) continue;
            // The handle now sits in the queue as well as in the input block, so the slot gets a
            // further reference before it is queued.
            context->retainSlot(block->handle);
            queueBlock(queue, block->handle, blockSamples);
        }
        for (CAudioProcessBase* const* child = childList.data(); *child; ++child) (*child)->process();
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

} // namespace tml
