/*
 * Runs worker modules over the input blocks, one per channel or a single one for all channels, and
 * crossfades to a new worker where a parameter change has to be smooth. init() builds a table of
 * parameters with a change mask for each; update() turns those masks into flags on the affected
 * modules and then either sets a module up in place or replaces it through a fade. Both paths
 * raise flags that decide, at the end of update(), whether outputs, output pointers and the run
 * list are rebuilt. process() then runs that list for each block, mixes the fading pairs and
 * appends the results. Modules taken out of use wait in spareModules and are reused.
 */
#include "Audio/Process/CAudioProcessTerminalBase.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/ProcessKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tml {

// fadingEntries and moduleList only point at entries and modules held elsewhere, so clearing them
// frees neither.
CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {
    paramTable.clear();
    fadingEntries.clear();
    while (!spareModules.isEmpty()) spareModules.removeAt(spareModules.count() - 1);
    moduleList.clear();
    moduleOutputCount = 0;
    while (!moduleEntries.isEmpty()) moduleEntries.removeAt(moduleEntries.count() - 1);
}

CErrorList* CAudioProcessTerminalBase::init() {
    TML_CHECK(CAudioProcessBase::init());
    paramTable.clear();
    if (definition) {
        const CMap<int32_t, CAudioParamAllocDef*>& allocs = definition->paramAllocs;
        // Sized first: the bindings keep the addresses of the rows' masks.
        paramTable.setCount(allocs.count());
        int i = 0;
        for (auto it = allocs.begin(); it != allocs.end(); ++it, ++i) {
            CAudioTerminalParam& row = paramTable[i];
            // Rows are filled by assignment into the storage already sized, so the address of
            // changeMask given to bindParam() stays valid.
            row = CAudioTerminalParam();
            row.key = it->key();
            // Marks parameters whose change alone asks for a crossfade; update() reads this per
            // row.
            row.isSmooth = definition->smoothUpdateIndices.indexOf(row.key) >= 0;
            bindParam(it->value(), &row.storage, &row.changeMask);
            for (auto b = bindings.begin(); b != bindings.end() && row.storage; ++b)
                if (&b->value().bound.values == row.storage) row.isBoundGroup0 = b->value().bound.isGroup0;
        }
        xfadeLength = definition->getAttrReal(CString("xfade-length"));
    } else {
        xfadeLength = 0.0;
    }
    // Written as a negated comparison so that a length that is not a number also ends up at the
    // minimum, just like one that is too short or zero.
    if (!(xfadeLength >= kMinXfadeLength)) xfadeLength = kMinXfadeLength;
    moduleList.clear();
    moduleListChanged = false;
    return nullptr;
}

// ---- Modules and entries ---------------------------------------------------------------------------

CAudioModule* CAudioProcessTerminalBase::takeModule() {
    // A spare module comes back with its parameters already registered but with the group,
    // channel, inputs and outputs of its former use, so the caller has to set these again.
    // detach() takes it out of the spare list, which leaves it to the caller.
    if (!spareModules.isEmpty()) return spareModules.detach(spareModules.count() - 1);
    CAudioModule* module = newModule();
    // The owner, definition and environment are in place before registerParams() runs, since
    // registration may ask the owner for parameter storage.
    module->owner = this;
    module->processName = name;
    module->kernelContext = context;
    module->def = definition;
    module->environment = environment;
    module->element = elementIndex;
    module->registerParams();
    return module;
}

CAudioModuleEntry* CAudioProcessTerminalBase::addModuleEntry() {
    return moduleEntries.addNew();
}

// Ends a fade on the side of the new module: the old one is parked as a spare and the run list is
// marked for a rebuild, as it still names the old one. The entry stays in fadingEntries, so the
// caller has to remove it there.
void CAudioProcessTerminalBase::endFade(CAudioModuleEntry* entry) {
    ++passEpoch;
    entry->isFading = false;
    entry->fadeDone = 0;
    entry->fadeRestart = false;
    entry->releaseFadeSlots();
    if (entry->prevModule) {
        entry->prevModule->isLive = false;
        spareModules.add(entry->prevModule);
        entry->prevModule = nullptr;
    }
    moduleListChanged = true;
}

