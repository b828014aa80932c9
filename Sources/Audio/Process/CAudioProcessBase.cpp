/*
 * Gives processes their common groundwork: parameter binding, timed notices, parameter filters,
 * and the reset and teardown of streams. A parameter that the collector remaps, or that is global,
 * gets a listener which is handed pendingChanges, the bound storage and paramChangesPending.
 * Otherwise the process keeps a local storage, filled from the parameter's definition if there is
 * one. Values are read from such storages through getParamValue. Listeners are chained in
 * bindingNodes so that the destructor can take them back from the collector.
 */
#include "Audio/Process/CAudioProcessBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

// Timed notices come in blocks of 32, recycled through a free list.
struct CAudioProcessBase::NoticeBlock {
    TML_POOL_OBJECT
    NoticeBlock* next = nullptr;
    CAudioTimedNotice notices[32];
};

// Key cells of local bindings, 16 to a page.
struct CAudioProcessBase::KeyPage {
    TML_POOL_OBJECT
    static constexpr int kCells = 16;
    KeyPage* next = nullptr;
    int32_t cells[kCells] = {};
};

CAudioProcessBase::CAudioProcessBase() = default;

CAudioProcessBase::~CAudioProcessBase() {
    CAudioParamCollector* collector = environment ? environment->collector : nullptr;
    // Listeners were given pointers to the storages in bindings, so they are removed before that
    // map is emptied.
    while (bindingNodes) {
        CAudioParamBinding* binding = bindingNodes;
        bindingNodes = binding->nextInModule;
        if (collector) collector->removeParamListener(binding);
    }
    if (collector)
        for (const CString* remapped : remappedNames) collector->releaseRemap(*remapped);
    while (m_noticeBlocks) {
        NoticeBlock* block = m_noticeBlocks;
        m_noticeBlocks = block->next;
        delete block;
    }
    timedNotices = nullptr;
    m_freeNotices = nullptr;
    // Local entries are keyed by addresses inside the key pages, so the map is emptied before the
    // pages are freed.
    bindings.clear();
    while (m_keyPages) {
        KeyPage* page = m_keyPages;
        m_keyPages = page->next;
        delete page;
    }
    paramFilters.clear();
    remappedNames.clear();
    steadyPlan.clear();
    steadyForwards.clear();
    streamList.clear();
    channelCopyList.clear();
    alignmentList.clear();
    links.clear();
    outputDelegates.clear();
    inputPorts.clear();
    pendingChanges.clear();
}

void CAudioProcessBase::reset() {
    planState = kPlanNone;
    passingPast = false;
    for (CAudioProcessPort* port : inputPorts) {
        // Segments are dropped from the front until one is left, so of three the third remains;
        // the stream enters it and its blocks are then released.
        for (CAudioStream* stream : port->streams) {
            while (stream->segmentList.segments.count() > 1) stream->segmentList.segments.removeAt(0);
            stream->enterSegment();
            stream->firstSegment()->releaseBlocks();
            stream->deleteShiftBlocks();
        }
    }
    for (CAudioLatencyAlignment* record : alignmentList) record->delay.reset();
}

// The same lookup as a module's, for this process's group and element. In a storage of two groups
// that is not single-group, group 2 has no row, so the template's element answers; with an element
// size of 2, element 3 is read at index 6.
double CAudioProcessBase::getParamValue(const CAudioParamStorage* storage, double defaultValue) const {
    if (!storage || !storage->isDefined()) return defaultValue;
    const CAudioParamFormat& format = storage->format();
    const int group = format.isSingleGroup ? 0 : groupIndex;
    const int32_t element = format.isSingleElement ? 0 : elementIndex;
    const int32_t size = format.elementSize > 0 ? format.elementSize : 1;
    if (group >= 0 && group < storage->groupCount() && element >= 0 && element < storage->elementCount(group))
        return storage->row(group)[element * size];
    const CAudioParamValueArray& templ = storage->templateValues();
    if (element >= 0 && element < storage->templateElementCount()) return templ[element * size];
    return templ.count() > 0 ? templ[0] : defaultValue;
}

