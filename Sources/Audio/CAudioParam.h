#pragma once
// A run-time parameter of a plug-in instance: its current values, its defaults, the values as the
// audio side has folded them in, and the one change operation through which every change of the
// system passes (host automation, the editor, presets, resets, undo, parameter filters, the plug-in
// core). Created by CAudioParamCollector::getParam inside the node of the collector's map, so it
// never moves; lives as long as the collector.
//
// The change operation (applyChange) runs these steps in order:
//   1. Build the lock scope: the control lock on the control side, nothing on the audio side.
//   2. Under the parameter's lock, pad a change that begins past the group's last element with
//      template values, and (when the change is recorded for undo) take the row before it.
//   3. Store the values, and take the row after it for the undo record.
//   4. Without the parameter's lock from here: hand the timed copy to the batch, else the collector.
//   5. Tell the registry whose presets this parameter selects.
//   6. Broadcast through the collector's bridge base.
//   7. Let the filters that take this parameter as a source recompute.
//   8. Release the scope; its host notices leave once the change holds no lock.
//
// A parameter and its registries call into each other, and no third class could own the steps
// between them: the registry fills its members' values, defaults and templates (stored values,
// resets, preset names), and the change operation of a selector parameter tells its registry, which
// then changes the members it selects presets for. The parameter knows the registry only through
// CAudioParamRegistryHooks, so this class builds without the registry's; CAudioParamRegistry.h
// says the same from the other side.
//
// Locks (order in CAudioControlLock.h): lock guards values, defaults, the info, the filter list
// and the preset selector, and is held for the store and short reads only. audioValues,
// blockChanges, blockSerial and the bindings belong to the audio thread (the collector's delivery)
// and to the building of processes, when no audio block runs.
#include "Audio/CAudioParamBinding.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamChangeQueue.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CMemoryBlock.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CAudioParamCollector;
class CAudioParamFilterHooks;
class CAudioParamRegistryHooks;
class CAudioParamUndoData;
class CObject;

class CAudioParam {
public:
    TML_POOL_OBJECT

    static constexpr int kBindingBlockSize = 16;
    // At most 128 bindings a parameter (the shipped graphs bind a parameter at most 16 times, at
    // eight channels with every path on); takeBinding gives null beyond.
    static constexpr int kMaxBindingBlocks = 8;

    CAudioParam();
    ~CAudioParam();
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    // ---- Changes -------------------------------------------------------------------------------

    // The change operation (see above). scope: the caller's, or null to build the outermost one.
    void applyChange(const CAudioParamChange& change, CAudioParamLockScope* scope,
                     const CAudioParamChangeContext& context);
    // Installs a copy of info unless the installed one has the same name, element size and data
    // type: the revision rises by one, the preset selector is resolved, and the default rows define
    // the template and the groups of values (through the change operation, without undo) and of
    // defaults.
    void setInfo(const CAudioParamInfo& info, CAudioParamLockScope* scope,
                 const CAudioParamChangeContext& context);
    // Sets one element of a string parameter (outermost scope of its own).
    void setStringValue(int32_t group, int32_t element, const CString& text, CObject* origin,
                        CAudioParamUndoData* undoData, CAudioParamChangeQueue* batch);
    // The text of one element of a string parameter; empty when the info is not valid or not of
    // strings.
    CString getStringValue(int32_t group, int32_t element);
    // Sets the linked preset-name parameters that do not read "User" to "User".
    void setPresetNamesToUser(int32_t group, CAudioParamUndoData* undoData);
    // Registers a filter of which this parameter is a source and lets it compute once from the
    // template and every group, with deliverNow at time. The caller holds what the filter needs.
    void addFilter(CAudioParamFilterHooks* filter, double time);
    // Unregisters a filter.
    void removeFilter(CAudioParamFilterHooks* filter);
    // Counts the attached filters that write this parameter as a destination: a derived value
    // follows its sources, so stored state applies it after them and never resets it on its own.
    void addDerivingFilter();
    void removeDerivingFilter();
    bool isDerived();

    // ---- Resets and stored values ----------------------------------------------------------------

