#pragma once
// The base of every run-time process of the audio graph (containers, composites, terminal and
// routing processes).
//
// Audio travels between processes as blocks of samples in kernel buffer slots, never copied: a
// producer queues the handle of each block it computes on every outgoing stream, one slot
// reference per stream; a consumer reads the samples where they lie, moves the handle past what it
// took, and drops its reference once nothing of the block is left.
//
// The block loop of every process:
//     while (beginBlock()) {
//         ...issue the block's kernels for blockSamples samples, append the outputs...
//         time += blockSamples * samplePeriod;
//         if (endBlock()) break;
//     }
// beginBlock takes the largest block that every input can deliver, reconfigures the input side
// when a stream begins a new format or ends, applies the parameter changes that are due (cutting
// the block where the next one falls due, never below one sample), delays inputs of lower latency
// to the largest input latency and mixes the channels that several streams feed.
//
// Wiring: links from output ports to other processes' input ports, pass-throughs of an input port
// to another process, and output delegates that produce the output of a process without its own.
//
// No lock: one thread at a time runs a process tree (the audio thread while processing, the
// dispatcher while the graph is built or reset). Events the loop detects are counted in the
// environment's counters, never logged from the block loop.
#include "Audio/CAudioParamChangeQueue.h"
#include "Audio/Process/CAudioLatencyAlignment.h"
#include "Audio/Process/CAudioProcessBoundParam.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Process/CAudioProcessLink.h"
#include "Audio/Process/CAudioProcessPort.h"
#include "Audio/Process/CAudioTimedNotice.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioEnv;
class CAudioParam;
class CAudioParamAllocDef;
class CAudioParamFilter;
class CAudioParamFilterDef;
struct CAudioParamBinding;
class CAudioProcessDefBase;
class CKOLMAContext;

class CAudioProcessBase : public CCheckedObject {
public:
    // The block search's start value: no input gave a count.
    static constexpr int32_t kNoBlock = 99999999;
    static constexpr int kMaxLinks = 16;
    static constexpr int kMaxOutputChannels = 32;
    // Processes whose times differ by less are at the same time.
    static constexpr double kTimeTolerance = 2.220446049250313e-16;

    CAudioProcessBase();
    // Unbinds the parameters, gives the remapping uses back, frees the bindings, filters, links and
    // ports (releasing every queued block) and drops the pending changes.
    ~CAudioProcessBase() override;
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // Configuration when the graph is built; the base succeeds.
    [[nodiscard]] virtual CErrorList* init() { return nullptr; }
    // Drops all queued input and resets the latency alignment.
    virtual void reset();
    // Recomputes what derives from parameters and the input format; the base does nothing.
    virtual void update() {}
    // The block loop; the base does nothing.
    virtual void process() {}
    // Removes the outgoing links, the output delegates and the pass-throughs.
    virtual void disconnect();
    // Within a host block: keeps the running values of every worker of the process (a container:
    // of its children) in the environment's store, for a chain that starts beside it (a new channel
    // group's); the base has no workers.
    virtual void handInStates() {}
    // Binds the process's parameters by key; the base does nothing.
    virtual void regParams() {}

    // An input block that a process hands on unchanged: the port cell it is read from and the
    // output address it goes out on.
    struct PassedBlock {
        CAudioBlock* const* cell;
        int32_t address;
    };
    // What the process hands on in every block until its next update while it makes no block of
    // its own and has no other per-block work, at most capacity entries; -1 otherwise (the base).
    virtual int passedBlocks(PassedBlock* /*list*/, int /*capacity*/) const { return -1; }

    // Every process walks its ports at the block start and end, and drained queues keep their
    // place in the ring: the plain form that the prepared lists must match, for tests. Set only
    // while no graph runs.
    static bool referenceWalk;

    // ---- Block loop ----
    // Takes the next block; false when none can run. Walks the steady plan while it is in use and
    // nothing is due, prepared flat lists while every input channel has one source, the ports
    // otherwise; the results are the same.
    bool beginBlock();
    // The block start over the ports.
    bool gatherInputs();
    // Consumes the block from every input and hands it to the pass-through targets; true when every
    // input stream is exhausted (also without input ports).
    bool endBlock();
    // Delivers the changes and notices that are due, runs update, and shortens blockSamples so the
    // block ends where the next pending change falls.
    void applyParamChanges();
    // Rebuilds the input side after a format change; true if rate, input latency or channel layout
    // differ from before.
    bool updateInputFormat();
    // The value of this process's element of its group in a storage, or the default.
    double getParamValue(const CAudioParamStorage* storage, double defaultValue) const;
    // Sets *flag to 1 once the process's time passes time.
    void addTimedNotice(double time, uint8_t* flag);
    // Drops every pending timed notice.
    void dropTimedNotices();

