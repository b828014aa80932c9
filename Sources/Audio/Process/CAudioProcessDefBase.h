#pragma once
// The base of every process definition of the shared description: the container definition
// ("audio:process-def") and the module definitions. It reads its attributes in init, collects its
// parameter allocations, scopes, remappings, filters and parameter definitions in initChilds, and
// turns itself into a configured, bound and initialised run-time process (createProcess).
//
// Attributes (absent or unconvertible: false, 0, empty): "multiband-freq-param",
// "multiband-count-param", "stack-param" (texts); "is-stacked", "is-smooth-update" (bools);
// "stack-index-shift" (int, not negative); "bypass-state-id" (int); bools: "is-multiband",
// "is-terminal-whole", "is-channel-stack", "is-prototype", "is-outoforder", "is-group0",
// "is-element0", "use-all-param-groups", "use-all-param-elements", "use-time-shift",
// "is-weighted-input";
// "smooth-update-params" (names of allocations separated by ',', read by initChilds).
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioProcessBase;
struct CAudioProcessEnv;

// A parameter definition that belongs to a process, with its path below the process name
// ('.bypass', '.io-params.in-routing').
struct CAudioProcessParamEntry {
    TML_POOL_OBJECT
    CAudioParamDef* param = nullptr;
    CString path;
};

class CAudioProcessDefBase : public CObject {
public:
    CAudioProcessDefBase() = default;
    ~CAudioProcessDefBase() override;

    // The object's init, then the attributes. "Invalid stack index shift value '%1' specified."
    // for a negative "stack-index-shift".
    CErrorList* init() override;
    // The object's initChilds, then the allocations, scopes, remappings, filters, parameter
    // entries and "smooth-update-params".
    CErrorList* initChilds() override;

    // The definition's run-time process in its initial state, not yet named or configured.
    virtual CAudioProcessBase* newProcess() const = 0;

    // Creates the process into *slot: chooses its class, fills its fields, makes its main input
    // port, registers the remappings, global parameters and filters of the definition under name
    // (unless notStacked or notMultiband), binds its parameters, stores it (a process already in the
    // slot is disconnected and deleted) and initialises it. A failing filter leaves the slot as it
    // was; a failing init leaves the new process in the slot. name and env must outlive the process.
    [[nodiscard]] CErrorList* createProcess(CAudioProcessBase** slot, const CString* name,
                                            CAudioProcessEnv* env, double startTime, int32_t groupIndex,
                                            int32_t elementIndex, bool notStacked, bool perGroupBinding,
                                            bool notMultiband);

    // The full dotted name a path designates relative to a process's full name: '/' makes it
    // absolute, each leading '^' goes one level up, the rest is appended after a '.'.
    static CString resolvePath(const CString& path, const CString& baseName);
    // Installs the infos of the global parameters of the process named processName in the
    // collector, skipping the names the collector remaps.
    void registerGlobalParams(const CString& processName, CAudioParamCollector* collector, double time) const;

    bool isStacked = false;
    bool isSmoothUpdate = false;
    const CString* multibandFreqParam = &CString::empty();
    const CString* multibandCountParam = &CString::empty();
    const CString* stackParam = &CString::empty();
    int32_t stackIndexShift = 0;
    bool isMultiband = false;
    bool isChannelStack = false;
    bool isTerminalWhole = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    bool isGroup0 = false;
    bool isElement0 = false;
    int32_t bypassStateId = 0;
    bool useAllParamGroups = false;
    bool useAllParamElements = false;
    bool useTimeShift = false;
    bool isWeightedInput = false;
    CMap<int32_t, CAudioParamAllocDef*> paramAllocs;
    CArray<CAudioParamRemapDef*> paramRemaps;
    CArray<CAudioParamFilterDef*> paramFilters;
    CArray<int32_t, 8> smoothUpdateIndices;
    COwnedArray<CAudioProcessParamEntry> paramEntries;
};

} // namespace tml