// Only the address of flag is kept, so the flag must stay valid until the notice is served or
// dropped.
void CAudioProcessBase::addTimedNotice(double noticeTime, uint8_t* flag) {
    // A block is made only when no free notice is left: with 32 waiting, the 33rd call makes a
    // second one.
    if (!m_freeNotices) {
        auto* block = new NoticeBlock();
        block->next = m_noticeBlocks;
        m_noticeBlocks = block;
        for (CAudioTimedNotice& notice : block->notices) {
            notice.next = m_freeNotices;
            m_freeNotices = &notice;
        }
    }
    CAudioTimedNotice* notice = m_freeNotices;
    m_freeNotices = notice->next;
    notice->time = noticeTime;
    notice->flag = flag;
    notice->next = nullptr;
    // Appended at the tail, so the list is in order of calling, not of time; a notice that is not
    // yet due may stand before one that is.
    CAudioTimedNotice** end = &timedNotices;
    while (*end) end = &(*end)->next;
    *end = notice;
    paramChangesPending = true;
}

// Returns the waiting notices to the free list without writing their flags; paramChangesPending is
// left as it is.
void CAudioProcessBase::dropTimedNotices() {
    while (timedNotices) {
        CAudioTimedNotice* notice = timedNotices;
        timedNotices = notice->next;
        notice->next = m_freeNotices;
        m_freeNotices = notice;
    }
}

CErrorList* CAudioProcessBase::addParamFilter(const CAudioParamFilterDef* filterDef) {
    CAudioParamFilter* filter = filterDef->createFilter();
    const CString base = name ? *name : CString();
    COwnedArray<CString> sources;
    COwnedArray<CString> destinations;
    for (const CString* source : filterDef->sourceNames())
        sources.add(CAudioProcessDefBase::resolvePath(*source, base));
    for (const CString* destination : filterDef->destinationNames())
        destinations.add(CAudioProcessDefBase::resolvePath(*destination, base));
    // The filter is attached and listed only after init succeeds; on an error it is deleted here
    // and the error goes to the caller.
    if (CErrorList* error =
            filter->init(filterDef, environment ? environment->collector : nullptr, sources, destinations)) {
        delete filter;
        return TML_PASS(error, name ? *name : CString());
    }
    filter->attach(time);
    paramFilters.add(filter);
    return nullptr;
}

// ---- Parameter binding -----------------------------------------------------------------------------

CAudioProcessBoundParamEntry* CAudioProcessBase::findBinding(const CAudioParam* param) {
    // Local bindings are keyed by a cell address, so only those made through the collector are
    // found by parameter.
    auto* node = bindings.find(param);
    return node ? &node->value() : nullptr;
}

// A key without an allocation leaves both outputs untouched; a storage pointer that was null stays
// null, and getParamValue then answers the default.
void CAudioProcessBase::regParam(int32_t key, CAudioParamStorage** storageOut, int32_t* maskOut) {
    if (!paramAllocs) return;
    auto* node = paramAllocs->find(key);
    if (node && node->value()) bindParam(node->value(), storageOut, maskOut);
}

int32_t* CAudioProcessBase::takeKeyCell() {
    // The 17th call opens a second page and counts from 0 again; older pages stay chained, since
    // their cells are still in use as keys.
    if (!m_keyPages || m_keyCellsUsed == KeyPage::kCells) {
        auto* page = new KeyPage();
        page->next = m_keyPages;
        m_keyPages = page;
        m_keyCellsUsed = 0;
    }
    return &m_keyPages->cells[m_keyCellsUsed++];
}

