/*
 * Runs a group of child processes as one process. The set-up turns child definitions into entries
 * and bypass states into bound parameters, and marks the graph dirty instead of wiring it at once.
 * Due parameter changes set the same mark, which the block loop acts on once it has taken its next
 * block. Blocks, resets and state hand-ins go through sequence, while disconnecting goes by
 * sequenceSet, which also holds children that could not be ordered.
 */
#include "Audio/Process/CAudioProcess.h"

#include "Audio/CAudioParamTimedChange.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"
#include "Audio/Process/CAudioProcessDef.h"

namespace tml {

CAudioProcess::CAudioProcess() {
    ownsOutput = false;
}

CAudioProcess::~CAudioProcess() {
    sequence.clear();
    sequenceSet.clear();
    bypassStatesById.clear();
    for (int i = bypassStates.count() - 1; i >= 0; --i) delete bypassStates[i];
    bypassStates.clear();
    // This array lists the same entries as childrenByName, so they are deleted once, through the
    // map.
    children.clear();
    for (auto it = childrenByName.begin(); it != childrenByName.end(); ++it) delete it->value();
    childrenByName.clear();
    ownConnections.clear();
}

CErrorList* CAudioProcess::init() {
    const CString& owner = name ? *name : CString::empty();
    const auto* containerDef = dynamic_cast<const CAudioProcessDef*>(definition);
    if (!containerDef)
        return TML_ERROR(owner,
                         "@tmlstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid "
                         "class supplied.");
    for (CAudioProcessDefBase* childDef : containerDef->childDefs)
        if (!childDef->isPrototype) TML_CHECK_OWNER(addProcess(childDef), owner);
    for (const CAudioProcessBypassStateDef* stateDef : containerDef->bypassStates) addBypassState(stateDef);
    return nullptr;
}

CErrorList* CAudioProcess::addProcess(CAudioProcessDefBase* childDef) {
    const CString& key = childDef->getAttrString(CString("name"));
    bool inserted = false;
    auto* node = childrenByName.findOrInsert(key, &inserted);
    if (!inserted && node->value())
        return TML_ERROR(name ? *name : CString::empty(),
                         "@tmlstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", key);
    auto* entry = new CAudioProcessEntry();
    if (name) entry->name = *name;
    // A container "synth" with a child "eq" gives "synth.eq"; a container without a name gives
    // ".eq".
    entry->name.append(".");
    entry->name.append(key);
    entry->isNode = childDef->tag() == "audio:modNode";
    entry->def = childDef;
    // Taken before the entry is added, so index equals its position in children, which entryOfKey
    // relies on.
    entry->index = children.count();
    node->value() = entry;
    children.add(entry);
    isSequenceDirty = true;
    return nullptr;
}

void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* stateDef) {
    auto* state = new CAudioProcessBypassState();
    state->groupIndex = groupIndex;
    state->def = stateDef;
    const CString& base = name ? *name : CString::empty();
    bindParamByName(CAudioProcessDefBase::resolvePath(*stateDef->paramPath, base), state->param,
                    !stateDef->isMultiband, stateDef->isGroup0);
    if (!stateDef->andParamPath->isEmpty())
        bindParamByName(CAudioProcessDefBase::resolvePath(*stateDef->andParamPath, base), state->andParam,
                        !stateDef->isMultiband, stateDef->isAndGroup0);
    // A later state with the same id takes over the lookup, while bypassStates keeps both for
    // update and for deletion.
    bypassStatesById.findOrInsert(stateDef->id)->value() = state;
    bypassStates.add(state);
    isSequenceDirty = true;
}

void CAudioProcess::reset() {
    CAudioProcessBase::reset();
    for (CAudioProcessBase* child : sequence) child->reset();
}

void CAudioProcess::handInStates() {
    for (CAudioProcessBase* child : sequence) child->handInStates();
}

void CAudioProcess::update() {
    pendingChanges.takeDue(dueTime, [&](CAudioParamTimedChange* record) {
        const CAudioParamChange& change = record->change();
        for (CAudioProcessBypassState* state : bypassStates) {
            if (!state->concerns(change)) continue;
            // Both sides are tested without stopping at a match, since one parameter may serve as
            // param and as andParam, and each side keeps values of its own.
            for (CAudioProcessBoundParam* side : {&state->param, &state->andParam})
                if (side->param && record->param == side->param) {
                    applyBoundChange(side->values, change);
                    isSequenceDirty = true;
                }
        }
    });
}

void CAudioProcess::process() {
    while (beginBlock()) {
        // The block just taken already travels along the rebuilt graph.
        if (isSequenceDirty) {
            // Cleared before the rebuild, so that a mark set during it would hold for the next
            // block.
            isSequenceDirty = false;
            rebuildSequence();
        }
        // With 480 samples and a period of 1/48000 s, time moves on by 0.01 s.
        time += blockSamples * samplePeriod;
        // Remembered until the children have run, so that the last block is still processed before
        // the loop ends.
        const bool exhausted = endBlock();
        for (CAudioProcessBase* child : sequence) child->process();
        if (exhausted) break;
    }
}

void CAudioProcess::disconnect() {
    for (auto it = sequenceSet.begin(); it != sequenceSet.end(); ++it)
        if (CAudioProcessEntry* entry = entryOfKey(it->key()); entry && entry->process)
            entry->process->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace tml