// Matches the entries to the channels of port 0 after a format change. Workers whose channel is
// still present are kept with their state, others are parked, and new ones are attached at the
// very end. A missing port counts as one without channels; no input is then assigned, so port is
// not dereferenced.
void CAudioProcessTerminalBase::rebuildEntries() {
    CAudioProcessPort* port = findPort(0);
    const int channelCount = port ? port->channelCount : 0;
    CArray<CAudioModule*, 4> added;
    const bool whole = definition && definition->isTerminalWhole;
    if (whole) {
        // The single module is created once and stays from then on, even when the channel count
        // drops to 0. Its channelKey of -1 stands for no particular channel.
        if (moduleEntries.isEmpty()) {
            CAudioModuleEntry* entry = addModuleEntry();
            entry->module = takeModule();
            entry->module->group = groupIndex;
            entry->module->channelKey = -1;
            added.add(entry->module);
            moduleListChanged = true;
        }
        CAudioModule* module = moduleEntries[0]->module;
        module->inputCount = std::min(channelCount, int(CAudioModule::kMaxChannels));
        for (int k = 0; k < module->inputCount; ++k) module->inputs[k] = &port->channelBlocks[k];
    } else {
        constexpr int kChannels = CAudioProcessPort::kMaxChannels;
        bool present[kChannels] = {};
        int32_t groups[kChannels] = {};
        int32_t positions[kChannels] = {};
        // Indexes the port by channel number. If a number occurs twice, the later position wins;
        // numbers outside the range get no worker.
        for (int k = 0; k < channelCount; ++k) {
            const int32_t ch = port->channels[k].channel();
            if (ch < 0 || ch >= kChannels) continue;
            present[ch] = true;
            groups[ch] = port->channels[k].block.group;
            positions[ch] = k;
        }
        bool used[kChannels] = {};
        for (int i = 0; i < moduleEntries.count();) {
            CAudioModuleEntry* entry = moduleEntries[i];
            const int32_t ch = entry->module->channelKey;
            if (ch < 0 || ch >= kChannels || !present[ch] || used[ch]) {
                // The running state is handed in before isLive is cleared, because handInState()
                // ignores a module that is not live.
                handInState(entry->module);
                entry->module->isLive = false;
                spareModules.add(entry->module);
                // The spare list has the module now, so the entry must let go of it before the
                // entry itself is removed.
                entry->module = nullptr;
                moduleEntries.removeAt(i);
                moduleListChanged = true;
                continue;
            }
            entry->module->group = groups[ch];
            used[ch] = true;
            ++i;
        }
        // Gives a worker to each channel that no kept entry serves. These entries go to the end,
        // so with channel 2 kept and channel 0 new the order is 2, 0.
        for (int ch = 0; ch < kChannels; ++ch) {
            if (!present[ch] || used[ch]) continue;
            CAudioModuleEntry* entry = addModuleEntry();
            entry->module = takeModule();
            entry->module->group = groups[ch];
            entry->module->channelKey = ch;
            added.add(entry->module);
            moduleListChanged = true;
        }
        // Kept workers are pointed at their cells again too, because a channel can have moved to
        // another position in the port.
        for (CAudioModuleEntry* entry : moduleEntries) {
            entry->module->inputCount = 1;
            entry->module->inputs[0] = &port->channelBlocks[positions[entry->module->channelKey]];
        }
    }
    // By default outputs mirror inputs: same channel numbers, rate and latency. These are the
    // values setupModule() compares with after setup(), which may change them.
    for (CAudioModuleEntry* entry : moduleEntries) {
        CAudioModule* module = entry->module;
        module->inputSampleRate = sampleRate;
        module->outputSampleRate = sampleRate;
        module->moduleLatency = inputLatency;
        module->outputCount = module->inputCount;
        for (int k = 0; k < module->inputCount; ++k) {
            const CAudioBlock* block = *module->inputs[k];
            // The cell's distance from the start of channelBlocks is the channel's index in the
            // port: an input at channelBlocks + 3 belongs to channels[3].
            const int32_t position = int32_t(module->inputs[k] - port->channelBlocks);
            const CAudioPortChannel& channel = port->channels[position];
            // The group of a block already in the cell takes precedence over the one in the
            // channel's record.
            module->outputs[k] = CAudioModuleOutput{
                channel.channel(), block ? block->group : channel.block.group, inputLatency, kKOLMANoHandle};
        }
    }
    // Held back until inputs, outputs and rates are filled in, so attach() sees a complete module.
    for (CAudioModule* module : added) module->attach();
}