    // ---- Parameter binding ----
    // Binds the allocation with index key of the definition; nothing when there is none.
    void regParam(int32_t key, CAudioParamStorage** storageOut, int32_t* maskOut);
    // Binds one allocation: *storageOut receives the process's storage copy of the parameter (left as
    // it was when the parameter is already bound here) and maskOut becomes its change-mask word.
    void bindParam(const CAudioParamAllocDef* allocation, CAudioParamStorage** storageOut, int32_t* maskOut);
    // Binds the parameter of a full name into a record of the caller's, outside the binding map.
    void bindParamByName(const CString& fullName, CAudioProcessBoundParam& bound, bool allElements,
                         bool allGroups);
    // The binding map's entry of a parameter, or null.
    CAudioProcessBoundParamEntry* findBinding(const CAudioParam* param);

    // Creates, initialises and attaches the run-time filter of a filter definition, its names
    // resolved against the process's name, and keeps it; the filter's init error is returned.
    [[nodiscard]] CErrorList* addParamFilter(const CAudioParamFilterDef* filterDef);

    // ---- Wiring ----
    void addLink(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort);
    void removeLink(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort);
    void addPassThrough(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    void removePassThrough(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    void addOutputDelegate(CAudioProcessBase* delegate);
    void removeOutputDelegate(CAudioProcessBase* delegate);
    // Opens an input stream on the port of an id (made when missing) for a producer outside the
    // graph, such as the host: a live stream whose segment (44100 Hz, no channel) the reader enters,
    // with time - this process's time as its offset (counted as a pending time shift when it is
    // not negligible) and the latency its producer declares on its channels. Returns the stream,
    // owned by the port.
    CAudioStream* addExternalInput(int32_t portId, int32_t latency, double startTime);
    // The input port of an id, or null.
    CAudioProcessPort* findPort(int32_t id) const;
    // The input port of an id, made when missing (which clears singleSourceInputs).
    CAudioProcessPort* makePort(int32_t id);

    // The block loop of a process that hands its input on (see passedBlocks), for its process():
    // while the steady plan runs and nothing is due, the call's blocks move from the input queues to
    // the outgoing ones, reference and all, block by block as the loop would hand them on. True
    // when the input is used up; false where the loop is to take over (something due, blocks of
    // unequal length, an empty queue, the process not a pure hand-over). Once a call has drained
    // the input while every block goes to one outgoing queue, producers queue past the process (see
    // queueBlock) and the calls that follow find nothing to move.
    inline bool passInputOn();

    // ---- Output side ----
    // Re-opens the outputs at a sample rate: forgets the output channels and begins a new segment on
    // the stream of every outgoing link.
    void startOutputs(double rate);
    // Declares an output channel (address = output port * 16 + channel) on every outgoing stream.
    void addOutputChannel(int32_t address, int32_t group, int32_t latency);
    // Appends a produced block of one address, whose one reference the caller hands over, to every
    // outgoing stream (one more reference per stream beyond the first); with no link it is released.
    void appendOutputBlock(int32_t address, KOLMAHandle handle, int32_t samples);

    // ---- Latency alignment and time shift ----
    // Delays the current block of a record's channel by its delay.
    void alignInputLatency(CAudioLatencyAlignment* record);
    // Creates, retunes and deletes the alignment records after a reconfiguration.
    void rebuildLatencyAlignment(bool rateChanged);
    // Puts a lead-in before the streams made with a time difference.
    void timeShift();

    // Queues a block and counts a grown ring. While the queue's consumer only hands its blocks on
    // (see queuesPastItself), the block goes straight to the queue it would be handed on to, and
    // the consumer's time advances as its hand-over would have advanced it, once per block on its
    // plan's first queue; so on along a chain of such consumers.
    void queueBlock(CAudioBlockQueue* queue, KOLMAHandle handle, int32_t samples) {
        while (CAudioProcessBase* passer = queue->passer) {
            const int32_t index = queue->passIndex;
            if (!passer->queuesPastItself(queue)) break;
            if (index == 0) passer->time += samples * passer->samplePeriod;
            queue = passer->passRoutes[index];
        }
        if (queue->append(handle, samples)) counters().countGrownQueue();
    }
    // True while blocks queued on the record of the steady plan may skip this process: it hands
    // every block of its one input stream on to one outgoing queue each, nothing is due, and its
    // plan and outputs are those the routes were made for.
    bool queuesPastItself(const CAudioBlockQueue* queue) const {
        return passingPast && planState == kPlanActive && !paramChangesPending && passRoutesValid &&
               passOutputEpoch == outputEpoch && queue->passPlan == planEpoch;
    }
    // The counters of the environment (a process of its own when it has no environment).
    CAudioProcessCounters& counters() { return environment ? environment->counters : m_ownCounters; }
    // Applies a change to a bound copy of a parameter on the audio thread: a refusal makes no error
    // object and is counted.
    void applyBoundChange(CAudioParamStorage& values, const CAudioParamChange& change) {
        if (!values.tryApplyChange(change)) counters().countRefusedChange();
    }

    // ---- Fields ----
    CKOLMAContext* context = nullptr;
    // The fields the block start and end read in every block come first, side by side (a short
    // plan's records inside its array); those that a producer queuing past the process reads (see
    // queuesPastItself) in the first line.
    //
    // The plan's state (see steadyPlan and the constants below).
    uint8_t planState = kPlanNone;
    // passRoutes is what passInputOn hands the blocks on to.
    bool passRoutesValid = false;
    // Set once the plan's queues name this process as their passer (see queuesPastItself).
    bool passingPast = false;
    bool paramChangesPending = false;
    // Counts the plans taken into use.
    uint32_t planEpoch = 0;
    // The outputEpoch passRoutes were made for.
    uint32_t passOutputEpoch = 0;
    // Counts every change of the outgoing segments or their channels (links, new segments, declared
    // channels): what a process keeps of its output queues holds while it stays.
    uint32_t outputEpoch = 0;
    int32_t blockSamples = 0;
    double time = 0.0;
    double samplePeriod = 1.0 / 44100.0;
    //
    // The steady plan: while the input side stays as the last reconfiguration left it (single
    // sources, no latency alignment, every stream live on one segment), the block start and end run
    // over this flat list of the input queues instead of through the ports' streams and segments.
    // One record per queue of each stream's segment, stream by stream; the first queue of a stream
    // leads (its head gives the stream's samples and decides what is used up).
    struct SteadyQueue {
        CAudioBlockQueue* queue;
        // The port cell the head block is published in, or null.
        CAudioBlock** target;
        // On a stream's first queue the number of its queues, 0 on the others.
        int16_t streamQueues;
        // On a port's first queue the number of hand-overs to pass-through targets that come before
        // the port's streams advance (taken in order from steadyForwards), 0 on the others.
        int16_t forwards;
    };
    CArray<SteadyQueue> steadyPlan;
    // A pass-through's hand-over of one channel: the port cell of the block and the target queue.
    struct SteadyForward {
        CAudioBlock* const* cell;
        CAudioBlockQueue* queue;
    };
    CArray<SteadyForward> steadyForwards;
    // planState: kPlanBuilt by the reconfiguration or a pass-through added or removed, kPlanActive after the
    // next block end through the streams. Cleared (through the pointers the streams and segments
    // hold) by a new segment, a declared channel or an ended stream on an input, by a reset or a
    // rebuild.
    static constexpr uint8_t kPlanNone = 0;
    static constexpr uint8_t kPlanBuilt = 1;
    static constexpr uint8_t kPlanActive = 2;
    // Counts the updates and what else may change passedBlocks (a subclass counts its own events).
    uint32_t passEpoch = 0;
    // While passInputOn runs: per record of the steady plan, the one outgoing queue its head goes
    // to, or null where the block is released; valid while the output side keeps passOutputEpoch.
    static constexpr int kMaxPassRoutes = 16;
    CAudioBlockQueue* passRoutes[kMaxPassRoutes] = {};
    // The counts the last refused attempt at the routes saw: no new attempt until one moves.
    bool passRefused = false;
    uint32_t passRefusedPlan = 0;
    uint32_t passRefusedOutput = 0;
    uint32_t passRefusedEpoch = 0;
    bool ownsOutput = true;
    bool useAllParamGroups = false;
    bool perGroupBinding = false;
    bool useAllParamElements = false;
    bool useTimeShift = false;
    // The full name, owned by the creator.
    const CString* name = nullptr;
    CAudioProcessDefBase* definition = nullptr;
    // What the process reads of its definition, filled by the creator: the allocations by index,
    // "is-group0", "is-element0" and "is-weighted-input".
    const CMap<int32_t, CAudioParamAllocDef*>* paramAllocs = nullptr;
    bool definitionIsGroup0 = false;
    bool definitionIsElement0 = false;
    bool isWeightedInput = false;
    CAudioProcessEnv* environment = nullptr;
    int32_t groupIndex = 0;
    bool notStacked = false;
    int32_t elementIndex = 0;
    CAudioEnv* audioEnv = nullptr;
    CAudioParamChangeQueue pendingChanges;
    COwnedArray<CAudioProcessPort> inputPorts;
    double dueTime = 0.0;
    double sampleRate = 44100.0;
    int32_t inputLatency = 0;
    double inputLatencyTime = 0.0;
    bool formatChanged = false;
    bool singleSourceInputs = false;
    CArray<CAudioProcessBase*> outputDelegates;
    CAudioStreamSegment* outputSegments[kMaxLinks] = {};
    CArray<CAudioProcessLink> links;
    int32_t outputSegmentCount = 0;
    int32_t extraOutputRefs = 0;
    double outputSampleRate = 44100.0;
    CAudioOutputChannel outputChannels[kMaxOutputChannels];
    int32_t outputChannelCount = 0;
    int32_t timeShiftRequests = 0;
    // Pass-throughs over every input port.
    int32_t passThroughTotal = 0;
    int32_t pendingFormatChanges = 0;
    // Prepared lists while singleSourceInputs is set: every input stream, port by port; and for
    // every input channel, the source cell its block is read from and the port cell it is
    // published in.
    CArray<CAudioStream*> streamList;
    struct ChannelCopy {
        CAudioBlock** source;
        CAudioBlock** target;
    };
    CArray<ChannelCopy> channelCopyList;
    // Every latency alignment record, port by port, stream by stream, in channel order.
    CArray<CAudioLatencyAlignment*> alignmentList;
    // The collector's records of this process's subscriptions, newest first.
    CAudioParamBinding* bindingNodes = nullptr;
    // Remapped names whose remapping entries the process holds a use of.
    COwnedArray<CString> remappedNames;
    COwnedArray<CAudioParamFilter> paramFilters;
    // Keyed by the parameter, or by a local binding's key cell.
    CMap<const void*, CAudioProcessBoundParamEntry> bindings;
    bool allParamsChanged = false;
    CAudioTimedNotice* timedNotices = nullptr;

private:
    struct NoticeBlock;
    struct KeyPage;

    // The segment list's stream on the target's port (made when missing) is marked ended.
    static void endStream(CAudioProcessBase* target, int32_t targetPort, const CAudioSegmentList* segments);
    // A new stream on the target's port fed by producer; returns its segment list.
    static CAudioSegmentList* newStream(CAudioProcessBase* producer, CAudioProcessBase* target,
                                        int32_t targetPort, int32_t tag);
    // Declares the port's channel entries on a pass-through segment.
    static void declarePortChannels(const CAudioProcessPort* port, CAudioStreamSegment* segment);
    // Narrows blockSamples to what the stream holds, and counts a stream that has entered a new
    // segment (a new format) or ended as a format change; false when a live stream has nothing.
    bool measureStream(CAudioStream* stream, CAudioProcessPort* port);
    // Counts a starved input when another stream of the process has a block queued.
    void noteStarvedInput();
    // Once the block's length is known: after a format change, rebuilds the input side and applies
    // the parameter changes with every binding marked changed; otherwise applies the due changes
    // when any are pending. Then delays the inputs to a common latency.
    void prepareBlock();
    // The block end of one stream; true when it is exhausted.
    bool consumeStream(CAudioStream* stream, bool rewind);
    // Gives every input channel of every port its block: the one source's block, or the sum of
    // its sources (scaled by 1/n under "is-weighted-input").
    void mixChannels();
    // Sums n > 1 sources of a channel entry into its handle.
    void mixChannel(CAudioPortChannel& entry, CAudioBlock** const* cells, int32_t n);
    void rebuildPreparedLists();
    // Takes a built steady plan into use when the streams are as it expects.
    void activatePlan();
    // Makes passRoutes from passedBlocks: each block to at most one outgoing queue.
    bool buildPassRoutes();
    // The moving loop of passInputOn.
    bool passBlocksOn();
    // Names the process as the passer of its plan's queues when blocks may skip it.
    void queuePastItself();
    // The block start and end over the steady plan (see steadyPlan); the start answers false when a
    // stream has nothing queued (the walk through the streams then decides).
    bool beginPlannedBlock();
    bool endPlannedBlock();
    void linkRemoved(int index);
    // Takes the next local key cell.
    int32_t* takeKeyCell();
    void removeParamChange(CAudioParamChangeQueue::Node*& previous, CAudioParamChangeQueue::Node*& node);

    CAudioProcessCounters m_ownCounters;
    CAudioTimedNotice* m_freeNotices = nullptr;
    NoticeBlock* m_noticeBlocks = nullptr;
    KeyPage* m_keyPages = nullptr;
    int32_t m_keyCellsUsed = 0;
};

inline bool CAudioProcessBase::passInputOn() {
    if (planState == kPlanActive && !paramChangesPending) {
        if (passRoutesValid && passOutputEpoch == outputEpoch) {
            // Queued past: the producers handed this call's blocks on for it.
            if (passingPast && steadyPlan[0].queue->isEmpty()) return true;
            if (passBlocksOn()) return true;
        } else if (!(passRefused && passRefusedPlan == planEpoch && passRefusedOutput == outputEpoch &&
                     passRefusedEpoch == passEpoch) &&
                   buildPassRoutes() && passBlocksOn()) {
            return true;
        }
    }
    passRoutesValid = false;
    passingPast = false;
    return false;
}

} // namespace tml
