/*
 * Builds and runs a small graph of filters and band processes inside one process. init binds the
 * two parameters and finds the filter definitions; update applies due parameter changes and, only
 * after one or a format change, compares the input ports with the flags each band remembers, adds
 * or drops bands, and rebuilds the child list. process then walks that list once per block. The
 * bands own the processes and the list only borrows them, so any change to the bands must be
 * followed by a rebuild before the next walk.
 */
#include "Audio/Process/CAudioProcessMB.h"

#include "Audio/CAudioParamTimedChange.h"
#include "Audio/Process/CAudioProcessDefBase.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace {

// The entry of an id, the list grown with nulls to hold it.
CAudioProcessBase*& slotAt(CArray<CAudioProcessBase*>& list, int32_t id) {
    while (list.count() <= id) list.add(nullptr);
    // The reference points into the list's storage, so it must not be kept across another growth
    // of the same list.
    return list[id];
}

CAudioProcessBase* entryAt(const CArray<CAudioProcessBase*>& list, int32_t id) {
    return id >= 0 && id < list.count() ? list[id] : nullptr;
}

// Source port 0 is used throughout, as a filter or pre process hands its signal on there. A null
// end is skipped, so a child that could not be created leaves a gap in the chain.
void link(CAudioProcessBase* from, CAudioProcessBase* to, int32_t port) {
    if (from && to) from->addLink(to, port, 0);
}

void unlink(CAudioProcessBase* from, CAudioProcessBase* to, int32_t port) {
    if (from && to) from->removeLink(to, port, 0);
}

// Deletes without disconnecting, unlike deleteProcess; null entries are harmless to delete.
void deleteList(CArray<CAudioProcessBase*>& list) {
    for (int i = list.count() - 1; i >= 0; --i) delete list[i];
    list.clear();
}

} // namespace

CAudioProcessMBBand::~CAudioProcessMBBand() {
    delete bandProcess;
    bandProcess = nullptr;
    deleteList(highpassProcesses);
    deleteList(lowpassProcesses);
    deleteList(preProcesses);
    portFlags.clear();
}

CAudioProcessMB::CAudioProcessMB() {
    ownsOutput = false;
}

CAudioProcessMB::~CAudioProcessMB() {
    for (int i = bands.count() - 1; i >= 0; --i) delete bands[i];
    bands.clear();
    // The entries belonged to the bands deleted above, so the list is only emptied.
    childList.clear();
    portFlags.clear();
    freqBinding.values.clear();
    countBinding.values.clear();
}

void CAudioProcessMB::deleteProcess(CAudioProcessBase*& process) {
    if (!process) return;
    // Links to other processes are undone while the object still exists; the caller's slot is
    // nulled afterwards, so a second call does nothing.
    process->disconnect();
    delete process;
    process = nullptr;
}

CErrorList* CAudioProcessMB::init() {
    const CString& owner = name ? *name : CString::empty();
    if (definition->multibandFreqParam->isEmpty())
        return TML_ERROR(owner, "@tmlstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' "
                                "attribute defined.");
    if (definition->multibandCountParam->isEmpty())
        return TML_ERROR(owner,
                         "@tmlstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' "
                         "attribute defined.");
    bindParamByName(CAudioProcessDefBase::resolvePath(*definition->multibandFreqParam, owner), freqBinding,
                    false, false);
    bindParamByName(CAudioProcessDefBase::resolvePath(*definition->multibandCountParam, owner), countBinding,
                    false, false);
    childList.clear();
    // process walks the list up to a null without testing for an empty list, so the terminator has
    // to be there even before the first update.
    childList.add(nullptr);
    // A path that leads to no process definition gives null just like an absent attribute, so a
    // mistyped optional filter turns that stage off without an error.
    const auto optional = [&](const char* attribute) -> CAudioProcessDefBase* {
        const CString& path = definition->getAttrString(CString(attribute));
        return path.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(definition->findObject(path));
    };
    preDef = optional("multiband-pre");
    TML_CHECK_OWNER(definition->findObjectByAttr(lowpassDef, CString("multiband-lp"), true), owner);
    highpassDef = optional("multiband-hp");
    lowpassName = owner;
    lowpassName.append(".lp");
    highpassName = owner;
    highpassName.append(".hp");
    preName = owner;
    preName.append(".pre");
    bandName = owner;
    bandName.append(".mod");
    return nullptr;
}