// Touches only the flags the module has registered; a key without a flag pointer, or outside the
// table of keys, is skipped.
void CAudioProcessTerminalBase::markAllChanged(CAudioModule* module) {
    for (const CAudioTerminalParam& row : paramTable)
        if (row.key >= 0 && row.key < CAudioModule::kMaxKeys && module->paramChanged[row.key])
            *module->paramChanged[row.key] = true;
}

// Undoes the marks once setup() has seen them, so that the next update starts with no changes
// noted.
void CAudioProcessTerminalBase::clearChanged(CAudioModule* module) {
    for (const CAudioTerminalParam& row : paramTable)
        if (row.key >= 0 && row.key < CAudioModule::kMaxKeys && module->paramChanged[row.key])
            *module->paramChanged[row.key] = false;
}

namespace {

// Compares output layouts position by position. Leaving latency out lets startCrossfade() fade
// between modules that differ in delay only.
bool sameOutputs(const CAudioModuleOutput* a, int32_t countA, const CAudioModule* b, bool withLatency) {
    if (countA != b->outputCount) return false;
    for (int k = 0; k < countA; ++k) {
        if (a[k].address != b->outputs[k].address || a[k].group != b->outputs[k].group) return false;
        if (withLatency && a[k].latency != b->outputs[k].latency) return false;
    }
    return true;
}

} // namespace

// Sets a module up in place, without a fade. The outputs are copied first, so that a change made
// by setup() to count, address, group or latency is noticed and leads to new process outputs.
void CAudioProcessTerminalBase::setupModule(CAudioModule* module, bool formatChange) {
    CAudioModuleOutput before[CAudioModule::kMaxChannels];
    const int32_t count = module->outputCount;
    for (int k = 0; k < count; ++k) before[k] = module->outputs[k];
    alignas(8) uint8_t carried[CAudioCarriedStates::kMaxBytes];
    if (formatChange) {
        // The state lives in a local buffer, so the module may read it during setup() only; the
        // pointer is cleared right after.
        module->carriedSize = findCarriedState(module, carried);
        module->carriedState = module->carriedSize > 0 ? carried : nullptr;
    }
    module->setup();
    module->carriedState = nullptr;
    module->carriedSize = 0;
    module->isChanged = false;
    module->allChanged = false;
    // Set only after setup(), so that findCarriedState() could still tell a running module from a
    // fresh or reused one.
    module->isLive = true;
    if (formatChange) handInState(module);
    if (!sameOutputs(before, count, module, true)) outputsChanged = true;
}

// Looks for running values in a fixed order: the module's own if it is live, those kept for its
// exact channel, those of a live worker in the same group, and last whatever kept entry was found.
// The result is the number of bytes written, with 0 for a start from rest.
int32_t CAudioProcessTerminalBase::findCarriedState(const CAudioModule* module, uint8_t* buffer) const {
    constexpr int32_t kBytes = CAudioCarriedStates::kMaxBytes;
    // Outside the host's stream (a resume's run, a graph driven by itself) a worker starts from rest.
    if (!environment || !environment->isInHostBlock) return 0;
    if (module->isLive) return module->saveRunningState(buffer, kBytes);
    const CAudioCarriedStates::Entry* kept =
        environment->carriedStates.find(definition, elementIndex, module->channelKey, module->group);
    if (!kept || kept->channel != module->channelKey) {
        // A new channel starts from a worker of its group that goes on in this process.
        for (const CAudioModuleEntry* entry : moduleEntries) {
            const CAudioModule* other = entry->module;
            if (other == module || !other->isLive || other->group != module->group) continue;
            if (const int32_t size = other->saveRunningState(buffer, kBytes)) return size;
        }
    }
    // Reached by an entry for the exact channel, or by one for another channel when no live worker
    // of the group gave a state. A module for channel 5 can so start from the values kept for
    // channel 2.
    if (!kept) return 0;
    std::memcpy(buffer, kept->bytes, size_t(kept->size));
    return kept->size;
}

