#pragma once
// A worker module of a terminal process: it turns its input channels' current blocks into output
// blocks by issuing kernel calls. A terminal holds one per channel of its main input port (or one
// for the whole process); the frame makes, reuses, sets up and cross-fades them.
//
// What a module class provides to the frame:
// - registerParams: for each of its keys 0 to n-1 in order, points paramChanged[k] at the changed
//   flag of its record k and asks the owner for the storage (registerParamRecords does both);
// - attach: optional work when the frame takes the module into an entry (a newly added entry when
//   the entries are rebuilt, or the fresh module of a cross-fade after its formats are copied and
//   before its set-up);
// - setup: recomputes what derives from its parameters; may test allChanged (a fresh start) and its
//   changed flags, and may change its output count and output latencies (the frame then sets up the
//   process's outputs again);
// - run: the per-block step over blockLength samples; stores each output's block handle;
// - saveRunningState: for a worker with running values (an envelope, a detector's means), what a
//   worker taking its place goes on from. A format change while the stream runs (another
//   oversampling factor or filter phase, another channel layout) sets up every worker anew; the frame
//   then hands each one its own running values, or those of the worker it replaces, in carriedState,
//   and the set-up derives its coefficients for the new format and goes on from those values instead
//   of starting from rest.
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Process/CAudioBlock.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParamStorage;
class CAudioProcessDefBase;
class CAudioProcessTerminalBase;
class CKOLMAContext;
struct CAudioProcessEnv;

// One output channel of a module: the identity its blocks carry downstream and the block of the
// current pass.
struct CAudioModuleOutput {
    // Output port * 16 + channel number.
    int32_t address = 0;
    int32_t group = 0;
    int32_t latency = 0;
    KOLMAHandle block = kKOLMANoHandle;
};

// A module's record of one parameter key: the process's storage of it and the changed flag.
struct CAudioModuleParam {
    CAudioParamStorage* storage = nullptr;
    bool changed = false;
};

class CAudioModule : public CCheckedObject {
public:
    static constexpr int kMaxKeys = 32;
    static constexpr int kMaxChannels = 32;

    CAudioModule() = default;
    ~CAudioModule() override = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    virtual void registerParams() {}
    virtual void attach() {}
    virtual void setup() {}
    virtual void run() {}
    // The input slot whose block output k hands on unchanged (run only retains it for the output)
    // in every block until the next set-up, or null. The frame may then pass the block on without
    // running the module.
    virtual CAudioBlock** passedInput(int /*k*/) const { return nullptr; }
    // Writes the running values into buffer, at most capacity bytes; answers the bytes written, 0 for
    // a worker without running values (the base).
    virtual int32_t saveRunningState(void* /*buffer*/, int32_t /*capacity*/) const { return 0; }

    // Registers count records for keys 0 to count - 1.
    void registerParamRecords(CAudioModuleParam* records, int count);
    // The value of the module's element in its group of a key's storage: group 0 of a single-group
    // storage, element 0 of a single-element one; the row, else the template's element, else the
    // template's first value; defaultValue without a storage.
    double getParamValue(const CAudioModuleParam& record, double defaultValue) const {
        return getParamValueAt(record, element, defaultValue);
    }
    // The same for another element than the module's own (a module that serves several elements).
    double getParamValueAt(const CAudioModuleParam& record, int32_t elementIndex, double defaultValue) const;
    // The block of input k in the current pass.
    KOLMAHandle inputBlock(int k) const {
        return inputs[k] && *inputs[k] ? (*inputs[k])->handle : kKOLMANoHandle;
    }

    CAudioProcessTerminalBase* owner = nullptr;
    const CString* processName = nullptr;
    CKOLMAContext* kernelContext = nullptr;
    CAudioProcessDefBase* def = nullptr;
    CAudioProcessEnv* environment = nullptr;
    int32_t group = 0;
    // The main input port's channel number served; -1 for a whole-process module.
    int32_t channelKey = -1;
    int32_t element = 0;
    bool* paramChanged[kMaxKeys] = {};
    // Every parameter counts as changed: the next set-up is a fresh start.
    bool allChanged = false;
    // A parameter of the module changed: it needs a set-up.
    bool isChanged = false;
    // The worker serves an entry and was set up since it was taken into it.
    bool isLive = false;
    // During a set-up after a format change only: the running values (as saveRunningState wrote
    // them) to go on from, else null.
    const void* carriedState = nullptr;
    int32_t carriedSize = 0;
    // Channel slots of the input port (entries of its channelBlocks).
    CAudioBlock** inputs[kMaxChannels] = {};
    int32_t inputCount = 0;
    CAudioModuleOutput outputs[kMaxChannels];
    int32_t outputCount = 0;
    double inputSampleRate = 44100.0;
    int32_t moduleLatency = 0;
    double outputSampleRate = 44100.0;
    // Samples of the current pass.
    int32_t blockLength = 0;
};

} // namespace tml
