#pragma once
// A shared attribute (class tag "core:shared-attribute") mirrors one of its own attributes into a
// named item of a per-user data store. The value thus survives a restart, and every tree of the
// process holding a shared attribute of that item sees the same value.
//
// Attributes, read at init: "is-global" (true: CGlobalData, otherwise CLocalData), "attribute" (the
// name of the own attribute that carries the value; required), "data-name" (the item's name; the
// object's "name" when empty) and "def-value" (the text used while the item does not exist). The
// item is of type 'dstr': one string in the stream encoding.
//
// Other objects follow the value by linking an attribute to the carrying attribute
// ({*path attribute}) and change it with storeValue. A write notifies every shared attribute of the
// item, the writer's own included, which each re-read the item when the posted "update" arrives on
// their event bridge's thread and set the carrying attribute (handlers and links follow).
#include "Core/CApplicationData.h"
#include "Core/CObject.h"
#include "Core/CSharedAttributeBridge.h"

namespace tml {

class CSharedAttribute : public CObject {
    TML_OBJECT_CLASS(CSharedAttribute)

public:
    CSharedAttribute();
    ~CSharedAttribute() override;

    // Chooses the store, reads the names, attaches to the item and applies its value (or the
    // default) once. An empty "attribute" fails with "No attached attribute name specified."
    // and leaves the object unattached.
    [[nodiscard]] CErrorList* init() override;
    // Detaches from the item: no "update" is posted for this object afterwards.
    [[nodiscard]] CErrorList* deinit() override;

    // The handler of "update": reads the item (the default when it does not exist) and sets the
    // carrying attribute from the text, at once, as a description attribute is set.
    [[nodiscard]] virtual CErrorList* onUpdate();

    // Writes the text into the item; the shared attributes of the item follow when their "update"
    // arrives, this one included. Failures to encode or store are logged; the result is always null.
    [[nodiscard]] CErrorList* storeValue(const CString& text);

    // Binds "update" (the class of the "core:shared-attribute" row).
    static void describe(CClassBinder<CSharedAttribute>& binder);

    // The store, the carrying attribute's name and the item's name; null and empty before init.
    CApplicationData* store() const { return m_store; }
    const CString& attributeName() const { return m_attributeName; }
    const CString& dataName() const { return m_dataName; }

private:
    CSharedAttributeBridge m_bridge;
    CApplicationData* m_store = nullptr;
    CString m_attributeName;
    CString m_dataName;
    CString m_defaultValue;
};

} // namespace tml