// Stores the module's running values under definition, element, channel and group. Nothing is kept
// outside a host block, for a module that is not live, or when the module reports a state of 0
// bytes.
void CAudioProcessTerminalBase::handInState(const CAudioModule* module) {
    if (!environment || !environment->isInHostBlock || !module->isLive) return;
    alignas(8) uint8_t state[CAudioCarriedStates::kMaxBytes];
    if (const int32_t size = module->saveRunningState(state, CAudioCarriedStates::kMaxBytes))
        environment->carriedStates.keep(definition, elementIndex, module->channelKey, module->group, state,
                                        size);
}

// Puts a freshly set up module in the entry and keeps the old one beside it for the fade. Returns
// true when a fade has begun; false means the output layouts differ, the new module already plays
// alone, and the caller must not leave the entry in fadingEntries.
bool CAudioProcessTerminalBase::startCrossfade(CAudioModuleEntry* entry) {
    // At a restart the module from the finished fade is still here; it is parked first, as the
    // current module now takes its place.
    if (entry->prevModule) {
        entry->prevModule->isLive = false;
        spareModules.add(entry->prevModule);
    }
    CAudioModule* old = entry->module;
    entry->prevModule = old;
    CAudioModule* module = takeModule();
    entry->module = module;
    // The new module's outputs lie at other addresses than the old one's, so the collected output
    // pointers have to be renewed even if the layout is the same.
    moduleOutputsChanged = true;
    moduleListChanged = true;

    module->group = old->group;
    module->channelKey = old->channelKey;
    module->inputCount = old->inputCount;
    for (int k = 0; k < old->inputCount; ++k) module->inputs[k] = old->inputs[k];
    module->inputSampleRate = old->inputSampleRate;
    module->moduleLatency = old->moduleLatency;
    module->outputSampleRate = sampleRate;
    module->outputCount = module->inputCount;
    for (int k = 0; k < module->inputCount; ++k) {
        // The channel comes from the block where there is one: an address of 35 gives 35 & 15 = 3.
        // With an empty cell the old module's output at the same position is used, and failing
        // that channel 0 with the module's group.
        const CAudioBlock* block = *module->inputs[k];
        const bool known = k < old->outputCount;
        // A single-source channel's block carries the producer's address; the channel number is
        // its low four bits.
        module->outputs[k] =
            CAudioModuleOutput{block ? block->address & 15 : (known ? old->outputs[k].address : 0),
                               block ? block->group : (known ? old->outputs[k].group : module->group),
                               module->moduleLatency, kKOLMANoHandle};
    }
    module->attach();
    // A new or reused module has not seen the present values, so setup() is told that all
    // parameters have changed and not only the one that caused the fade.
    markAllChanged(module);
    module->allChanged = true;
    module->isChanged = true;
    module->setup();
    module->isChanged = false;
    module->allChanged = false;
    module->isLive = true;
    clearChanged(module);

    // Two comparisons: a different count, address or group rules out a fade, while a different
    // latency alone still allows it but makes the process outputs be set up again.
    const bool differ = !sameOutputs(old->outputs, old->outputCount, module, false);
    if (differ || !sameOutputs(old->outputs, old->outputCount, module, true)) outputsChanged = true;
    entry->releaseFadeSlots();
    // Mixing pairs output c of one module with output c of the other, which makes no sense when
    // the layouts differ, so the old module stops at once.
    if (differ) {
        old->isLive = false;
        spareModules.add(old);
        entry->prevModule = nullptr;
        entry->isFading = false;
        entry->fadeDone = 0;
        entry->fadeRestart = false;
        return false;
    }
    entry->isFading = true;
    entry->fadeDone = 0;
    entry->fadeRestart = false;
    for (int c = 0; c < module->outputCount; ++c) {
        // Each output channel has its own fade state, initialised for the full fade length, so the
        // channels advance independently.
        const KOLMAHandle slot = context->acquireSlot(int32_t(sizeof(CKOLMAXfadeState)));
        entry->fadeSlots.add(CAudioModuleFadeSlot{context, slot});
        emitKernel(context, KOLMA_xfadei, xfadeSamples, 0.0, {slot});
    }
    // The new module's own delay is its largest output latency beyond that of the input. With 320
    // samples against 64 the fade waits 256 samples, during which the old module is still heard.
    int32_t latency = 0;
    for (int c = 0; c < module->outputCount; ++c) latency = std::max(latency, module->outputs[c].latency);
    entry->waitSamples = std::max(0, latency - inputLatency);
    entry->fadeSamplesLeft = xfadeSamples;
    // The notice falls due when the wait and the fade are both over, for example 256 + 480 = 736
    // samples from now. update() leaves the entry alone until fadeDone is set.
    addTimedNotice(time + (entry->waitSamples + xfadeSamples) / sampleRate, &entry->fadeDone);
    return true;
}

