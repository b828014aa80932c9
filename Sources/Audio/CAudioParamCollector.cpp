#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamRegistryHooks.h"
#include "Core/CPoolAllocator.h"
#include "Platform/AudioThreadMark.h"
#include "Platform/PagePrefault.h"

namespace tml {

namespace {

// Whether the parameter is a switch or a choice (its first converter is discrete): a change of one
// may add stages to the graph (an oversampling factor, the vintage path, a filter's kind), whose
// first blocks take kernel blocks, pool blocks and large blocks from the stores.
bool isDiscreteParam(CAudioParam* param) {
    CCriticalSectionLock guard(param->lock);
    const CAudioParamInfo& info = param->info;
    return info.valid && !info.converters.isEmpty() && info.converters[0] && info.converters[0]->isDiscrete();
}

// Before a change of a switch or a choice is filed for the audio thread, the stored memory that its
// new stages may take gets its pages (or, on a thread that runs audio blocks, the host's next call
// from another thread does it). A change filed while processing is suspended is applied by the
// resume, on the dispatcher's thread. A change made in a heap-free scope (the audio thread's) asks
// the next call for the pages whatever it changes, without looking into the parameter under its
// lock. True when nothing is left to ask for.
bool prefaultStoresForChange(CAudioParam* param, CAudioEnv* env) {
    if (notedPrefaultRanges() == 0) return true;
    if (CPoolAllocator::inHeapFreeScope()) {
        if (isAudioThread()) prefaultNotedPages();
        return true;
    }
    {
        CCriticalSectionLock guard(env->lock);
        if (!env->isActive) return true;
    }
    if (!isDiscreteParam(param)) return false;
    prefaultNotedPages();
    return true;
}

} // namespace

CAudioParamCollector::~CAudioParamCollector() {
    // No broadcast reaches a collector whose parameters are going.
    closeBridges();
    m_changedParams.setCount(0);
    m_remaps.clear();
    m_registries.setCount(0);
    m_registriesByDepth.clear();
    m_params.clear();
    delete m_handOver;
}

CErrorList* CAudioParamCollector::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    TML_CHECK_OWNER(findObjectByAttr(m_env, CString("env"), true), fullName());
    delete m_handOver;
    m_handOver = new CAudioParamChangeHandOver(m_env->lock);
    m_isStarted = false;
    m_blockSerial = 0;
    m_changedParams.setCount(0);
    return nullptr;
}

// ---- Parameters and registries ---------------------------------------------------------------------

CAudioParam* CAudioParamCollector::getParam(const CString& fullName) {
    CCriticalSectionLock guard(m_lock);
    auto* node = m_params.findOrInsert(fullName);
    CAudioParam* param = &node->value();
    if (!param->collector) {
        param->name = &node->key();
        param->collector = this;
        if (m_isStarted) offerToRegistries(param, node->key());
    }
    return param;
}

CErrorList* CAudioParamCollector::getRemappedParam(const CString& fullName, CAudioParam*& param) {
    param = nullptr;
    CString name = fullName;
    {
        CCriticalSectionLock guard(m_lock);
        // A chain longer than the table has entries has passed a name twice.
        int steps = 0;
        while (const auto* entry = m_remaps.find(name)) {
            if (++steps > m_remaps.count())
                return TML_ERROR(this->fullName(),
                                 "@tmlstr_CAudioParamCollector_getRemappedParam_Loop Parameter remapping of "
                                 "'%1' loops at '%2'.",
                                 fullName, name);
            name = entry->value().target;
        }
    }
    param = getParam(name);
    return nullptr;
}

bool CAudioParamCollector::isParamRemapped(const CString& fullName) {
    CCriticalSectionLock guard(m_lock);
    const auto* entry = m_remaps.find(fullName);
    return entry && entry->value().target != fullName;
}

void CAudioParamCollector::addRemap(const CString& from, const CString& to) {
    CCriticalSectionLock guard(m_lock);
    Remap& entry = m_remaps.findOrInsert(from)->value();
    entry.target = to;
    ++entry.uses;
}

void CAudioParamCollector::releaseRemap(const CString& from) {
    CCriticalSectionLock guard(m_lock);
    auto* entry = m_remaps.find(from);
    if (entry && --entry->value().uses <= 0) m_remaps.erase(entry);
}

