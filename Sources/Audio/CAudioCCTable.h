#pragma once
// The MIDI CC table of a plug-in instance (class tag "audio:cctable"): one parameter per MIDI
// controller number 0 to 127, loaded once from the per-product application data item "ccmap"
// (type 'adat'): int32 count, then count times int32 controller number and the stream string of
// the path of the parameter assigned to it. A later assignment of a controller number replaces an
// earlier one; a number outside 0 to 127 is skipped.
//
// The table keeps each assigned path. Paths are resolved in the object tree, which holds no
// run-time parameters (the parameter collector does), so every parameter entry stays none.
//
// Through its bridge part the table is attached to the item, whose writes it ignores: writing
// "ccmap" later does not reload the table.
#include "Core/CApplicationDataBridge.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

namespace tml {

class CApplicationData;
class CAudioParam;

class CAudioCCTable : public CObject, public CApplicationDataBridge<CObject> {
public:
    static constexpr int kControllerCount = 128;

    CAudioCCTable();
    ~CAudioCCTable() override;

    // Attaches to the item and loads the table. A missing item leaves the table empty; a read
    // error ends the loading and is logged, the entries read before it staying. Never fails but
    // for the object's own initChilds.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches from the store, then runs the object's deinit.
    [[nodiscard]] CErrorList* deinit() override;
    // Writes of "ccmap" are ignored.
    void onBridgeNotify(const CBridgeNotification* notification) override;

    // The parameter of a controller number; null for none and for a number outside 0 to 127.
    CAudioParam* getParam(int controller) const;
    // The path assigned to a controller number; empty for none and outside 0 to 127.
    const CString& getPath(int controller) const;

    // The store the table reads: the per-product store unless a test gives another one before
    // initChilds.
    void setStore(CApplicationData* store) { m_store = store; }

private:
    // Reads the assignments of an item's data into the entries.
    [[nodiscard]] CErrorList* loadAssignments(const CMemoryBlock& data);

    CCriticalSection m_lock; // guards the entries while they are loaded
    CAudioParam* m_ccParams[kControllerCount] = {};
    CString m_ccPaths[kControllerCount];
    CApplicationData* m_store = nullptr;
};

} // namespace tml
