// The block loop of CAudioProcessBase: block start, parameter application, input reconfiguration,
// mixing and block end.
#include "Audio/CAudioParam.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <algorithm>
#include <cmath>

namespace tml {

// measureStream and prepareBlock run for every process in every block: inlined into the block
// start.
inline __attribute__((always_inline)) bool CAudioProcessBase::measureStream(CAudioStream* stream,
                                                                            CAudioProcessPort*) {
    // The sign of the count carries a second answer: negative means the reader has just entered a
    // new segment, so -256 is 256 samples under a new format, zero means nothing is queued, and a
    // positive count continues the known format.
    int32_t available = stream->refresh();
    if (available < 0) {
        // The reader entered a new segment: its format is read at the reconfiguration.
        const CAudioStreamSegment* segment = stream->firstSegment();
        stream->channelCount = segment->queueCount;
        stream->sampleRate = segment->sampleRate;
        ++pendingFormatChanges;
        ++*stream->portChangeCount;
        available = -available;
        stream->available = available;
    } else if (available == 0) {
        // A live stream with nothing queued stops the whole block start. An ended one lets it go
        // on without narrowing blockSamples, and the format change counted here makes
        // updateInputFormat remove it. Changes counted before a failed start stay pending until a
        // later start reaches prepareBlock.
        if (stream->live) return false;
        ++pendingFormatChanges;
        ++*stream->portChangeCount;
        return true;
    }
    blockSamples = std::min(blockSamples, available);
    return true;
}

void CAudioProcessBase::noteStarvedInput() {
    // Reached when a live stream had nothing. One queued block anywhere proves that the inputs are
    // out of step, and the return keeps it to one count per failed start. When every stream is
    // empty nothing is counted.
    for (const CAudioProcessPort* port : inputPorts)
        for (const CAudioStream* stream : port->streams)
            if (!stream->firstQueue()->isEmpty()) {
                counters().countStarvedInput();
                return;
            }
}

bool CAudioProcessBase::gatherInputs() {
    blockSamples = kNoBlock;
    for (CAudioProcessPort* port : inputPorts)
        for (CAudioStream* stream : port->streams)
            if (!measureStream(stream, port)) {
                noteStarvedInput();
                return false;
            }
    // Still the start value when there is no stream or every stream has ended. The test has to
    // come before prepareBlock and mixChannels, which would otherwise take 99999999 as a sample
    // count.
    if (blockSamples == kNoBlock) return false;
    prepareBlock();
    // Mixing comes last because prepareBlock may shorten blockSamples, delay the sources and
    // rebuild the port's channel entries. The sums must be made from the final blocks at the final
    // length.
    mixChannels();
    return true;
}

bool CAudioProcessBase::referenceWalk = false;

// The steady plan's block start: the streams' samples from their leading queues, the heads
// published straight into the port cells. Nothing is due and nothing is to reconfigure or align, so
// the rest of the block start has nothing to do.
inline __attribute__((always_inline)) bool CAudioProcessBase::beginPlannedBlock() {
    int32_t samples = kNoBlock;
    const SteadyQueue* const first = steadyPlan.data();
    const SteadyQueue* const end = first + steadyPlan.count();
    // Steps from one stream's leading record to the next. Streams of two and one queues give
    // streamQueues 2, 0, 1, so the leads are records 0 and 2. A lead always holds at least 1, so
    // the step cannot stall.
    for (const SteadyQueue* lead = first; lead != end; lead += lead->streamQueues) {
        const CAudioBlockQueue* queue = lead->queue;
        // Leaves before blockSamples or a port cell is touched, so beginBlock can start over
        // through the streams as if the plan had not been tried.
        if (queue->isEmpty() || queue->head->samples <= 0) return false;
        samples = std::min(samples, queue->head->samples);
    }
    blockSamples = samples;
    for (const SteadyQueue* entry = first; entry != end; ++entry)
        if (entry->target) *entry->target = entry->queue->head;
    return true;
}

bool CAudioProcessBase::beginBlock() {
    // With a change or notice pending the plan is bypassed even while active, because its start
    // never calls applyParamChanges. endBlock may still run over the plan after such a block,
    // since both ways use the same queues.
    if (planState == kPlanActive && !paramChangesPending && beginPlannedBlock()) return true;
    if (!singleSourceInputs || referenceWalk) return gatherInputs();
    blockSamples = kNoBlock;
    for (CAudioStream* stream : streamList)
        if (!measureStream(stream, nullptr)) {
            noteStarvedInput();
            return false;
        }
    if (blockSamples == kNoBlock) return false;
    prepareBlock();
    if (singleSourceInputs) {
        // Still (or again) on the fast path: the lists are those of the current layout.
        for (const ChannelCopy& copy : channelCopyList) *copy.target = *copy.source;
    } else {
        // The reconfiguration left the fast path (and may have deleted streams of its lists).
        mixChannels();
    }
    return true;
}

inline __attribute__((always_inline)) void CAudioProcessBase::prepareBlock() {
    // updateInputFormat can answer false although changes were counted, for example when one of
    // several streams ended without altering rate, latency or layout. Then only changes that are
    // pending anyway are applied, and the bindings are not marked.
    if (pendingFormatChanges > 0 && updateInputFormat()) {
        formatChanged = true;
        // Every mask is filled before applyParamChanges so that the update it runs sees all
        // parameters as changed and recomputes what depends on the format. Setting
        // allParamsChanged makes the same call clear the masks afterwards.
        for (auto it = bindings.begin(); it != bindings.end(); ++it)
            if (int32_t* mask = it->value().changeMaskOut) *mask = int32_t(0xFFFFFFFF);
        allParamsChanged = true;
        applyParamChanges();
    } else if (paramChangesPending) {
        applyParamChanges();
    }
    // Runs after applyParamChanges because that may cut the block, and after updateInputFormat
    // because that rebuilds the records.
    for (CAudioLatencyAlignment* record : alignmentList) alignInputLatency(record);
}

void CAudioProcessBase::mixChannels() {
    for (CAudioProcessPort* port : inputPorts) {
        // sourceCells is one flat list grouped by channel, so cell moves on by each channel's
        // source count. Channels with 1, 3 and 2 sources start at cells 0, 1 and 4.
        // updateInputFormat fills the list in this same order.
        int cell = 0;
        for (int k = 0; k < port->channelCount; ++k) {
            CAudioPortChannel& entry = port->channels[k];
            const int32_t n = entry.sources;
            if (n == 1) {
                port->channelBlocks[k] = *port->sourceCells[cell];
            } else if (n > 1) {
                mixChannel(entry, &port->sourceCells[cell], n);
                port->channelBlocks[k] = &entry.block;
            }
            cell += n;
        }
    }
}

void CAudioProcessBase::mixChannel(CAudioPortChannel& entry, CAudioBlock** const* cells, int32_t n) {
    const int32_t bytes = blockSamples * int32_t(sizeof(double));
    // Holds up to three handles; a fourth folds them all into one partial sum, which becomes
    // pending[0]. Five sources give an add4 of the first four, then an add2 of that sum and the
    // fifth. The caller must pass n > 1: a single source's handle would come out as the result
    // without a reference of its own.
    KOLMAHandle pending[3];
    int count = 0;
    bool partial = false;
    for (int32_t i = 0; i < n; ++i) {
        const KOLMAHandle h = (*cells[i])->handle;
        if (count == 3) {
            const KOLMAHandle sum = context->acquireSlot(bytes);
            emitKernel(context, KOLMA_add4, blockSamples, 0.0, {sum, pending[0], pending[1], pending[2], h});
            // Only a partial sum is a slot acquired here, and it always sits in pending[0]. The
            // other handles belong to the source queues, which release them at the block end.
            if (partial) context->releaseSlot(pending[0]);
            pending[0] = sum;
            count = 1;
            partial = true;
        } else {
            pending[count++] = h;
        }
    }
    KOLMAHandle result = kKOLMANoHandle;
    if (isWeightedInput) {
        result = context->acquireSlot(bytes);
        // The weight is applied once, in the last kernel, to the whole sum. With five sources the
        // partial sum of four stays unscaled and the closing add2mul multiplies everything by 0.2.
        const double weight = 1.0 / n;
        if (count == 1)
            emitKernel(context, KOLMA_mulc, blockSamples, weight, {result, pending[0]});
        else if (count == 2)
            emitKernel(context, KOLMA_add2mul, blockSamples, weight, {result, pending[0], pending[1]});
        else
            emitKernel(context, KOLMA_add3mul, blockSamples, weight,
                       {result, pending[0], pending[1], pending[2]});
        if (partial) context->releaseSlot(pending[0]);
    } else if (count == 1) {
        // With n > 1 a single pending handle is always a partial sum, as for n = 4 or 7. Its slot
        // passes to the entry instead of being released.
        result = pending[0];
    } else {
        result = context->acquireSlot(bytes);
        if (count == 2)
            emitKernel(context, KOLMA_add2, blockSamples, 0.0, {result, pending[0], pending[1]});
        else
            emitKernel(context, KOLMA_add3, blockSamples, 0.0, {result, pending[0], pending[1], pending[2]});
        if (partial) context->releaseSlot(pending[0]);
    }
    // The entry now holds the slot's reference. endBlock gives it back for every entry with more
    // than one source.
    entry.block.handle = result;
    entry.block.samples = blockSamples;
}

void CAudioProcessBase::applyParamChanges() {
    // What falls due within half a sample of the block start is due now. Times are whole samples,
    // but the process time is a sum of block periods and drifts from them by rounding; comparing
    // against the next sample's time would take a notice one sample early after many short blocks.
    dueTime = time + 0.5 * samplePeriod;
    // link points at the pointer that leads to the current notice, so unlinking works the same at
    // the list head as further on. After a removal link stays put, because it already leads to the
    // next notice.
    for (CAudioTimedNotice** link = &timedNotices; *link;) {
        CAudioTimedNotice* notice = *link;
        if (notice->time < dueTime) {
            *notice->flag = 1;
            *link = notice->next;
            notice->next = m_freeNotices;
            m_freeNotices = notice;
        } else {
            link = &notice->next;
        }
    }
    // Parameter changes reach the input delayed by its latency, while notices, handled above, do
    // not. With inputLatencyTime 0.01 s a change stamped 1.00 is taken at process time 1.01. The
    // search for the next change below adds the same amount back.
    dueTime -= inputLatencyTime;

    if (!bindings.isEmpty()) {
        pendingChanges.takeDue(dueTime, [&](CAudioParamTimedChange* record) {
            if (CAudioProcessBoundParamEntry* entry = findBinding(record->param)) {
                const CAudioParamChange& change = record->change();
                applyBoundChange(entry->bound.values, change);
                // One bit stands for each group modulo 32, so groups 1 and 33 both set bit 1, and
                // a set bit means that at least one group sharing it changed. A redefinition
                // touches all groups and sets every bit.
                if (int32_t* mask = entry->changeMaskOut)
                    *mask |= change.group == CAudioParamChange::kRedefine
                                 ? int32_t(0xFFFFFFFF)
                                 : int32_t(1u << (change.group & 31));
                allParamsChanged = true;
            }
        });
    }

    // update must run between applying the values and clearing the masks, since the masks tell it
    // what changed. It runs on every call, even when nothing was due, and so in each block while a
    // change or notice is still pending.
    update();
    // A refused attempt at the pass routes is remembered together with this count. Moving it
    // allows a new attempt, as the update may have changed what passedBlocks answers.
    ++passEpoch;
    if (allParamsChanged) {
        allParamsChanged = false;
        for (auto it = bindings.begin(); it != bindings.end(); ++it)
            if (int32_t* mask = it->value().changeMaskOut) *mask = 0;
    }
    formatChanged = false;

    // While this is set, beginBlock leaves the steady plan, passInputOn hands over to the block
    // loop and queuesPastItself answers false, so no block can run past the due time.
    paramChangesPending = !pendingChanges.isEmpty() || timedNotices;
    if (!paramChangesPending) return;
    double next = HUGE_VAL;
    for (const CAudioTimedNotice* notice = timedNotices; notice; notice = notice->next)
        next = std::min(next, notice->time);
    for (const CAudioParamChangeQueue::Node* node = pendingChanges.head(); node; node = node->next)
        next = std::min(next, node->record->time + inputLatencyTime);
    // Distance to the next event in whole samples. If it falls 100.4 samples ahead, k is 100 and a
    // block of 256 is cut to 100; at 300 samples the block keeps its 256.
    const double k = std::round((next - time) * sampleRate); // halves away from zero
    // The negated test also catches zero, negative values and a NaN, so the block never falls
    // below one sample. k is compared as a double and converted only when it is smaller than
    // blockSamples, so a distant event cannot overflow the integer.
    if (!(k >= 2.0))
        blockSamples = 1;
    else if (k < double(blockSamples))
        blockSamples = int32_t(k);
}

bool CAudioProcessBase::updateInputFormat() {
    if (timeShiftRequests > 0) {
        timeShiftRequests = 0;
        timeShift();
    }
    const double oldRate = sampleRate;
    const int32_t oldLatency = inputLatency;
    pendingFormatChanges = 0;
    inputLatency = 0;
    bool layoutChanged = false;
    bool rateTaken = false;

    for (int p = 0; p < inputPorts.count();) {
        CAudioProcessPort* port = inputPorts[p];
        for (int s = 0; s < port->streams.count();) {
            const CAudioStream* stream = port->streams[s];
            // A stream goes only when it has ended and is also drained; one that has ended but
            // still holds samples keeps feeding the block. After a removal s stays, because the
            // next stream has moved into its place.
            if (!stream->live && stream->available == 0)
                port->streams.removeAt(s);
            else
                ++s;
        }
        // A port with pass-throughs stays even without streams, so its targets remain attached.
        // Port 0 is marked unused but kept in the list; it then runs through the code below with
        // no channels.
        if (port->streams.isEmpty() && port->passThroughCount == 0) {
            port->inUse = false;
            if (port->id != 0) {
                inputPorts.removeAt(p);
                layoutChanged = true;
                continue;
            }
        }

        // Sources per channel number: the first source sets the group; a source of another group
        // is left out.
        constexpr int kEntries = CAudioProcessPort::kMaxChannelEntries;
        bool has[kEntries] = {};
        int32_t groups[kEntries] = {};
        int32_t counts[kEntries] = {};
        const auto belongs = [](const CAudioStream* stream, const CAudioBlock* b) {
            // The address is output port * 16 + channel, so 35 is channel 3 of output port 2 and
            // belongs only to a stream whose tag is 2. Blocks of other output ports on the stream
            // are ignored.
            return b && (b->address >> 4) == stream->tag;
        };
        for (const CAudioStream* stream : port->streams) {
            // One sample rate serves the whole process: that of the first stream found, in port
            // order. Later streams do not change it.
            if (!rateTaken) {
                sampleRate = stream->sampleRate;
                samplePeriod = 1.0 / sampleRate;
                rateTaken = true;
            }
            for (int k = 0; k < stream->channelCount; ++k) {
                const CAudioBlock* b = stream->currentBlocks[k];
                if (!belongs(stream, b)) continue;
                inputLatency = std::max(inputLatency, b->latency);
                const int ch = b->address & (kEntries - 1);
                if (!has[ch]) {
                    has[ch] = true;
                    groups[ch] = b->group;
                    counts[ch] = 1;
                } else if (b->group == groups[ch]) {
                    ++counts[ch];
                }
            }
        }
        port->sourceCells.clear();
        // Entries are packed: channels 0, 2 and 5 fill entries 0, 1 and 2. A channel's entry index
        // therefore differs from its number, which is kept in the block's address.
        int d = 0;
        for (int ch = 0; ch < kEntries; ++ch) {
            if (!has[ch]) continue;
            CAudioPortChannel& entry = port->channels[d];
            // Has to compare before the next lines overwrite the entry, as the old address and
            // group are the only record of the previous layout.
            if (entry.block.address != ch || entry.block.group != groups[ch]) layoutChanged = true;
            entry.block.address = ch;
            entry.block.group = groups[ch];
            entry.block.latency = inputLatency;
            entry.block.handle = kKOLMANoHandle;
            entry.block.samples = 0;
            entry.sources = counts[ch];
            port->channelBlocks[d] = &entry.block;
            for (CAudioStream* stream : port->streams)
                for (int k = 0; k < stream->channelCount; ++k) {
                    const CAudioBlock* b = stream->currentBlocks[k];
                    if (belongs(stream, b) && (b->address & (kEntries - 1)) == ch && b->group == groups[ch])
                        port->sourceCells.add(&stream->currentBlocks[k]);
                }
            ++d;
        }
        if (d != port->channelCount) layoutChanged = true;
        // Entries beyond the new count are blanked. The address -1 matches no channel, so a
        // channel that later returns to this entry is seen as a layout change.
        for (int k = d; k < port->channelCount; ++k) {
            port->channels[k].block.address = -1;
            port->channels[k].sources = 0;
            port->channelBlocks[k] = nullptr;
        }
        port->channelCount = d;
        ++p;
    }
    if (!rateTaken) {
        sampleRate = 44100.0;
        samplePeriod = 1.0 / 44100.0;
    }
    inputLatencyTime = useTimeShift ? inputLatency / sampleRate : 0.0;

    // Pass-throughs of ports whose input changed continue in a segment of the new format; one that
    // has no segment yet gets its first.
    for (CAudioProcessPort* port : inputPorts) {
        // Read before the count is cleared, since all pass-throughs of the port need the same
        // answer. The new segments are opened here, after the port's channels are settled and
        // before rebuildPreparedLists collects their queues.
        const bool changed = port->changeCount > 0;
        port->changeCount = 0;
        for (int i = 0; i < port->passThroughCount; ++i) {
            CAudioPassThrough& passThrough = port->passThroughs[i];
            if (!changed && passThrough.segment) continue;
            passThrough.segment = passThrough.segments->beginSegment(sampleRate);
            declarePortChannels(port, passThrough.segment);
        }
    }

    bool single = !inputPorts.isEmpty() && !inputPorts[0]->streams.isEmpty();
    for (const CAudioProcessPort* port : inputPorts) {
        // A port without streams, kept for its pass-throughs or as port 0, rules out the prepared
        // lists for the whole process, and so does any channel fed by two or more streams.
        if (port->streams.isEmpty()) single = false;
        for (int k = 0; k < port->channelCount && single; ++k)
            if (port->channels[k].sources != 1) single = false;
    }
    singleSourceInputs = single;
    rebuildPreparedLists();

    const bool rateChanged = sampleRate != oldRate;
    rebuildLatencyAlignment(rateChanged);
    return rateChanged || inputLatency != oldLatency || layoutChanged;
}

void CAudioProcessBase::rebuildPreparedLists() {
    streamList.clear();
    channelCopyList.clear();
    steadyPlan.clear();
    steadyForwards.clear();
    // The plan is withdrawn first, so each early return below leaves the process on the prepared
    // lists or the port walk. A half-filled steadyPlan does no harm, because it is read only after
    // planState reaches kPlanBuilt.
    planState = kPlanNone;
    if (!singleSourceInputs) return;
    for (CAudioProcessPort* port : inputPorts) {
        for (CAudioStream* stream : port->streams) streamList.add(stream);
        for (int k = 0; k < port->channelCount; ++k)
            channelCopyList.add(ChannelCopy{port->sourceCells[k], &port->channelBlocks[k]});
    }
    if (referenceWalk) return;
    // The steady plan: the hand-overs of each port's pass-throughs, then every queue of each of its
    // streams' segments, the head published where the stream's current-block cell of it is read.
    steadyForwards.clear();
    for (CAudioProcessPort* port : inputPorts) {
        const int portStart = steadyPlan.count();
        const int forwardStart = steadyForwards.count();
        for (int i = 0; i < port->passThroughCount; ++i) {
            CAudioStreamSegment* segment = port->passThroughs[i].segment;
            if (!segment) continue;
            // The planned block end retains and releases slots through the process's own context,
            // so a target segment on another context rules the plan out. The walk over the ports
            // uses each segment's context instead.
            if (segment->context != context) return;
            for (int k = 0; k < port->channelCount; ++k)
                if (CAudioBlockQueue* queue = segment->queueOf(port->channels[k].channel()))
                    steadyForwards.add(SteadyForward{&port->channelBlocks[k], queue});
        }
        int mapped = 0;
        for (CAudioStream* stream : port->streams) {
            const CAudioStreamSegment* segment = stream->firstSegment();
            // A segment without channels still counts as one queue, because queues[0] carries the
            // stream's sample count.
            const int n = segment->queueCount > 1 ? segment->queueCount : 1;
            for (int j = 0; j < n; ++j) {
                CAudioBlock** target = nullptr;
                for (int k = 0; k < port->channelCount; ++k)
                    if (port->sourceCells[k] == &stream->currentBlocks[j]) {
                        if (target) return; // one cell read by two channels: no plan
                        target = &port->channelBlocks[k];
                        ++mapped;
                    }
                // A queue that feeds no channel, such as one left out for its group, is recorded
                // with a null target. It is never published but must still be advanced with its
                // stream.
                steadyPlan.add(SteadyQueue{segment->queues[j], target, int16_t(j == 0 ? n : 0), 0});
            }
        }
        const int forwards = steadyForwards.count() - forwardStart;
        if (mapped != port->channelCount || steadyPlan.count() == portStart || forwards > INT16_MAX) return;
        steadyPlan[portStart].forwards = int16_t(forwards);
    }
    // Only built, not yet active: the next block end must first run through the streams, which
    // clears the start marks that activatePlan checks.
    planState = kPlanBuilt;
}

void CAudioProcessBase::activatePlan() {
    planState = kPlanNone;
    if (referenceWalk || !singleSourceInputs || !alignmentList.isEmpty() || pendingFormatChanges != 0 ||
        timeShiftRequests != 0 || steadyPlan.isEmpty())
        return;
    // The plan must still name the queues the streams read, in order.
    int i = 0;
    for (const CAudioProcessPort* port : inputPorts)
        for (const CAudioStream* stream : port->streams) {
            if (!stream->live || stream->segmentList.segments.count() != 1 || stream->startMark != 0 ||
                stream->startMask != 0)
                return;
            const CAudioStreamSegment* segment = stream->firstSegment();
            if (segment->context != context) return;
            const int n = segment->queueCount > 1 ? segment->queueCount : 1;
            for (int j = 0; j < n; ++j, ++i)
                if (i >= steadyPlan.count() || steadyPlan[i].queue != segment->queues[j] ||
                    steadyPlan[i].streamQueues != (j == 0 ? n : 0))
                    return;
        }
    if (i != steadyPlan.count()) return;
    planState = kPlanActive;
    // A new number makes older records stale at once: passPlan in queues naming this process as
    // passer no longer matches, and a refused attempt at the routes may be repeated.
    ++planEpoch;
}

// Consumes the block from one stream: advances the head of every queue of its first segment, or
// releases it when used up, and moves the reader on to the next segment once the first is drained.
// True when the stream is exhausted.
inline __attribute__((always_inline)) bool CAudioProcessBase::consumeStream(CAudioStream* stream,
                                                                            bool rewind) {
    CAudioStreamSegment* segment = stream->firstSegment();
    CAudioBlockQueue* first = segment->queues[0];
    bool done = true;
    if (!first->isEmpty()) {
        CAudioBlock* head = first->head;
        // The first queue's count decides for the whole stream. With 256 samples and a block of
        // 100, 156 remain and every handle is advanced by 100; after a further block of 156
        // nothing remains and the slots are released.
        head->samples -= blockSamples;
        const bool remains = head->samples > 0;
        const int n = segment->queueCount > 1 ? segment->queueCount : 1;
        for (int i = 0; i < n; ++i) {
            CAudioBlockQueue* queue = segment->queues[i];
            if (queue->isEmpty()) continue;
            CAudioBlock* block = queue->head;
            if (i > 0) block->samples = remains ? block->samples - blockSamples : 0;
            if (remains) {
                block->handle = kolmaAdvance(block->handle, blockSamples);
            } else {
                segment->context->releaseSlot(block->handle);
                block->handle = kKOLMANoHandle;
                block->samples = 0;
                queue->head = block->next;
                // A drained queue starts again at its first record, so that a steady stream reuses
                // the same records block after block instead of walking its ring.
                if (rewind && queue->head == queue->tail) queue->rewind();
            }
        }
        // A used-up block is not the end while another is queued behind it. An empty first queue
        // leaves done true from the start.
        done = !remains && first->isEmpty();
    }
    // The drained segment makes way for the next one, and false keeps the block loop running into
    // it. The plan names queues of the old segment, so it is dropped before that segment is
    // removed.
    if (done && stream->segmentList.segments.count() > 1) {
        planState = kPlanNone;
        stream->segmentList.segments.removeAt(0);
        stream->enterSegment();
        return false;
    }
    stream->startMark = 0;
    stream->startMask = 0;
    return done;
}

// The steady plan's block end: port by port, the hand-overs to the pass-through targets, then
// consumeStream over the plan's queues. Each stream stays on its one segment (a new one would have
// dropped the plan) and its reader is past the segment's start.
inline __attribute__((always_inline)) bool CAudioProcessBase::endPlannedBlock() {
    const int32_t n = blockSamples;
    bool exhausted = true;
    const SteadyQueue* lead = steadyPlan.data();
    const SteadyQueue* const end = lead + steadyPlan.count();
    const SteadyForward* forward = steadyForwards.data();
    while (lead != end) {
        // The hand-overs come before the port's streams advance, since the targets need the handle
        // at the block's start. The extra reference taken for each target keeps the samples alive
        // when the input releases its own below.
        for (const SteadyForward* const last = forward + lead->forwards; forward != last; ++forward) {
            const CAudioBlock* block = *forward->cell;
            if (!block) continue;
            context->retainSlot(block->handle);
            queueBlock(forward->queue, block->handle, n);
        }
        const SteadyQueue* const streamEnd = lead + lead->streamQueues;
        CAudioBlockQueue* const first = lead->queue;
        if (first->isEmpty()) {
            lead = streamEnd;
            continue;
        }
        CAudioBlock* const head = first->head;
        head->samples -= n;
        const bool remains = head->samples > 0;
        for (const SteadyQueue* entry = lead; entry != streamEnd; ++entry) {
            CAudioBlockQueue* queue = entry->queue;
            if (queue->isEmpty()) continue;
            CAudioBlock* block = queue->head;
            if (entry != lead) block->samples = remains ? block->samples - n : 0;
            if (remains) {
                block->handle = kolmaAdvance(block->handle, n);
            } else {
                context->releaseSlot(block->handle);
                block->handle = kKOLMANoHandle;
                block->samples = 0;
                queue->head = block->next;
                if (queue->head == queue->tail) queue->rewind();
            }
        }
        exhausted = exhausted && !remains && first->isEmpty();
        lead = streamEnd;
    }
    return exhausted;
}

bool CAudioProcessBase::endBlock() {
    if (planState == kPlanActive) return endPlannedBlock();
    // In the loops below consumeStream stands left of the &&, so every stream is advanced even
    // after one has reported more input. In the other order the remaining streams would be skipped
    // and fall out of step.
    bool exhausted = true;
    if (singleSourceInputs && passThroughTotal == 0 && !referenceWalk) {
        // Nothing to hand on and no mixed block to release: only the prepared streams advance.
        for (CAudioStream* stream : streamList) exhausted = consumeStream(stream, true) && exhausted;
        if (planState == kPlanBuilt) activatePlan();
        return exhausted;
    }
    for (CAudioProcessPort* port : inputPorts) {
        for (int i = 0; i < port->passThroughCount; ++i) {
            CAudioStreamSegment* segment = port->passThroughs[i].segment;
            if (!segment) continue;
            for (int k = 0; k < port->channelCount; ++k) {
                const CAudioBlock* block = port->channelBlocks[k];
                CAudioBlockQueue* queue = segment->queueOf(port->channels[k].channel());
                if (!block || !queue) continue;
                segment->context->retainSlot(block->handle);
                queueBlock(queue, block->handle, blockSamples);
            }
        }
        // With single-source inputs no channel has a mixed block to release.
        for (int k = 0; k < port->channelCount && !singleSourceInputs; ++k) {
            // Released only after the pass-through loop above, whose targets have taken references
            // of their own to the mixed slot.
            CAudioPortChannel& entry = port->channels[k];
            if (entry.sources <= 1) continue;
            context->releaseSlot(entry.block.handle);
            entry.block.handle = kKOLMANoHandle;
            entry.block.samples = 0;
        }
        for (CAudioStream* stream : port->streams)
            exhausted = consumeStream(stream, !referenceWalk) && exhausted;
    }
    if (planState == kPlanBuilt) activatePlan();
    return exhausted;
}

bool CAudioProcessBase::buildPassRoutes() {
    passRoutesValid = false;
    passingPast = false;
    // Assumed refused until the end is reached, so every early return leaves the counts behind and
    // passInputOn does not repeat the search for each call.
    passRefused = true;
    passRefusedPlan = planEpoch;
    passRefusedOutput = outputEpoch;
    passRefusedEpoch = passEpoch;
    const int count = steadyPlan.count();
    if (count > kMaxPassRoutes || !steadyForwards.isEmpty() || referenceWalk) return false;
    PassedBlock passed[kMaxPassRoutes];
    const int passedCount = passedBlocks(passed, kMaxPassRoutes);
    if (passedCount <= 0) return false;
    for (int i = 0; i < count; ++i) passRoutes[i] = nullptr;
    bool routed[kMaxPassRoutes] = {};
    for (int p = 0; p < passedCount; ++p) {
        int source = -1;
        for (int i = 0; i < count && source < 0; ++i)
            if (steadyPlan[i].target && steadyPlan[i].target == passed[p].cell) source = i;
        // A block handed on twice takes a reference more.
        if (source < 0 || routed[source]) return false;
        routed[source] = true;
        CAudioBlockQueue* target = nullptr;
        for (int s = 0; s < outputSegmentCount; ++s) {
            CAudioBlockQueue* queue =
                outputSegments[s] ? outputSegments[s]->queueOf(passed[p].address) : nullptr;
            if (!queue) continue;
            if (target) return false; // one block to two streams takes a reference more
            target = queue;
        }
        // Two input queues may not feed the same outgoing queue, which would receive two blocks
        // for one stretch of time.
        for (int i = 0; i < count && target; ++i)
            if (passRoutes[i] == target) return false;
        // Without a stream the block handed on is released, as the input's is.
        passRoutes[source] = target;
    }
    passOutputEpoch = outputEpoch;
    passRoutesValid = true;
    passRefused = false;
    return true;
}

bool CAudioProcessBase::passBlocksOn() {
    const SteadyQueue* const first = steadyPlan.data();
    const SteadyQueue* const end = first + steadyPlan.count();
    for (;;) {
        if (paramChangesPending || planState != kPlanActive) return false;
        // Every stream's head block ends with the first one's, so each moves whole; every queue a
        // block goes on from has one.
        const int32_t n = first->queue->isEmpty() ? 0 : first->queue->head->samples;
        if (n <= 0) return false;
        // All queues are checked before any block moves, so a refusal leaves the input whole for
        // the block loop. Leading blocks of 256 and 128 samples, for instance, are refused because
        // the longer one would have to be split.
        for (const SteadyQueue* entry = first; entry != end; ++entry) {
            const CAudioBlockQueue* queue = entry->queue;
            if (queue->isEmpty()) {
                if (entry->streamQueues > 0 || passRoutes[entry - first]) return false;
            } else if (entry->streamQueues > 0 && queue->head->samples != n) {
                return false;
            }
        }
        bool exhausted = true;
        for (const SteadyQueue* entry = first; entry != end; ++entry) {
            CAudioBlockQueue* queue = entry->queue;
            if (queue->isEmpty()) continue;
            CAudioBlock* block = queue->head;
            // The input's single reference moves with the handle, so a routed block needs neither
            // retain nor release. Clearing the record afterwards leaves the target queue as the
            // sole holder.
            if (CAudioBlockQueue* target = passRoutes[entry - first])
                queueBlock(target, block->handle, n);
            else
                context->releaseSlot(block->handle);
            block->handle = kKOLMANoHandle;
            block->samples = 0;
            queue->head = block->next;
            if (queue->head == queue->tail)
                queue->rewind();
            else if (entry->streamQueues > 0)
                exhausted = false;
        }
        blockSamples = n;
        // Advanced once per block by the same product that queueBlock adds when it skips this
        // process, so the time comes out the same whichever way a block travels.
        time += n * samplePeriod;
        if (exhausted) {
            if (!passingPast) queuePastItself();
            return true;
        }
    }
}

void CAudioProcessBase::queuePastItself() {
    // One stream, every block to one outgoing queue, and nothing left behind in a queue: blocks
    // queued from now on may skip the process in order.
    const int count = steadyPlan.count();
    if (count == 0 || steadyPlan[0].streamQueues != count) return;
    // An unrouted queue would need its blocks released here, and a block still waiting would be
    // overtaken by one queued past the process.
    for (int i = 0; i < count; ++i)
        if (!passRoutes[i] || !steadyPlan[i].queue->isEmpty()) return;
    for (int i = 0; i < count; ++i) {
        steadyPlan[i].queue->passer = this;
        steadyPlan[i].queue->passIndex = i;
        // Ties the entry to this plan, so a later plan ends the skipping without the queues being
        // visited. passIndex selects the route, and only index 0 advances the time, once for all
        // queues of a block.
        steadyPlan[i].queue->passPlan = planEpoch;
    }
    passingPast = true;
}

} // namespace tml