void CAudioProcessMB::reset() {
    CAudioProcessBase::reset();
    // The test of the pointer itself covers a list that has no terminator yet, before init.
    for (CAudioProcessBase* const* child = childList.data(); child && *child; ++child) (*child)->reset();
}

void CAudioProcessMB::disconnect() {
    for (CAudioProcessBase* const* child = childList.data(); child && *child; ++child) (*child)->disconnect();
    CAudioProcessBase::disconnect();
}

CAudioProcessBase* CAudioProcessMB::newChild(CAudioProcessDefBase* childDef, const CString* childName,
                                             int32_t band) {
    CAudioProcessBase* process = nullptr;
    if (CErrorList* error = childDef->createProcess(&process, childName, environment, time, groupIndex, band,
                                                    true, perGroupBinding, true))
        CErrorList::logAndDelete(error);
    return process;
}

// N bands need N - 1 crossovers, so the requested count is cut to the leading usable frequencies
// plus one. At 48000 Hz, a count of 4 with 200, 2000 and 30000 accepts two crossovers, because
// 30000 is not below 24000, and gives 3 bands.
int32_t CAudioProcessMB::wantedBandCount() const {
    const int32_t row = definition->isGroup0 ? 0 : groupIndex;
    const auto hasRow = [&](const CAudioParamStorage& storage) {
        return row >= 0 && row < storage.groupCount() && storage.elementCount(row) > 0;
    };
    double requested = 1.0;
    const CAudioParamStorage& count = countBinding.values;
    if (count.isDefined()) {
        if (hasRow(count))
            requested = count.row(row)[0];
        else if (count.templateValues().count() > 0)
            requested = count.templateValues()[0];
    }
    const double rounded = roundHalfAway(requested);
    // Within int32 (a count that is no number asks for one band).
    const int32_t c = !(rounded > 1.0) ? 1 : rounded >= double(INT32_MAX) ? INT32_MAX : int32_t(rounded);

    const CAudioParamStorage& freq = freqBinding.values;
    const double* values = nullptr;
    int32_t n = 0;
    int32_t size = 1;
    if (freq.isDefined()) {
        size = std::max(freq.format().elementSize, 1);
        if (hasRow(freq)) {
            values = freq.row(row);
            n = freq.elementCount(row);
        } else {
            // Without a row for this group the template values apply. They are one flat array,
            // hence the division by the element size; only the first value of each element is read
            // as a frequency.
            values = freq.templateValues().data();
            n = freq.templateValues().count() / size;
        }
    }
    int32_t accepted = 0;
    double previous = 0.0;
    for (int32_t i = 0; i < n && accepted < c - 1; ++i) {
        const double f = values[i * size];
        // The negated comparison also stops at a value that is no number. Equal neighbours pass, a
        // falling or negative frequency ends the list, and nothing after the stop is considered.
        if (!(f < sampleRate / 2) || f < previous) break;
        previous = f;
        ++accepted;
    }
    return accepted + 1;
}

void CAudioProcessMB::update() {
    bool changed = false;
    pendingChanges.takeDue(dueTime, [&](CAudioParamTimedChange* record) {
        // Both bindings are tested for each record, so one parameter bound as both count and
        // frequency updates both.
        for (CAudioProcessBoundParam* bound : {&freqBinding, &countBinding})
            if (bound->param && record->param == bound->param) {
                applyBoundChange(bound->values, record->change());
                changed = true;
            }
    });
    if (!changed && !formatChanged) return;

    const int32_t count = wantedBandCount();
    portFlags.clear();
    for (const CAudioProcessPort* port : inputPorts) {
        if (port->id < 0) continue;
        while (portFlags.count() <= port->id) portFlags.add(0);
        portFlags[port->id] = 1;
    }
    // Runs from the top band down: a band losing a port unlinks itself from the highpass of the
    // band below, which must not have been deleted yet. The member flags must be final here, since
    // addBand reads them again in setBandCount.
    for (int k = bands.count() - 1; k >= 0; --k) updateBandPorts(bands[k], k == bands.count() - 1, portFlags);
    setBandCount(count);

    // Run order matters: bands ascend, and within a band the lowpass comes before the pre process
    // and both before the band process. The highpass of a band feeds only the next band, so it
    // also runs before its consumers.
    childList.clear();
    for (const CAudioProcessMBBand* band : bands) {
        for (const CArray<CAudioProcessBase*>* list :
             {&band->lowpassProcesses, &band->preProcesses, &band->highpassProcesses})
            for (CAudioProcessBase* process : *list)
                if (process) childList.add(process);
        if (band->bandProcess) childList.add(band->bandProcess);
    }
    childList.add(nullptr);
}

