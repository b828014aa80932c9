/*
 * Maintains a chain of stages and the links that carry audio through it. Edits find the nearest
 * real processes around a position and rewire just those, with connect and disconnectPair treating
 * a null end as the sequence's own input or output. In the block loop the sequence finishes its
 * own block before the stages run in order. Stages are unlinked and disconnected before their
 * entries are removed, so no link to a destroyed process remains.
 */
#include "Audio/Processes/CModProcessSeq.h"

#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

CModProcessSeq::CModProcessSeq() {
    ownsOutput = false;
}

CModProcessSeq::~CModProcessSeq() {
    stages.clear();
}

void CModProcessSeq::reset() {
    CAudioProcessBase::reset();
    for (const CNamedObjectEntry* entry : stages)
        if (entry->process) entry->process->reset();
}

void CModProcessSeq::process() {
    while (beginBlock()) {
        time += blockSamples * samplePeriod;
        // Kept in a variable because the stages must still run for the final block before the loop
        // ends.
        const bool exhausted = endBlock();
        for (const CNamedObjectEntry* entry : stages)
            if (entry->process) entry->process->process();
        if (exhausted) break;
    }
}

void CModProcessSeq::disconnect() {
    for (const CNamedObjectEntry* entry : stages)
        if (entry->process) entry->process->disconnect();
    CAudioProcessBase::disconnect();
}

CAudioProcessBase* CModProcessSeq::stageAt(int32_t position) const {
    return position >= 0 && position < stages.count() ? stages[position]->process : nullptr;
}

// Empty places are stepped over: in a chain of A, empty, B, position 2 gives A.
CAudioProcessBase* CModProcessSeq::processBefore(int32_t position) const {
    for (int32_t i = position - 1; i >= 0; --i)
        if (CAudioProcessBase* process = stageAt(i)) return process;
    return nullptr;
}

CAudioProcessBase* CModProcessSeq::processFrom(int32_t position) const {
    for (int32_t i = position; i < stages.count(); ++i)
        if (CAudioProcessBase* process = stageAt(i)) return process;
    return nullptr;
}

void CModProcessSeq::connect(CAudioProcessBase* from, CAudioProcessBase* to) {
    if (!to) {
        if (from) addOutputDelegate(from);
    } else if (!from) {
        addPassThrough(0, to, 0);
    } else {
        from->addLink(to, 0, 0);
    }
}

// Mirrors connect case by case; a link has to be taken away with the same pair of ends it was made
// with.
void CModProcessSeq::disconnectPair(CAudioProcessBase* from, CAudioProcessBase* to) {
    if (!to) {
        if (from) removeOutputDelegate(from);
    } else if (!from) {
        removePassThrough(0, to, 0);
    } else {
        from->removeLink(to, 0, 0);
    }
}

CNamedObjectEntry* CModProcessSeq::createStage(int32_t position, const CString& baseName,
                                               CAudioProcessDefBase* definition, int32_t element) {
    if (position < 0) position = 0;
    if (position > stages.count()) position = stages.count();
    auto* entry = new CNamedObjectEntry();
    // The entry goes in before its process is created, so a failed creation still occupies its
    // position.
    stages.insert(position, entry);
    if (name) entry->name = *name;
    if (!baseName.isEmpty()) {
        entry->name.append(".");
        entry->name.append(baseName);
    }
    // The number counts from 0: a third stage with base name "eq" in a sequence named "fx" becomes
    // "fx.eq2". It advances for failed creations too, so no number is used twice.
    if (numbered) entry->name.append(CString::fromInt(created));
    ++created;
    if (definition) {
        if (CErrorList* error = definition->createProcess(&entry->process, &entry->name, environment, time,
                                                          groupIndex, element == -1 ? elementIndex : element,
                                                          false, perGroupBinding, false))
            CErrorList::logAndDelete(error);
    }
    return entry;
}

void CModProcessSeq::insertProcess(int32_t position, const CString& baseName,
                                   CAudioProcessDefBase* definition, int32_t element) {
    if (position < 0) position = 0;
    if (position > stages.count()) position = stages.count();
    // Both neighbours are looked up before createStage shifts the later positions. This is also
    // why the position is clamped here as well as there.
    CAudioProcessBase* before = processBefore(position);
    CAudioProcessBase* after = processFrom(position);
    CAudioProcessBase* stage = createStage(position, baseName, definition, element)->process;
    // Without a process the chain already closes over the empty place.
    if (!stage) return;
    if (after) {
        // The direct connection is taken away first; with no stage before, that is the
        // pass-through from input port 0.
        disconnectPair(before, after);
        connect(before, stage);
        connect(stage, after);
        return;
    }
    // The new last stage takes the consumers over before the old one lets them go, so they are
    // never served by a pass-through in between.
    connect(before, stage);
    addOutputDelegate(stage);
    if (before) removeOutputDelegate(before);
}

// Expects stages from createStage that have no links yet. When no entry has a process nothing is
// linked.
void CModProcessSeq::linkStages() {
    CAudioProcessBase* previous = nullptr;
    for (const CNamedObjectEntry* entry : stages) {
        if (!entry->process) continue;
        connect(previous, entry->process);
        previous = entry->process;
    }
    if (previous) addOutputDelegate(previous);
}

void CModProcessSeq::removeProcess(bool last) {
    const int32_t n = stages.count();
    if (n == 0) return;
    const int32_t position = last ? n - 1 : 0;
    CAudioProcessBase* stage = stageAt(position);
    // An empty place has no links, so its entry is simply dropped.
    if (stage) {
        CAudioProcessBase* before = processBefore(position);
        // Starts one further on because the stage is still in the array.
        CAudioProcessBase* after = processFrom(position + 1);
        if (last) {
            disconnectPair(before, stage);
            // The new last stage takes the consumers over before this one lets them go, so they are
            // never served by a pass-through in between.
            if (before) addOutputDelegate(before);
            removeOutputDelegate(stage);
        } else {
            // The first position has nothing before it, so its input is always the pass-through;
            // the next process, if there is one, inherits it.
            removePassThrough(0, stage, 0);
            if (after) {
                stage->removeLink(after, 0, 0);
                addPassThrough(0, after, 0);
            } else {
                removeOutputDelegate(stage);
            }
        }
        // Has to precede removeAt, which destroys the stage.
        stage->disconnect();
    }
    stages.removeAt(position);
}

void CModProcessSeq::removeAllProcesses() {
    // Follows the same pairs that linkStages made, ending with the output delegate.
    CAudioProcessBase* previous = nullptr;
    for (const CNamedObjectEntry* entry : stages) {
        CAudioProcessBase* stage = entry->process;
        if (!stage) continue;
        disconnectPair(previous, stage);
        previous = stage;
    }
    if (previous) removeOutputDelegate(previous);
    // A separate pass, so that every stage is disconnected before any is destroyed.
    for (const CNamedObjectEntry* entry : stages)
        if (entry->process) entry->process->disconnect();
    stages.clear();
}

} // namespace tml