// Mixes one block of a fading entry into new buffers, in up to three stretches: old module alone,
// crossfade, new module alone. The counters in the entry run on from block to block, so a stretch
// can span several blocks or end inside one.
void CAudioProcessTerminalBase::mixCrossfade(CAudioModuleEntry* entry) {
    CAudioModule* current = entry->module;
    CAudioModule* old = entry->prevModule;
    if (!old) return;
    const int32_t n = blockSamples;
    const int channels =
        std::min({int(current->outputCount), int(old->outputCount), entry->fadeSlots.count()});
    KOLMAHandle mix[CAudioModule::kMaxChannels];
    for (int c = 0; c < channels; ++c) mix[c] = context->acquireSlot(n * int32_t(sizeof(double)));
    int32_t remaining = n;
    int32_t offset = 0;
    // A block of 512 samples with 100 left to wait and 300 left to fade is cut into 100 copied
    // from the old module, 300 crossfaded and 112 copied from the new one.
    while (remaining > 0) {
        int32_t m = remaining;
        if (entry->waitSamples > 0) {
            m = std::min(entry->waitSamples, remaining);
            entry->waitSamples -= m;
            for (int c = 0; c < channels; ++c)
                emitKernel(context, KOLMA_copy, m, 0.0,
                           {kolmaAdvance(mix[c], offset), kolmaAdvance(old->outputs[c].block, offset)});
        } else if (entry->fadeSamplesLeft > 0) {
            m = std::min(entry->fadeSamplesLeft, remaining);
            entry->fadeSamplesLeft -= m;
            for (int c = 0; c < channels; ++c)
                emitKernel(context, KOLMA_xfade, m, 0.0,
                           {kolmaAdvance(mix[c], offset), entry->fadeSlots[c].handle,
                            kolmaAdvance(current->outputs[c].block, offset),
                            kolmaAdvance(old->outputs[c].block, offset)});
        } else {
            for (int c = 0; c < channels; ++c)
                emitKernel(context, KOLMA_copy, m, 0.0,
                           {kolmaAdvance(mix[c], offset), kolmaAdvance(current->outputs[c].block, offset)});
        }
        remaining -= m;
        offset += m;
    }
    // The mix takes the place of the new module's own block, so process() can append it like any
    // other output. Both source slots are released here, since their handles are not used
    // afterwards.
    for (int c = 0; c < channels; ++c) {
        context->releaseSlot(old->outputs[c].block);
        old->outputs[c].block = kKOLMANoHandle;
        context->releaseSlot(current->outputs[c].block);
        current->outputs[c].block = mix[c];
    }
    // Old outputs without a partner in the mix are not heard, but their slots must still be
    // released.
    for (int c = channels; c < old->outputCount; ++c) {
        context->releaseSlot(old->outputs[c].block);
        old->outputs[c].block = kKOLMANoHandle;
    }
}