void CAudioProcessBase::bindParam(const CAudioParamAllocDef* allocation, CAudioParamStorage** storageOut,
                                  int32_t* maskOut) {
    if (!allocation) return;
    bool isGroup0 = definitionIsGroup0;
    bool isElement0 = definitionIsElement0;
    // The scope overrides the definition's choice one flag at a time, so it may set group 0 and
    // leave the element alone.
    if (const CAudioParamScopeDef* scope = allocation->scope) {
        if (scope->hasGroup0()) isGroup0 = scope->isGroup0();
        if (scope->hasElement0()) isElement0 = scope->isElement0();
    }
    CString fullName = name ? *name : CString();
    fullName.append(".");
    fullName.append(allocation->paramName());

    CAudioParamCollector* collector = environment ? environment->collector : nullptr;
    const CAudioParamDef* paramDef = allocation->paramDef;
    if (collector && (collector->isParamRemapped(fullName) || (paramDef && paramDef->info().isGlobal))) {
        CAudioParam* param = nullptr;
        if (CErrorList* error = collector->getRemappedParam(fullName, param)) {
            delete error; // a remapping loop binds nothing
            return;
        }
        bool inserted = false;
        auto* node = bindings.findOrInsert(param, &inserted);
        if (!inserted) return;
        CAudioProcessBoundParamEntry& entry = node->value();
        entry.changeMaskOut = maskOut;
        entry.bound.param = param;
        entry.bound.isGroup0 = isGroup0;
        entry.bound.isElement0 = isElement0;
        // The caller's pointer leads into the map's node, so that node must stay in place while
        // further parameters are bound.
        if (storageOut) *storageOut = &entry.bound.values;
        // -1 leaves the listener without a group of its own. With groupIndex 2 and perGroupBinding
        // set the result is 2, unless useAllParamGroups or isGroup0 turns it into -1.
        const int32_t group = !perGroupBinding || useAllParamGroups || isGroup0 ? -1 : groupIndex;
        const int32_t element = useAllParamElements || isElement0 ? -1 : elementIndex;
        if (CAudioParamBinding* binding = collector->addParamListener(
                param, &pendingChanges, &entry.bound.values, &paramChangesPending, group, element, time)) {
            binding->nextInModule = bindingNodes;
            bindingNodes = binding;
        }
        return;
    }

    // A local binding has no listener, so no change arrives for it through the collector; the
    // fresh cell guarantees a new entry.
    int32_t* key = takeKeyCell();
    CAudioProcessBoundParamEntry& entry = bindings.findOrInsert(key)->value();
    entry.changeMaskOut = maskOut;
    entry.bound.isGroup0 = isGroup0;
    entry.bound.isElement0 = isElement0;
    if (storageOut) *storageOut = &entry.bound.values;
    if (paramDef) entry.bound.values.initFromInfo(paramDef->info(), groupIndex, elementIndex);
}

void CAudioProcessBase::bindParamByName(const CString& fullName, CAudioProcessBoundParam& bound,
                                        bool allElements, bool allGroups) {
    // Unlike bindParam, this has no local fallback: without a collector, or when the remapping
    // fails, bound is left as it was passed in.
    CAudioParamCollector* collector = environment ? environment->collector : nullptr;
    if (!collector) return;
    CAudioParam* param = nullptr;
    if (CErrorList* error = collector->getRemappedParam(fullName, param)) {
        delete error;
        return;
    }
    // This is the parameter reached after remapping, not the one named, so it can be compared with
    // the one in an arriving change.
    bound.param = param;
    bound.isGroup0 = definitionIsGroup0;
    bound.isElement0 = definitionIsElement0;
    const int32_t group = allGroups || definitionIsGroup0 ? -1 : groupIndex;
    const int32_t element = allElements || definitionIsElement0 ? -1 : elementIndex;
    if (CAudioParamBinding* binding = collector->addParamListener(
            param, &pendingChanges, &bound.values, &paramChangesPending, group, element, time)) {
        binding->nextInModule = bindingNodes;
        bindingNodes = binding;
    }
}

} // namespace tml
