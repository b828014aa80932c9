#pragma once
// The frame of every terminal process: a leaf process whose worker modules (CAudioModule) issue
// the kernel calls for its audio. It holds one module entry per channel of the main input port,
// or one for the whole process ("is-terminal-whole"), the flat null-terminated module list the
// block loop walks, the parameter table the modules take their storages from, and the spare
// modules that entries gave up.
//
// init fills the parameter table and the cross-fade length ("xfade-length", at least 0.0001 s).
// update follows input format changes (ends every fade, rebuilds the entries, sets every module up
// in place, each going on from the running values it had, or from those of the worker it replaces,
// see CAudioCarriedStates) and parameter changes (only the modules of the changed groups): directly, or by a
// raised-cosine cross-fade from the old module to a fresh one when the definition's
// "is-smooth-update" is set or a changed key is listed in "smooth-update-params". A smooth change
// during a fade waits until the fade ends. process runs the modules, mixes the fading entries and
// hands the output blocks on by reference.
//
// Modules are never deleted while the process lives: they move between entries, the old-module
// place of a fading entry and the spare list.
#include "Audio/Process/CAudioModule.h"
#include "Audio/Process/CAudioModuleEntry.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioTerminalParam.h"
#include "Core/CArray.h"
#include "Core/COwnedArray.h"

namespace tml {

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    static constexpr int kMaxModuleOutputs = 32;
    static constexpr double kMinXfadeLength = 0.0001;

    CAudioProcessTerminalBase() = default;
    // Frees the table and lists, deletes the spare modules and the entries (last first).
    ~CAudioProcessTerminalBase() override;

    // The parameter table and the cross-fade length.
    [[nodiscard]] CErrorList* init() override;
    // The shared reset: resetBaseStep, resetNoticesStep, resetFadesStep, resetListStep. A module
    // with state of its own overrides it and runs the steps with its own work between them.
    void reset() override;
    // The frame's update (see above).
    void update() override;
    // The block loop: the modules, the cross-fades and the hand-over of the output blocks.
    void process() override;
    // While every module hands its input on: the input cell and address of each module output.
    int passedBlocks(PassedBlock* list, int capacity) const override;

    // The storage of a key's row into *storageOut; a key without a row is counted in the
    // counters' missingModuleParams and leaves *storageOut as it was.
    virtual void regModuleParam(int32_t key, CAudioParamStorage** storageOut);
    // For each request (a channel slot of some port), the slot of input port portId with the same
    // channel number and group, or null. With one request, a channel of the same group but another
    // number answers when no exact match exists (the last one).
    virtual void findPortStreams(CAudioBlock*** slotsOut, CAudioBlock** const* requests, int32_t count,
                                 int32_t portId);

    // Begins a new segment on every outgoing stream and declares the modules' output channels.
    void setupOutputs();
    // Rebuilds the flat module list from the entries.
    void buildModuleList();
    // Appends an empty entry.
    CAudioModuleEntry* addModuleEntry();

    // A module for an entry: the last spare one, or a new one made and registered.
    CAudioModule* takeModule();
    // Brings the entries in line with the main input port after a format change.
    void rebuildEntries();
    // Replaces the entry's module by a fresh one set up with every parameter changed; true when a
    // cross-fade runs, false when the fresh module took over at once.
    bool startCrossfade(CAudioModuleEntry* entry);
    // Forms the outputs of a fading entry for the current block.
    void mixCrossfade(CAudioModuleEntry* entry);
    // Ends a fade at once: slots released, the old module to the spares.
    void endFade(CAudioModuleEntry* entry);

    // ---- Steps of the shared reset ----
    // Hands every worker's running values to the environment's store before the base disconnects.
    void disconnect() override;
    // Every live worker's running values to the environment's store.
    void handInStates() override;

    // The process base's reset.
    void resetBaseStep() { CAudioProcessBase::reset(); }
    // Drops the timed notices; changes stay pending while the queue holds some.
    void resetNoticesStep();
    // Ends every fade at once.
    void resetFadesStep();
    // Rebuilds the module list when it changed.
    void resetListStep();

    bool outputsChanged = false;
    CAudioModuleOutput* moduleOutputs[kMaxModuleOutputs] = {};
    int32_t moduleOutputCount = 0;
    bool moduleOutputsChanged = false;
    bool moduleListChanged = false;
    COwnedArray<CAudioModuleEntry> moduleEntries;
    CArray<CAudioModule*> moduleList;
    COwnedArray<CAudioModule> spareModules;
    CArray<CAudioModuleEntry*> fadingEntries;
    int32_t xfadeSamples = 0;
    double xfadeLength = kMinXfadeLength;
    CArray<CAudioTerminalParam, 2> paramTable;

protected:
    // A new module of the terminal's class.
    virtual CAudioModule* newModule() = 0;
    // Runs the modules of the (non-empty) module list for the current block, in list order, each
    // with blockLength set. A process whose workers can share their calls overrides it.
    virtual void runModules();

private:
    // Sets every key's changed flag of a module.
    void markAllChanged(CAudioModule* module);
    // Clears every key's changed flag of a module.
    void clearChanged(CAudioModule* module);
    // Runs a module's set-up, clears its flags and notes changed outputs. After a format change the
    // set-up goes on from the running values findCarriedState gives, and hands the new ones in.
    void setupModule(CAudioModule* module, bool formatChange);
    // The running values a worker goes on from after a format change, into buffer
    // (CAudioCarriedStates::kMaxBytes); answers their size, 0 for none, and always 0 outside a host
    // block. A live worker's own; for a worker new to its entry, those its channel's worker left in
    // the store, else those of a live worker of its group in this process, else those the store
    // keeps for its group or any channel.
    int32_t findCarriedState(const CAudioModule* module, uint8_t* buffer) const;
    // Keeps a live worker's running values in the environment's store for this host block (only
    // within one).
    void handInState(const CAudioModule* module);
    void collectModuleOutputs();
};

} // namespace tml