// ---- Update ----------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::update() {
    bool changed = false;
    bool smooth = false;
    // A format change ends running fades and sets every module up directly, with smooth left
    // false. Fades are closed before rebuildEntries(), which may remove the entries they belong
    // to.
    if (formatChanged) {
        for (CAudioModuleEntry* entry : fadingEntries) endFade(entry);
        fadingEntries.clear();
        moduleListChanged = true;
        rebuildEntries();
        // Timed notices were given the address of a fadeDone flag in an entry, and that fade or
        // entry may be gone by now. What is still pending after this are queued parameter changes
        // alone.
        dropTimedNotices();
        outputsChanged = true;
        paramChangesPending = !pendingChanges.isEmpty();
        for (CAudioModuleEntry* entry : moduleEntries) {
            markAllChanged(entry->module);
            entry->module->isChanged = true;
            entry->module->allChanged = true;
        }
        changed = true;
    }
    // Worked out on each update because the rate may have changed: 0.01 s at 48000 samples per
    // second gives 480 samples.
    xfadeSamples = int32_t(std::round(xfadeLength * sampleRate));
    if (!formatChanged) {
        const bool group0 = definition && definition->isGroup0;
        // Passes each changed row on to the modules it concerns. Bit g of the mask stands for
        // group g, so binary 100 reaches only modules of group 2, unless the row counts for all
        // groups.
        for (const CAudioTerminalParam& row : paramTable) {
            if (row.changeMask == 0) continue;
            changed = true;
            if (row.isSmooth) smooth = true;
            // Values shared across groups concern all modules: a binding to group 0, storage with
            // a single group, a group 0 definition whose bit 0 is set, or useAllParamGroups.
            const bool all = row.isBoundGroup0 || (row.storage && row.storage->format().isSingleGroup) ||
                             (group0 && (row.changeMask & 1)) || useAllParamGroups;
            for (CAudioModuleEntry* entry : moduleEntries) {
                CAudioModule* module = entry->module;
                if (!all && !(uint32_t(row.changeMask) & (1u << (module->group & 31)))) continue;
                if (row.key >= 0 && row.key < CAudioModule::kMaxKeys && module->paramChanged[row.key])
                    *module->paramChanged[row.key] = true;
                module->isChanged = true;
            }
        }
        // Here the definition asks for a crossfade on any change, whichever parameter it was.
        if (changed && definition && definition->isSmoothUpdate) smooth = true;
    }

    if (changed) {
        if (smooth) {
            for (CAudioModuleEntry* entry : moduleEntries) {
                if (!entry->module->isChanged) continue;
                // A running fade is not interrupted. The request is only remembered, and however
                // many changes arrive meanwhile, one restart covers them, since startCrossfade()
                // has the new module read all parameters.
                if (entry->isFading) {
                    entry->fadeRestart = true;
                    entry->module->isChanged = false;
                } else if (startCrossfade(entry)) {
                    fadingEntries.add(entry);
                }
            }
        } else {
            for (CAudioModuleEntry* entry : moduleEntries)
                if (entry->module->isChanged) setupModule(entry->module, formatChanged);
        }
        // Flags are cleared on fading modules as well, including those of an entry that only noted
        // a restart.
        for (CAudioModuleEntry* entry : moduleEntries) {
            clearChanged(entry->module);
            if (entry->prevModule) clearChanged(entry->prevModule);
        }
    }

    // A finished fade has three ways on: it ends, it starts again from the current module to a new
    // one, or, if the layouts differ, it leaves the list with the new module already in place.
    // Removing an entry keeps i where it is.
    for (int i = 0; i < fadingEntries.count();) {
        CAudioModuleEntry* entry = fadingEntries[i];
        if (!entry->fadeDone) {
            ++i;
        } else if (!entry->fadeRestart) {
            endFade(entry);
            fadingEntries.removeAt(i);
        } else if (startCrossfade(entry)) {
            ++i;
        } else {
            moduleListChanged = true;
            fadingEntries.removeAt(i);
        }
    }

    // The three rebuilds come last because the steps above raise their flags. setupOutputs()
    // collects the output pointers itself, so the second flag is dropped with the first.
    if (outputsChanged) {
        outputsChanged = false;
        moduleOutputsChanged = false;
        setupOutputs();
    }
    if (moduleOutputsChanged) {
        moduleOutputsChanged = false;
        collectModuleOutputs();
    }
    if (moduleListChanged) {
        moduleListChanged = false;
        buildModuleList();
    }
}

