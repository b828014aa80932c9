#include "Audio/CAudioCCTable.h"

#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"

namespace tml {

namespace {

const CString& itemName() {
    static const CString name("ccmap");
    return name;
}

} // namespace

CAudioCCTable::CAudioCCTable() : CApplicationDataBridge<CObject>(this) {}

CAudioCCTable::~CAudioCCTable() {
    // Detached before anything of this object goes (a store may notify from another thread).
    CBridge::detach();
}

CErrorList* CAudioCCTable::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    CApplicationData* store = m_store ? m_store : &CLocalData::instance();
    attachItem(store, itemName());

    CCriticalSectionLock guard(m_lock);
    for (int c = 0; c < kControllerCount; ++c) {
        m_ccParams[c] = nullptr;
        m_ccPaths[c] = CString::empty();
    }
    CMemoryBlock data;
    store->readData(itemName(), data, CApplicationData::kTypeData, false);
    if (data.size() > 0)
        if (CErrorList* error = loadAssignments(data)) {
            // What was read before the damage stays; the file is kept beside itself for the user,
            // whom the editor tells.
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
            store->keepDamagedFileAndReport(itemName(), CApplicationData::Damage::kPartlyRead);
        }
    return nullptr;
}

CErrorList* CAudioCCTable::loadAssignments(const CMemoryBlock& data) {
    CMemoryReader in(data.data(), data.size());
    int32_t count;
    TML_CHECK(in.readInt(count));
    CString path;
    for (int32_t i = 0; i < count; ++i) {
        int32_t controller;
        TML_CHECK(in.readInt(controller));
        TML_CHECK(in.readString(path));
        if (controller < 0 || controller >= kControllerCount) continue;
        m_ccPaths[controller] = path;
        // Run-time parameters are not objects of the tree, so no path names one.
        m_ccParams[controller] = nullptr;
    }
    return nullptr;
}

CErrorList* CAudioCCTable::deinit() {
    CBridge::detach();
    return CObject::deinit();
}

void CAudioCCTable::onBridgeNotify(const CBridgeNotification*) {}

CAudioParam* CAudioCCTable::getParam(int controller) const {
    return controller >= 0 && controller < kControllerCount ? m_ccParams[controller] : nullptr;
}

const CString& CAudioCCTable::getPath(int controller) const {
    return controller >= 0 && controller < kControllerCount ? m_ccPaths[controller] : CString::empty();
}

} // namespace tml
