#pragma once
// The process-wide registry of the 48 export slots through which plug-in instances in one process
// share visualisation data, with the display names of the export slots. Made by the first
// collector that uses export slots (under a lock that exists from the library's set-up) and kept
// until the library is unloaded; collectors refer to it without owning it.
//
// Locks: lock guards the names, their owners, namesRevision and instanceCounter's readers; each
// export slot has its own (CAudioVizExportSlot.h). The manager's lock is the innermost lock of the
// visualisation exchange: nothing is called and no other lock is taken while it is held.
//
// Names payload ("export-slot-names"): int32 count of the named export slots, then per named export
// slot in ascending index order int32 index and the name as a stream string.
#include "Audio/CAudioVizExportSlot.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CAudioVizSlotManager {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kSlotCount = 48;
    static bool isSlotIndex(int32_t index) { return index >= 0 && index < kSlotCount; }

    CAudioVizSlotManager();
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;
    ~CAudioVizSlotManager() = default;

    // ---- The process's registry ------------------------------------------------------------------

    // Makes the creation lock (the process objects' set-up).
    static void setUpProcessObject();
    // Under the creation lock: makes the registry when there is none, counts one more collector
    // that uses it and gives that collector's instance id (1, 2, 3 ...).
    static CAudioVizSlotManager* join(int32_t& instanceId);
    // The registry, or null while no collector has used export slots.
    static CAudioVizSlotManager* shared();
    // Destroys the registry with its names, export slots and copies. Only when no collector
    // refers to it any more: at the library's unload, and between tests.
    static void destroyShared();

    // ---- Export slots (indexes outside 0 to 47 change nothing) ---------------------------------------

    // Holds the export slot for the instance when it is free; null when another holds it.
    CAudioVizExportSlot* claimExportSlot(int32_t index, int32_t instanceId);
    // Queues a remote listener change of a name in an export slot.
    void listenExportSlot(int32_t index, const CString& name);
    void unlistenExportSlot(int32_t index, const CString& name);
    CAudioVizExportSlot* exportSlot(int32_t index) { return isSlotIndex(index) ? &m_slots[index] : nullptr; }

    // ---- Names ----------------------------------------------------------------------------------------

    // Sets the name and owner of an export slot; true when the name changed.
    bool setExportSlotName(int32_t index, const CString& text, int32_t owner);
    // Makes the names that an instance owns those of the map (index to text): its names the map
    // lacks are cleared, the map's names are taken over; true when any name changed.
    bool setInstanceSlotNames(const CMap<int32_t, CString>& names, int32_t instanceId);
    // Writes the names payload.
    [[nodiscard]] CErrorList* writeExportSlotNames(COutputStream& out);
    // Incremented whenever a name changes.
    int32_t namesRevision();
    // The name and owner of an export slot (tests, diagnostics).
    CString exportSlotName(int32_t index);
    int32_t exportSlotNameOwner(int32_t index);

private:
    static void changeListener(CAudioVizExportSlot& slot, const CString& name, int32_t delta);

    CCriticalSection m_lock;
    int32_t m_namesRevision = 0;
    CString m_names[kSlotCount];
    int32_t m_nameOwners[kSlotCount];
    CAudioVizExportSlot m_slots[kSlotCount];
    int32_t m_instanceCounter = 0;
};

} // namespace tml