// ---- Outputs and the module list -------------------------------------------------------------------

void CAudioProcessTerminalBase::collectModuleOutputs() {
    // Stores pointers to the current modules' outputs, in entry order and at most
    // kMaxModuleOutputs of them. They go stale when an entry gets another module, which is what
    // moduleOutputsChanged is for.
    moduleOutputCount = 0;
    for (CAudioModuleEntry* entry : moduleEntries)
        for (int k = 0; k < entry->module->outputCount && moduleOutputCount < kMaxModuleOutputs; ++k)
            moduleOutputs[moduleOutputCount++] = &entry->module->outputs[k];
}

// Declares the process outputs from the collected module outputs. The rate is that of the first
// module; without modules it is the input rate and no output channel is added.
void CAudioProcessTerminalBase::setupOutputs() {
    startOutputs(moduleEntries.isEmpty() ? sampleRate : moduleEntries[0]->module->outputSampleRate);
    if (moduleEntries.isEmpty()) {
        moduleOutputCount = 0;
        return;
    }
    collectModuleOutputs();
    for (int i = 0; i < moduleOutputCount; ++i)
        addOutputChannel(moduleOutputs[i]->address, moduleOutputs[i]->group, moduleOutputs[i]->latency);
}

// Lists the modules to run in entry order, with the old module of a fade right behind the new one,
// as mixCrossfade() needs a block from both.
void CAudioProcessTerminalBase::buildModuleList() {
    ++passEpoch;
    moduleList.clear();
    for (CAudioModuleEntry* entry : moduleEntries) {
        moduleList.add(entry->module);
        if (entry->isFading && entry->prevModule) moduleList.add(entry->prevModule);
    }
    // An empty list gets no terminator, so users of the list test isEmpty() before they walk it.
    if (moduleList.isEmpty()) return;
    // The terminator sits behind the last module, outside the count.
    moduleList.add(nullptr);
    moduleList.setCount(moduleList.count() - 1);
}

// ---- Block loop ------------------------------------------------------------------------------------

int CAudioProcessTerminalBase::passedBlocks(PassedBlock* list, int capacity) const {
    // Fills the list only when the module outputs are mere copies of input cells; any doubt gives
    // -1. A running fade rules it out, since its output is mixed from two modules.
    if (!fadingEntries.isEmpty() || moduleList.isEmpty()) return -1;
    int count = 0;
    for (CAudioModule* const* entry = moduleList.data(); *entry; ++entry) {
        const CAudioModule* module = *entry;
        // A module without outputs works for its own sake (a meter).
        if (module->outputCount <= 0) return -1;
        for (int k = 0; k < module->outputCount; ++k) {
            CAudioBlock** cell = module->passedInput(k);
            // A list that is too short also gives -1, so the caller does not receive a partial
            // result as if it were complete.
            if (!cell || count == capacity) return -1;
            list[count++] = PassedBlock{cell, module->outputs[k].address};
        }
    }
    // The count must also agree with the collected outputs, which are capped in number, or the two
    // would not describe the same channels.
    return count == moduleOutputCount ? count : -1;
}

void CAudioProcessTerminalBase::process() {
    if (passInputOn()) return;
    while (beginBlock()) {
        if (!moduleList.isEmpty()) {
            runModules();
            // Comes after all modules have run, because a mix reads the blocks of both the old and
            // the new module.
            for (CAudioModuleEntry* entry : fadingEntries) mixCrossfade(entry);
            for (int i = 0; i < moduleOutputCount; ++i) {
                CAudioModuleOutput* output = moduleOutputs[i];
                // The block's handle goes to the output and is then wiped from the module, so the
                // next pass starts without a block there.
                appendOutputBlock(output->address, output->block, blockSamples);
                output->block = kKOLMANoHandle;
            }
        }
        time += blockSamples * samplePeriod;
        if (endBlock()) break;
    }
}