// Passing empty flags makes every port unwanted, which removes all chains. The band must still be
// in the list, because disconnectBandPort works out from the list's length whether it is the top
// one; removal comes afterwards.
void CAudioProcessMB::tearDown(CAudioProcessMBBand* band, bool isLast) {
    updateBandPorts(band, isLast, CArray<uint8_t, 32>());
    removeOutputDelegate(band->bandProcess);
    if (band->bandProcess) band->bandProcess->disconnect();
}

void CAudioProcessMB::addBand(bool isLast) {
    auto* band = new CAudioProcessMBBand();
    band->index = bands.count();
    // The band joins the list and gets its process before its ports are connected, since
    // connecting looks up the band below by index and links to the band process.
    bands.add(band);
    band->bandProcess = newChild(definition, &bandName, band->index);
    updateBandPorts(band, isLast, portFlags);
    addOutputDelegate(band->bandProcess);
}

// The top band of a cascade and a sole band are wired differently from the others, so a band that
// gains or loses that role is torn down and built again.
void CAudioProcessMB::setBandCount(int32_t n) {
    const int32_t current = bands.count();
    if (n == current) return;
    const auto dropLast = [&] {
        delete bands[bands.count() - 1];
        bands.removeAt(bands.count() - 1);
    };
    if (n < current) {
        // With a highpass, going from 4 to 2 keeps band 0 only and rebuilds band 1 as the top.
        // Without one, bands 0 and 1 stay untouched, unless a single band remains, which is
        // rebuilt without its lowpass.
        const int32_t keep = highpassDef || n < 2 ? n - 1 : n;
        for (int32_t k = current - 1; k >= keep && k >= 0; --k) tearDown(bands[k], k == current - 1);
        while (bands.count() > std::max(keep, 0)) dropLast();
        if (highpassDef || n == 1) addBand(true);
    } else {
        // Going from 2 to 4 with a highpass drops band 1 and adds 1, 2 and 3. Without one, two or
        // more bands are independent lowpasses and can stay.
        if (current == 1 || (highpassDef && current > 0)) {
            tearDown(bands[current - 1], true);
            dropLast();
        }
        while (bands.count() < n) addBand(bands.count() == n - 1);
    }
}

// Connects or disconnects just the ports whose flag differs from the band's own copy, so unchanged
// chains keep running.
void CAudioProcessMB::updateBandPorts(CAudioProcessMBBand* band, bool isLast,
                                      const CArray<uint8_t, 32>& flags) {
    const int32_t ids = std::max(flags.count(), band->portFlags.count());
    for (int32_t id = 0; id < ids; ++id) {
        const uint8_t wanted = id < flags.count() ? flags[id] : 0;
        if (band->portFlags.count() <= id) band->portFlags.add(0);
        if (band->portFlags[id] == wanted) continue;
        band->portFlags[id] = wanted;
        if (wanted)
            connectBandPort(band, id, isLast);
        else
            disconnectBandPort(band, id);
    }
    // Trailing zeros are cut: flags 1, 0, 0 shrink to length 1, and the process lists are trimmed
    // to match.
    int32_t length = band->portFlags.count();
    while (length > 0 && !band->portFlags[length - 1]) --length;
    band->portFlags.setCount(length);
    for (CArray<CAudioProcessBase*>* list :
         {&band->preProcesses, &band->lowpassProcesses, &band->highpassProcesses}) {
        // An empty list stays empty; resizing it would give entries to a stage this band does not
        // have.
        if (list->isEmpty()) continue;
        for (int32_t i = list->count() - 1; i >= length; --i) deleteProcess((*list)[i]);
        list->setCount(length);
    }
}

