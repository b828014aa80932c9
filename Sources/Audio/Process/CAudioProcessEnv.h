#pragma once
// The environment record the plug-in core fills once and hands to every process it creates: the
// audio environment, the kernel context, the parameter and visualisation collectors, the counters in
// which the processes note, on the audio thread, what a diagnostic reads later, and the running
// values that workers leaving the graph hand to those taking their place.
#include "Audio/Process/CAudioCarriedStates.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;
class CKOLMAContext;

// Events the block loops count instead of logging them on the audio thread. Written by the thread
// that runs the graph, readable from any thread.
struct CAudioProcessCounters {
    // Block starts stopped by a live input without data while another input of the process had
    // data queued.
    std::atomic<int64_t> starvedInputs{0};
    // Block queues that were full when a block was queued and grew their ring.
    std::atomic<int64_t> grownQueues{0};
    // Module parameter keys that a terminal process had no row for when a module registered them
    // (modules are made on the thread that runs the graph).
    std::atomic<int64_t> missingModuleParams{0};
    // NaN and infinite host input samples that entered the graph as zeros.
    std::atomic<int64_t> nonFiniteInputs{0};
    // Visualisation work put off to a later block because the user-interface side held the lock it
    // needed: the hand-over of queued listener changes, or of items to the collector's queues.
    std::atomic<int64_t> vizDeferrals{0};
    // Visualisation records not made because every record of the module's store was out, or items
    // dropped because the room for put-off items was full.
    std::atomic<int64_t> droppedVizRecords{0};
    // Recursive kernel states (envelopes, triode stages, filter stages, RMS detectors) whose running
    // values were found to be no numbers at the end of a block and were restarted.
    std::atomic<int64_t> nonFiniteStates{0};
    // Changes that a process's copy of a parameter refused: they start beyond a group's elements and
    // the copy has no template values to fill the gap (the parameter's own store refused and logged
    // them already).
    std::atomic<int64_t> refusedChanges{0};
    // Calls of the C heap that processing could not avoid: a size class of the pool with neither a
    // free nor a reserve block, a large block made or given back, a kernel buffer made or grown.
    std::atomic<int64_t> heapCalls{0};

    void countStarvedInput() { starvedInputs.store(starvedInputs.load(std::memory_order_relaxed) + 1); }
    void countGrownQueue() { grownQueues.store(grownQueues.load(std::memory_order_relaxed) + 1); }
    void countMissingModuleParam() {
        missingModuleParams.store(missingModuleParams.load(std::memory_order_relaxed) + 1);
    }
    void countNonFiniteInputs(int64_t count) {
        nonFiniteInputs.store(nonFiniteInputs.load(std::memory_order_relaxed) + count);
    }
    void countVizDeferral() { vizDeferrals.store(vizDeferrals.load(std::memory_order_relaxed) + 1); }
    void countDroppedVizRecord() {
        droppedVizRecords.store(droppedVizRecords.load(std::memory_order_relaxed) + 1);
    }
    void countNonFiniteState() { nonFiniteStates.store(nonFiniteStates.load(std::memory_order_relaxed) + 1); }
    void countRefusedChange() { refusedChanges.store(refusedChanges.load(std::memory_order_relaxed) + 1); }
    void countHeapCalls(int64_t count) { heapCalls.store(heapCalls.load(std::memory_order_relaxed) + count); }
};

struct CAudioProcessEnv {
    // "plugin.audio-env".
    CAudioEnv* audioEnv = nullptr;
    // The context of "plugin.kolma-context".
    CKOLMAContext* kernelContext = nullptr;
    // "plugin.param-collector".
    CAudioParamCollector* collector = nullptr;
    // "plugin.viz-collector", to which meters and the spectrum submit their items; not owned.
    CAudioVizCollector* vizCollector = nullptr;
    CAudioProcessCounters counters;
    // The running values of workers that left the graph in the current block.
    CAudioCarriedStates carriedStates;
    // The graph runs a block of the host's stream (not the one-sample run of a resume or suspend).
    bool isInHostBlock = false;
    // Set for the reset of a suspend that only answers the effect's own notice of a latency change
    // (a host that suspends and resumes the effect to read its new delay): the workers keep their
    // running values, so that the switch that moved the latency does not restart the compressor.
    bool keepsRunningValues = false;

    // Around each block of the host's: running values left outside it (a resume's run) are not
    // taken up in it.
    void beginHostBlock() {
        carriedStates.clear();
        isInHostBlock = true;
    }
    void endHostBlock() { isInHostBlock = false; }
};

} // namespace tml
