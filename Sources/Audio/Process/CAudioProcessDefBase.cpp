/*
 * Turns a process definition into data that can be used at run time, then into processes. init
 * reads the attributes; initChilds sorts the children and ties allocations, scopes and parameter
 * definitions together by name; createProcess then relies on both, handing each process a pointer
 * to the shared allocation map. The definition therefore has to outlive its processes and keep
 * that map in place while they use it.
 */
#include "Audio/Process/CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Process/CAudioProcessMB.h"
#include "Audio/Process/CAudioProcessStack.h"

namespace tml {

CAudioProcessDefBase::~CAudioProcessDefBase() {
    while (!paramEntries.isEmpty()) paramEntries.removeAt(paramEntries.count() - 1);
    smoothUpdateIndices.clear();
    paramFilters.clear();
    paramRemaps.clear();
    paramAllocs.clear();
}

CErrorList* CAudioProcessDefBase::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // The three texts are kept as addresses of the attributes' own strings, not as copies, so
    // those strings must stay in place while the definition is in use.
    multibandFreqParam = &getAttrString(CString("multiband-freq-param"));
    multibandCountParam = &getAttrString(CString("multiband-count-param"));
    stackParam = &getAttrString(CString("stack-param"));
    isStacked = getAttrBool(CString("is-stacked"));
    isSmoothUpdate = getAttrBool(CString("is-smooth-update"));
    stackIndexShift = getAttrInt(CString("stack-index-shift"));
    isMultiband = getAttrBool(CString("is-multiband"));
    isTerminalWhole = getAttrBool(CString("is-terminal-whole"));
    isChannelStack = getAttrBool(CString("is-channel-stack"));
    isPrototype = getAttrBool(CString("is-prototype"));
    isOutOfOrder = getAttrBool(CString("is-outoforder"));
    isGroup0 = getAttrBool(CString("is-group0"));
    isElement0 = getAttrBool(CString("is-element0"));
    bypassStateId = getAttrInt(CString("bypass-state-id"));
    useAllParamGroups = getAttrBool(CString("use-all-param-groups"));
    useAllParamElements = getAttrBool(CString("use-all-param-elements"));
    useTimeShift = getAttrBool(CString("use-time-shift"));
    isWeightedInput = getAttrBool(CString("is-weighted-input"));
    if (stackIndexShift < 0)
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift "
                         "value '%1' specified.",
                         CString::fromInt(stackIndexShift));
    return nullptr;
}

CErrorList* CAudioProcessDefBase::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    const CString nameAttr("name");
    // Used only within this call, to match names once the whole child list has been seen; a scope
    // or parameter may therefore stand before its allocation.
    CMap<CString, CAudioParamAllocDef*> byName;
    CArray<CAudioParamScopeDef*> scopes;
    const auto addEntry = [&](CAudioParamDef* param, const CString* group) {
        CAudioProcessParamEntry* entry = paramEntries.addNew();
        entry->param = param;
        entry->path.append(".");
        if (group) {
            entry->path.append(*group);
            entry->path.append(".");
        }
        entry->path.append(param->getAttrString(nameAttr));
    };
    for (int i = 0; i < childCount(); ++i) {
        CObject* object = child(i);
        if (auto* allocation = dynamic_cast<CAudioParamAllocDef*>(object)) {
            // A later allocation with the same index or name replaces the earlier one in the map
            // concerned.
            paramAllocs.findOrInsert(allocation->index())->value() = allocation;
            byName.findOrInsert(allocation->paramName())->value() = allocation;
        } else if (auto* scope = dynamic_cast<CAudioParamScopeDef*>(object)) {
            scopes.add(scope);
        } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(object)) {
            paramRemaps.add(remap);
        } else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(object)) {
            paramFilters.add(filter);
        } else {
            // Looks one level into a plain object and puts its name into the path: a parameter
            // 'in' within 'io' gets '.io.in', while a direct child 'in' gets '.in'.
            if (object->tag() == "core:object")
                for (int k = 0; k < object->childCount(); ++k)
                    if (auto* param = dynamic_cast<CAudioParamDef*>(object->child(k)))
                        addEntry(param, &object->getAttrString(nameAttr));
            if (auto* param = dynamic_cast<CAudioParamDef*>(object)) addEntry(param, nullptr);
        }
    }

    COwnedArray<CString> names;
    getAttrString(CString("smooth-update-params")).split(names, ',', true);
    // A listed name without an allocation is skipped; the others are stored as indices in the
    // order of the list.
    for (const CString* item : names)
        if (auto* node = byName.find(*item)) smoothUpdateIndices.add(node->value()->index());

    for (CAudioParamScopeDef* scope : scopes)
        if (auto* node = byName.find(scope->paramName())) node->value()->scope = scope;
    // Matches by the parameter's own name without its group, so '.io.in' and '.in' both fit an
    // allocation named 'in', and the later entry is the one that stays.
    for (const CAudioProcessParamEntry* entry : paramEntries)
        if (auto* node = byName.find(entry->param->getAttrString(nameAttr)))
            node->value()->paramDef = entry->param;
    return nullptr;
}

