#pragma once
// The list of changes (class tag "ui:dynlist-whats-new"): one list, the same for every id, of the
// version history that the shared description holds, as marked-up lines for a text view. Its
// content is fixed for the library's lifetime, so it never sends a change notice; it has no
// attribute or event of its own.
#include "UI/CDynListObject.h"

namespace tml {

class CDynListWhatsNew : public CDynListObject {
    TML_OBJECT_CLASS(CDynListWhatsNew)

public:
    CDynListWhatsNew() = default;
    ~CDynListWhatsNew() override = default;

    // Lists nothing for now: the entries are not formatted yet.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;
};

} // namespace tml
