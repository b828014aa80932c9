/*
 * Keeps an attribute in step with a stored item. init picks the store, attaches the bridge and
 * applies the value once; from then on a write to the item makes the bridge post "update", and
 * onUpdate reads the item and sets the attribute. storeValue writes the item alone, so the
 * attribute changes only when that event comes back.
 */
#include "Core/CSharedAttribute.h"

#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ObjectClass.h"

namespace tml {

CSharedAttribute::CSharedAttribute() : m_bridge(this) {}

CSharedAttribute::~CSharedAttribute() {
    // Detached before anything of this object goes, so that a write on another thread cannot post
    // for an object that is half destroyed.
    m_bridge.detach();
}

void CSharedAttribute::describe(CClassBinder<CSharedAttribute>& binder) {
    TML_BIND_EVENT(binder, "update", onUpdate);
}

CErrorList* CSharedAttribute::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    if (getAttrBool(CString("is-global")))
        m_store = &CGlobalData::instance();
    else
        m_store = &CLocalData::instance();

    m_attributeName = getAttrString(CString("attribute"));
    if (m_attributeName.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    m_dataName = getAttrString(CString("data-name"));
    if (m_dataName.isEmpty()) m_dataName = getAttrString(CString("name"));
    m_defaultValue = getAttrString(CString("def-value"));

    // Attached before the first read: a write that falls between the two steps then still posts an
    // "update", whereas the other order could leave the old value standing.
    m_bridge.attachItem(m_store, m_dataName);
    TML_CHECK_OWNER(onUpdate(), fullName());
    return nullptr;
}

CErrorList* CSharedAttribute::deinit() {
    // Detached first, so that no further "update" is posted while the base class shuts down.
    m_bridge.detach();
    return CObject::deinit();
}

CErrorList* CSharedAttribute::onUpdate() {
    // No store is set until init has chosen one, so an early call has nothing to read.
    if (!m_store) return nullptr;
    CMemoryBlock block;
    m_store->readData(m_dataName, block, CApplicationData::kTypeString, false);
    CString text;
    if (block.size() > 0) {
        // A damaged item gives what could be read of it.
        CMemoryReader reader(block.data(), block.size());
        if (CErrorList* error = reader.readString(text))
            CErrorList::logAndDelete(TML_PASS(error, fullName()));
    } else {
        text = m_defaultValue;
    }
    TML_CHECK_OWNER(setAttribute(m_attributeName, text, true), fullName());
    return nullptr;
}

CErrorList* CSharedAttribute::storeValue(const CString& text) {
    if (!m_store) return nullptr;
    CMemoryWriteBuffer buffer;
    // A text that cannot be encoded leaves the stored item as it was.
    if (CErrorList* error = buffer.writeString(text)) {
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
        return nullptr;
    }
    CMemoryBlock block;
    buffer.getData(block, true);
    m_store->writeData(m_dataName, block, this, CApplicationData::kTypeString);
    return nullptr;
}

} // namespace tml
