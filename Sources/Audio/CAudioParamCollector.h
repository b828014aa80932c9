#pragma once
// The parameter collector of a plug-in instance (class tag "audio:param-collector"): owns every
// run-time parameter, keeps the registries and the remap table, broadcasts parameter changes
// through its bridge base (bridges attach under a parameter's address), and hands the timed
// copies of changes to the audio thread.
//
// Attribute, read at init: "env", the path of the instance's CAudioEnv, whose lock (the audio lock)
// guards the pending changes and whose isActive flag says whether they are merged.
//
// Threads: see CAudioControlLock.h for the lock order. The audio thread runs processChanges and its
// own changes (deliverNow), takes the audio lock only by trying it, and otherwise touches only the
// delivery fields (changedParams, blockSerial, the parameters' audioValues, blockChanges and
// bindings, the modules' queues), which binding writes only while no audio block runs.
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeHandOver.h"
#include "Core/CArray.h"
#include "Core/CBridgeBase.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CAudioEnv;
class CAudioParamRegistryHooks;

class CAudioParamCollector : public CObject, public CBridgeBase {
    TML_OBJECT_CLASS(CAudioParamCollector)

public:
    TML_POOL_OBJECT

    // One entry of the remap table: the name that serves the remapped one, and how many processes
    // registered it.
    struct Remap {
        CString target;
        int32_t uses = 0;
    };

    CAudioParamCollector() = default;
    ~CAudioParamCollector() override;

    // The object's init, then "env" (a CAudioEnv, required).
    CErrorList* init() override;

    // Finds or creates the parameter of a full name; never null. A parameter created after start
    // is offered to the registries at once.
    CAudioParam* getParam(const CString& fullName);
    // Follows the remap table from name to a name it does not remap and finds or creates that
    // parameter. A chain that comes back to a name it passed (an entry a -> a included) fails with
    // "Parameter remapping of '%1' loops at '%2'." and gives no parameter.
    CErrorList* getRemappedParam(const CString& fullName, CAudioParam*& param);
    // The table remaps name to another name.
    bool isParamRemapped(const CString& fullName);
    // A process registers a remapping: the entry of from is found or created, its target set and
    // its use count raised by one.
    void addRemap(const CString& from, const CString& to);
    // A process gives a use back; the entry goes with its last use.
    void releaseRemap(const CString& from);
    // The entry of a name (tests, diagnostics); null when there is none.
    const Remap* findRemap(const CString& fullName);

    // The first registry of that object name, or null.
    CAudioParamRegistryHooks* findRegistry(const CString& name);
    void addRegistry(CAudioParamRegistryHooks* registry);
    void removeRegistry(CAudioParamRegistryHooks* registry);
    // The registries, longest hierarchy prefix first (equal lengths in order of addition).
    const CArray<CAudioParamRegistryHooks*>& registries() const { return m_registries; }

    // Once: offers every parameter to the registries, then (the collector lock left, the control
    // lock held) lets each apply its initial preset.
    void start();
    bool isStarted();

    // Files the timed copy of a change: pending for the next block (merged while processing is
    // suspended), or with deliverNow straight into the current block (audio side only).
    void queueTimedChange(CAudioParam* param, const CAudioParamChange& change, bool deliverNow, double time);
    // Hands over a batch: its records join the pending changes (merged while processing is
    // suspended) and the batch is left empty for its owner to destroy.
    void submitChanges(CAudioParamChangeQueue& batch);
    // Binds a module's queue, storage and dirty flag to a parameter for a group and an element (-1
    // all). The module first gets the audio-side rows as changes at time -1.0 (before any block; the
    // binder's start time does not move them), then the records of the current block that reach
    // it. Null when the parameter holds as many bindings as it can. Not while an audio block runs.
    CAudioParamBinding* addParamListener(CAudioParam* param, CAudioParamChangeQueue* queue,
                                         CAudioParamStorage* storage, bool* dirty, int32_t group,
                                         int32_t element, double time);
    // Unbinds a module (not while an audio block runs).
    void removeParamListener(CAudioParamBinding* binding);
    // Audio thread, at the start of a block: folds the last block's records into the parameters'
    // audio-side values, then delivers the pending records, stamped with blockStart, to the
    // parameters and their modules. Delivers nothing when nothing is pending or the audio lock is
    // held elsewhere (the changes then wait for the next block).
    void processChanges(double blockStart);

    CAudioEnv* env() const { return m_env; }
    int32_t blockSerial() const { return m_blockSerial; }

    // Serialises every mutation outside the audio thread (CAudioControlLock.h).
    CAudioControlLock controlLock;

private:
    // Under the collector lock.
    void offerToRegistries(CAudioParam* param, const CString& fullName);
    void rebuildRegistries();
    // Audio side: appends a delivered record to its parameter's block and to the matching modules.
    void deliver(CAudioParamTimedChange* record);

    CCriticalSection m_lock; // the collector lock
    CAudioEnv* m_env = nullptr;
    CAudioParamChangeHandOver* m_handOver = nullptr; // pending changes, under the audio lock
    bool m_isStarted = false;
    int32_t m_blockSerial = 0;
    CMap<CString, CAudioParam> m_params;
    CMap<int32_t, CArray<CAudioParamRegistryHooks*>> m_registriesByDepth;
    CArray<CAudioParamRegistryHooks*> m_registries;
    CMap<CString, Remap> m_remaps;
    CArray<CAudioParam*, 16> m_changedParams; // the audio thread's
};

} // namespace tml
