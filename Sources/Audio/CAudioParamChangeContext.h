#pragma once
// What a change carries besides its values: the undo record that captures it, the batch that
// collects its timed copy, whether the copy goes straight into the current audio block, and its
// time.
#include <cstdint>

namespace tml {

class CAudioParamChangeQueue;
class CAudioParamUndoData;

struct CAudioParamChangeContext {
    // Captures the before and after rows of every group the change touches; may be null.
    CAudioParamUndoData* undoData = nullptr;
    // If set, the timed copy goes into this batch rather than to the collector, and the batch's
    // owner submits it later (CAudioParamCollector::submitChanges).
    CAudioParamChangeQueue* batch = nullptr;
    // The timed copy skips the pending queue and goes into the current audio block. Changes of the
    // audio side: made on the audio thread (or while the instance is built, before any other thread
    // changes parameters); they never take the control lock.
    bool deliverNow = false;
    // Seconds: relative to the block that receives the copy (callers pass 0), or the absolute
    // stream time with deliverNow.
    double time = 0.0;
};

} // namespace tml