// Needs a list with at least one module, because the loop stops only at the null that
// buildModuleList() leaves behind the last one.
void CAudioProcessTerminalBase::runModules() {
    for (CAudioModule* const* module = moduleList.data(); *module; ++module) {
        (*module)->blockLength = blockSamples;
        (*module)->run();
    }
}

// ---- Reset -----------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::resetNoticesStep() {
    // Drops the notices that would report the end of a fade; queued parameter changes survive a
    // reset and keep the pending flag up.
    dropTimedNotices();
    paramChangesPending = !pendingChanges.isEmpty();
}

void CAudioProcessTerminalBase::resetFadesStep() {
    // A reset cuts fades short: the new module stays alone, and a restart that was noted for the
    // fade is dropped with it.
    for (CAudioModuleEntry* entry : fadingEntries) endFade(entry);
    fadingEntries.clear();
}

void CAudioProcessTerminalBase::resetListStep() {
    // endFade() raises this flag, so the step has to follow the fades; without it the list would
    // still run the parked modules.
    if (!moduleListChanged) return;
    moduleListChanged = false;
    buildModuleList();
}

void CAudioProcessTerminalBase::reset() {
    resetBaseStep();
    resetNoticesStep();
    resetFadesStep();
    resetListStep();
}

void CAudioProcessTerminalBase::disconnect() {
    // Workers of a chain taken out of the graph (a channel group that a routing change removed) leave
    // their running values to the workers that take over their channels.
    handInStates();
    CAudioProcessBase::disconnect();
}

// Hands in the current module of each entry only; during a fade the old module's state is not
// kept.
void CAudioProcessTerminalBase::handInStates() {
    for (const CAudioModuleEntry* entry : moduleEntries) handInState(entry->module);
}

// ---- Services to modules ---------------------------------------------------------------------------

void CAudioProcessTerminalBase::regModuleParam(int32_t key, CAudioParamStorage** storageOut) {
    // On a miss storageOut is left as it was, so a module has to give the pointer a defined value
    // before it registers.
    for (const CAudioTerminalParam& row : paramTable)
        if (row.key == key) {
            *storageOut = row.storage;
            return;
        }
    // Modules register on the audio thread: the miss is counted, never logged there.
    counters().countMissingModuleParam();
}

// For each requested block, finds the cell of the given port that has the same group and channel
// number. Results match the requests by index, and null stands for an empty request, a missing
// port or no match.
void CAudioProcessTerminalBase::findPortStreams(CAudioBlock*** slotsOut, CAudioBlock** const* requests,
                                                int32_t count, int32_t portId) {
    CAudioProcessPort* port = findPort(portId);
    if (!port) {
        for (int i = 0; i < count; ++i) slotsOut[i] = nullptr;
        return;
    }
    for (int i = 0; i < count; ++i) {
        slotsOut[i] = nullptr;
        const CAudioBlock* request = requests[i] ? *requests[i] : nullptr;
        if (!request) continue;
        // For a single-source channel the record is the producer's block, whose address holds the
        // producer's output port above the channel number.
        const int32_t channel = request->address & 15;
        // A lone request may settle for another channel of its group. The last one scanned counts:
        // asked for channel 1 where the group has 4 and 6, it gets the cell of 6. With several
        // requests, an unmatched one stays null.
        CAudioBlock** fallback = nullptr;
        for (int k = 0; k < port->channelCount; ++k) {
            const CAudioPortChannel& entry = port->channels[k];
            if (entry.block.group != request->group) continue;
            if (entry.channel() == channel) {
                slotsOut[i] = &port->channelBlocks[k];
                break;
            }
            if (count == 1) fallback = &port->channelBlocks[k];
        }
        if (!slotsOut[i] && count == 1) slotsOut[i] = fallback;
    }
}

} // namespace tml