const CAudioParamCollector::Remap* CAudioParamCollector::findRemap(const CString& fullName) {
    CCriticalSectionLock guard(m_lock);
    const auto* entry = m_remaps.find(fullName);
    return entry ? &entry->value() : nullptr;
}

void CAudioParamCollector::offerToRegistries(CAudioParam* param, const CString& fullName) {
    for (CAudioParamRegistryHooks* registry : m_registries)
        if (registry->isEnumerated() && registry->bindParam(fullName, param)) return;
    for (CAudioParamRegistryHooks* registry : m_registries)
        if (!registry->isEnumerated()) registry->bindParam(fullName, param);
}

CAudioParamRegistryHooks* CAudioParamCollector::findRegistry(const CString& name) {
    CCriticalSectionLock guard(m_lock);
    for (CAudioParamRegistryHooks* registry : m_registries)
        if (registry->registryName() == name) return registry;
    return nullptr;
}

void CAudioParamCollector::addRegistry(CAudioParamRegistryHooks* registry) {
    CCriticalSectionLock guard(m_lock);
    m_registriesByDepth.findOrInsert(registry->hierarchyPrefixLength())->value().add(registry);
    rebuildRegistries();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistryHooks* registry) {
    CCriticalSectionLock guard(m_lock);
    auto* node = m_registriesByDepth.find(registry->hierarchyPrefixLength());
    if (!node) return;
    const int index = node->value().indexOf(registry);
    if (index >= 0) node->value().removeAt(index);
    rebuildRegistries();
}

void CAudioParamCollector::rebuildRegistries() {
    m_registries.setCount(0);
    CArray<CArray<CAudioParamRegistryHooks*>*> byDepth;
    for (auto* node : m_registriesByDepth) byDepth.add(&node->value());
    for (int i = byDepth.count() - 1; i >= 0; --i)
        for (CAudioParamRegistryHooks* registry : *byDepth[i]) m_registries.add(registry);
}

void CAudioParamCollector::start() {
    CAudioControlLockGuard control(controlLock);
    CArray<CAudioParamRegistryHooks*> registries;
    {
        CCriticalSectionLock guard(m_lock);
        if (m_isStarted) return;
        m_isStarted = true;
        for (auto* node : m_params) offerToRegistries(&node->value(), node->key());
        registries = m_registries;
    }
    // Without the collector lock, which comes before the registries' own locks: the registries
    // create and take parameters while they apply their presets.
    for (CAudioParamRegistryHooks* registry : registries) registry->applyInitialPreset();
}

bool CAudioParamCollector::isStarted() {
    CCriticalSectionLock guard(m_lock);
    return m_isStarted;
}

// ---- Timed changes ---------------------------------------------------------------------------------

void CAudioParamCollector::queueTimedChange(CAudioParam* param, const CAudioParamChange& change,
                                            bool deliverNow, double time) {
    if (deliverNow) {
        if (CAudioParamTimedChange* record = param->blockChanges.addChange(param, change, time)) {
            // The block holds the record's first reference; each matching module takes one more.
            if (param->blockSerial != m_blockSerial) {
                m_changedParams.add(param);
                param->blockSerial = m_blockSerial;
            }
            for (CAudioParamBinding* binding = param->bindings(); binding; binding = binding->nextInParam)
                if (binding->accepts(record->change()) && binding->queue->append(record))
                    *binding->dirty = true;
        }
        return;
    }
    if (!m_env || !m_handOver) return;
    controlLock.prepareForChange(param);
    prefaultStoresForChange(param, m_env);
    // The record is made before the audio lock is taken; under it, only a merge (processing
    // suspended) or the link into the pending queue.
    CAudioParamTimedChange* record = CAudioParamTimedChange::create(param, change, time);
    bool merged = false;
    {
        CCriticalSectionLock guard(m_env->lock);
        CAudioParamChangeQueue& pending = m_handOver->pending();
        merged = !m_env->isActive && pending.mergeChange(param, change, time);
        if (!merged) {
            pending.append(record);
            // The pending queue's reference stays; this one goes while the count is still ours.
            record->release();
        }
    }
    if (merged) record->release();
}