// From base 'a.b.c', '/x.y' gives 'x.y', '.x' and 'x' both give 'a.b.c.x', and '^.x' cuts the last
// part and gives 'a.b.x'. A path of '^' characters alone names the ancestor itself, and an empty
// path gives the base name.
CString CAudioProcessDefBase::resolvePath(const CString& path, const CString& baseName) {
    if (path.length() > 0 && path.unitAt(0) == '/') return path.mid(1, path.length() - 1);
    CString work = baseName;
    int at = 0;
    while (at < path.length() && path.unitAt(at) == '^') {
        int cut = work.length() - 1;
        while (cut >= 0 && work.unitAt(cut) != '.') --cut;
        // Going up from a name without a dot leaves an empty name, and further steps keep it
        // empty.
        work = cut > 0 ? work.mid(0, cut) : CString();
        ++at;
    }
    if (at == path.length()) return work;
    if (path.unitAt(at) != '.') work.append(".");
    work.append(path.mid(at, path.length() - at));
    return work;
}

void CAudioProcessDefBase::registerGlobalParams(const CString& processName, CAudioParamCollector* collector,
                                                double time) const {
    if (!collector) return;
    for (const CAudioProcessParamEntry* entry : paramEntries) {
        if (!entry->param || !entry->param->info().isGlobal) continue;
        CString fullName = processName;
        fullName.append(entry->path);
        // Needs the remappings to be in the collector already; createProcess adds them before it
        // calls this method.
        if (collector->isParamRemapped(fullName)) continue;
        CAudioParam* param = collector->getParam(fullName);
        CAudioParamChangeContext context;
        context.deliverNow = true;
        context.time = time;
        param->setInfo(entry->param->info(), nullptr, context);
    }
}

CErrorList* CAudioProcessDefBase::createProcess(CAudioProcessBase** slot, const CString* name,
                                                CAudioProcessEnv* env, double startTime, int32_t groupIndex,
                                                int32_t elementIndex, bool notStacked, bool perGroupBinding,
                                                bool notMultiband) {
    CAudioProcessBase* process = nullptr;
    // Multiband takes precedence over stacking. A definition with both flags gives a multiband
    // process by default, a stacked one when notMultiband is set, and its own newProcess when both
    // arguments are set.
    if (isMultiband && !notMultiband)
        process = new CAudioProcessMB();
    else if (isStacked && !notStacked)
        process = new CAudioProcessStack();
    else
        process = newProcess();
    process->name = name;
    process->definition = this;
    process->environment = env;
    process->time = startTime;
    process->groupIndex = groupIndex;
    process->notStacked = notStacked;
    // With a shift of 1, a call for element 2 makes a process for element 3.
    process->elementIndex = elementIndex + stackIndexShift;
    process->useAllParamGroups = useAllParamGroups;
    process->useAllParamElements = useAllParamElements;
    process->useTimeShift = useTimeShift;
    process->perGroupBinding = perGroupBinding;
    process->audioEnv = env ? env->audioEnv : nullptr;
    process->context = env ? env->kernelContext : nullptr;
    process->sampleRate = 44100.0;
    process->samplePeriod = 1.0 / 44100.0;
    process->paramAllocs = &paramAllocs;
    process->definitionIsGroup0 = isGroup0;
    process->definitionIsElement0 = isElement0;
    process->isWeightedInput = isWeightedInput;
    process->makePort(0);

    CAudioParamCollector* collector = env ? env->collector : nullptr;
    // Only a call with both arguments false registers names and filters, so a process created with
    // either set adds none here.
    if (!notStacked && !notMultiband) {
        const CString processName = name ? *name : CString();
        for (const CAudioParamRemapDef* remap : paramRemaps)
            for (const CAudioParamRemapDef::Pair* pair : remap->pairs()) {
                const CString from = resolvePath(pair->from, processName);
                const CString to = resolvePath(pair->to, processName);
                process->remappedNames.add(from);
                if (collector) collector->addRemap(from, to);
            }
        registerGlobalParams(processName, collector, startTime);
        for (const CAudioParamFilterDef* filterDef : paramFilters)
            if (CErrorList* error = process->addParamFilter(filterDef)) {
                // The process is not in the slot yet, so it has to be deleted here.
                delete process;
                return TML_PASS(error, fullName());
            }
    }

    process->regParams();
    // The slot must hold null or a live process on entry. The old one is replaced only now, after
    // the filters have been accepted, and is disconnected before it is deleted.
    if (CAudioProcessBase* old = *slot) {
        old->disconnect();
        delete old;
    }
    *slot = process;
    TML_CHECK_OWNER(process->init(), fullName());
    return nullptr;
}

} // namespace tml