void CAudioProcessMB::connectBandPort(CAudioProcessMBBand* band, int32_t p, bool isLast) {
    const int32_t k = band->index;
    const CAudioProcessMBBand* below = k > 0 ? bands[k - 1] : nullptr;
    CAudioProcessBase* target = band->bandProcess;
    // A sole band has nothing to split: the input goes straight into the band process on the same
    // port number.
    if (isLast && k == 0) {
        if (target) addPassThrough(p, target, p);
        return;
    }
    // The top of the cascade makes no filters; it takes what the last highpass of the band below
    // lets through.
    if (isLast && highpassDef) {
        link(entryAt(below->highpassProcesses, p), target, p);
        return;
    }
    CAudioProcessBase*& lowpass = slotAt(band->lowpassProcesses, p);
    lowpass = newChild(lowpassDef, &lowpassName, k);
    // In this mode the pre definition is not used.
    if (!highpassDef) {
        if (lowpass) addPassThrough(p, lowpass, 0);
        link(lowpass, target, p);
        return;
    }
    CAudioProcessBase*& highpass = slotAt(band->highpassProcesses, p);
    highpass = newChild(highpassDef, &highpassName, k);
    CAudioProcessBase* lowpassNow = band->lowpassProcesses[p];
    // Band 0 splits the input itself, later bands split the remainder from the band below. Filters
    // are fed on port 0; only the band process sees the real port number.
    if (k == 0) {
        if (lowpassNow) addPassThrough(p, lowpassNow, 0);
        if (highpass) addPassThrough(p, highpass, 0);
    } else {
        link(entryAt(below->highpassProcesses, p), lowpassNow, 0);
        link(entryAt(below->highpassProcesses, p), highpass, 0);
    }
    if (preDef) {
        CAudioProcessBase*& pre = slotAt(band->preProcesses, p);
        pre = newChild(preDef, &preName, k);
        link(band->lowpassProcesses[p], pre, 0);
        link(pre, target, p);
    } else {
        link(lowpassNow, target, p);
    }
}

void CAudioProcessMB::disconnectBandPort(CAudioProcessMBBand* band, int32_t p) {
    const int32_t k = band->index;
    // Taken from the current list, not from the caller, so this must run before the list changes
    // length.
    const bool isLast = k == bands.count() - 1;
    const CAudioProcessMBBand* below = k > 0 ? bands[k - 1] : nullptr;
    CAudioProcessBase* target = band->bandProcess;
    CAudioProcessBase* lowpass = entryAt(band->lowpassProcesses, p);
    CAudioProcessBase* highpass = entryAt(band->highpassProcesses, p);
    if (highpassDef && !isLast) {
        if (k > 0) {
            unlink(entryAt(below->highpassProcesses, p), lowpass, 0);
            unlink(entryAt(below->highpassProcesses, p), highpass, 0);
        } else {
            if (lowpass) removePassThrough(p, lowpass, 0);
            if (highpass) removePassThrough(p, highpass, 0);
        }
        if (preDef) {
            CAudioProcessBase* pre = entryAt(band->preProcesses, p);
            unlink(lowpass, pre, 0);
            unlink(pre, target, p);
            // Each process is unlinked from its neighbours before it is deleted.
            if (p < band->preProcesses.count()) deleteProcess(band->preProcesses[p]);
        } else {
            unlink(lowpass, target, p);
        }
        if (p < band->highpassProcesses.count()) deleteProcess(band->highpassProcesses[p]);
        if (p < band->lowpassProcesses.count()) deleteProcess(band->lowpassProcesses[p]);
    } else if (highpassDef && k > 0) {
        // The highpass belongs to the band below, so it is only unlinked here, not deleted.
        unlink(entryAt(below->highpassProcesses, p), target, p);
    } else if (!highpassDef && (!isLast || k > 0)) {
        if (lowpass) removePassThrough(p, lowpass, 0);
        unlink(lowpass, target, p);
        if (p < band->lowpassProcesses.count()) deleteProcess(band->lowpassProcesses[p]);
    } else if (target) {
        // What remains is the sole band, fed directly from the input.
        removePassThrough(p, target, p);
    }
}

void CAudioProcessMB::process() {
    while (beginBlock()) {
        time += blockSamples * samplePeriod;
        // The result is held until the children have run, so the last block is still processed
        // before the loop ends.
        const bool exhausted = endBlock();
        for (CAudioProcessBase* const* child = childList.data(); *child; ++child) (*child)->process();
        if (exhausted) break;
    }
}

} // namespace tml