void CAudioParamCollector::submitChanges(CAudioParamChangeQueue& batch) {
    if (!m_env || !m_handOver) {
        batch.clear();
        return;
    }
    for (CAudioParamChangeQueue::Node* node = batch.head(); node; node = node->next)
        controlLock.prepareForChange(node->record->param);
    for (CAudioParamChangeQueue::Node* node = batch.head(); node; node = node->next)
        if (prefaultStoresForChange(node->record->param, m_env)) break;
    // The batch's references are dropped under the audio lock too: once a record is pending, the
    // audio thread may take it at any moment.
    CCriticalSectionLock guard(m_env->lock);
    CAudioParamChangeQueue& pending = m_handOver->pending();
    for (CAudioParamChangeQueue::Node* node = batch.head(); node; node = node->next) {
        CAudioParamTimedChange* record = node->record;
        if (!m_env->isActive && pending.mergeChange(record->param, record->change(), record->time)) continue;
        pending.append(record);
    }
    batch.clear();
}

// ---- Bindings and delivery -------------------------------------------------------------------------

CAudioParamBinding* CAudioParamCollector::addParamListener(CAudioParam* param, CAudioParamChangeQueue* queue,
                                                           CAudioParamStorage* storage, bool* dirty,
                                                           int32_t group, int32_t element, double /*time*/) {
    CAudioParamBinding* binding = param->takeBinding();
    if (!binding) return nullptr;
    binding->queue = queue;
    binding->storage = storage;
    binding->dirty = dirty;
    binding->group = group;
    binding->element = element;

    const CAudioParamStorage& audio = param->audioValues;
    if (audio.isDefined()) {
        storage->setFormat(audio.format());
        storage->setTemplateValues(audio.templateValues().data(), audio.templateValues().count(),
                                   audio.data());
        const int first = group < 0 ? 0 : group;
        const int last = group < 0 ? audio.groupCount() : group < audio.groupCount() ? group + 1 : 0;
        for (int g = first; g < last; ++g) {
            CAudioParamChange row;
            row.group = g;
            row.elementCount = audio.elementCount(g);
            row.resize = true;
            row.origin = this;
            row.format = audio.format();
            row.values = row.elementCount > 0 ? audio.row(g) : nullptr;
            row.data = &audio.data();
            if (queue->addChange(param, row, -1.0)) *dirty = true;
        }
    }
    for (CAudioParamChangeQueue::Node* node = param->blockChanges.head(); node; node = node->next)
        if (binding->accepts(node->record->change()) && queue->append(node->record)) *dirty = true;
    return binding;
}

void CAudioParamCollector::removeParamListener(CAudioParamBinding* binding) {
    if (binding && binding->param) binding->param->releaseBinding(binding);
}

void CAudioParamCollector::processChanges(double blockStart) {
    // The previous block's records become the audio-side state, whether or not changes are
    // pending: the audio thread's own changes would otherwise pile up in the parameters' block
    // queues while the host changes nothing.
    for (CAudioParam* param : m_changedParams) {
        for (CAudioParamChangeQueue::Node* node = param->blockChanges.head(); node; node = node->next)
            // A refusal makes no error here: the parameter's own store refused the change already,
            // and logged it there.
            (void)param->audioValues.tryApplyChange(node->record->change());
        param->blockChanges.clear();
    }
    m_changedParams.setCount(0);
    ++m_blockSerial;

    if (!m_handOver) return;
    CAudioParamChangeQueue* taken = m_handOver->take();
    if (!taken) return;
    for (CAudioParamChangeQueue::Node* node = taken->head(); node; node = node->next) {
        node->record->time += blockStart;
        deliver(node->record);
    }
    m_handOver->finish();
}

void CAudioParamCollector::deliver(CAudioParamTimedChange* record) {
    CAudioParam* param = record->param;
    param->blockChanges.append(record);
    if (param->blockSerial != m_blockSerial) {
        m_changedParams.add(param);
        param->blockSerial = m_blockSerial;
    }
    for (CAudioParamBinding* binding = param->bindings(); binding; binding = binding->nextInParam)
        if (binding->accepts(record->change()) && binding->queue->append(record)) *binding->dirty = true;
}

} // namespace tml