    // group < 0: every group from defaults (groups defaults lacks are emptied); element -1: one
    // group; else one element (missing elements first filled from the template one change at a
    // time). Nothing while the info is not valid or for a group at or beyond the group count.
    void resetToDefault(int32_t group, int32_t element, CAudioParamLockScope* scope,
                        const CAudioParamChangeContext& context, bool useFirstDefault);
    // Returns a group, an element or the template (group 9999) to the template and default-row values.
    void resetToTemplate(int32_t group, int32_t element, bool resize, CAudioParamLockScope* scope,
                         const CAudioParamChangeContext& context);
    // Applies a stored-values entry (a stream string, not used, then a stored storage form). The
    // entry is read and checked completely before anything changes: an entry that does not read
    // changes nothing (no value, default, undo capture, queueing or broadcast) and its error is
    // returned. intoDefaults: the entry replaces defaults only. group -1: every group is replaced at
    // once and announced as changes; otherwise group 0 of the entry goes to group (or, with 9999,
    // to the template) at element.
    CErrorList* loadStoredValues(const CMemoryBlock& entry, CAudioParamLockScope* scope, bool intoDefaults,
                                 const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                 bool resize);
    // Reads a stored-values entry as loadStoredValues would, with the same formats, and changes
    // nothing: the error loadStoredValues would return for the entry's content, or null.
    CErrorList* checkStoredValues(const CMemoryBlock& entry, bool intoDefaults, int32_t group);
    // Writes the stored-values entry: the info's name from code unit cut on (whole when cut <= 0),
    // then the stored form of group (-1 all). Stream errors go to the log sink.
    void saveStoredValues(CMemoryBlock& out, CAudioParamLockScope* scope, int32_t group, int32_t cut);

    // ---- Bindings (the collector's) --------------------------------------------------------------

    // A record from the pool linked at the head of the bindings, or null when the pool has all its
    // blocks.
    CAudioParamBinding* takeBinding();
    // Unlinks a binding and puts it back at the head of the free list.
    void releaseBinding(CAudioParamBinding* binding);
    CAudioParamBinding* bindings() const { return m_bindings; }

    // ---- Fields ----------------------------------------------------------------------------------

    CCriticalSection lock;
    CAudioParamCollector* collector = nullptr;
    CAudioParamInfo info;
    const CString* name;
    CAudioParamStorage values;
    CAudioParamStorage defaults;
    CAudioParamStorage audioValues;
    CAudioParamChangeQueue blockChanges;
    // The collector's delivery count when the parameter last entered its changed list; below any
    // count, so that changes delivered at once before the first block are folded too.
    int32_t blockSerial = -1;
    CAudioParamRegistryHooks* presetSelector = nullptr;
    CCriticalSection presetNameLinkLock;
    CArray<CAudioParam*> presetNameLinks;

private:
    // Steps 2 and 3 of applyChange under the parameter's lock, then steps 4 to 7 with the change as
    // it was applied.
    void applyBuilt(const CAudioParamChange& change, CAudioParamLockScope& scope,
                    const CAudioParamChangeContext& context);
    // Steps 4 to 7 of applyChange: timed copy, selector (when withSelector), broadcast and filters.
    void announce(const CAudioParamChange& change, CAudioParamLockScope& scope,
                  const CAudioParamChangeContext& context, bool withSelector);
    CAudioControlLock* controlLock() const;
    // Reads an entry's stored form into scratch, in the format that loadStoredValues loads it in;
    // start receives the position of the stored form.
    CErrorList* readStoredEntry(const CMemoryBlock& entry, bool intoDefaults, int32_t group,
                                CAudioParamStorage& scratch, int64_t& start);

    CArray<CAudioParamFilterHooks*, 4> m_filters;
    int32_t m_derivingFilters = 0;
    CAudioParamBinding* m_bindings = nullptr;
    CAudioParamBinding* m_freeBindings = nullptr;
    CAudioParamBinding* m_bindingBlocks[kMaxBindingBlocks] = {};
    int m_bindingBlockCount = 0;
};

} // namespace tml
