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

    // The entries of the shared object (its direct children named "whatsnew*", in their order,
    // newest first): per entry a bold header "Version V, D", a bulleted line per change, and a
    // rule between entries. Every list id gives the same items.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;
};

} // namespace tml
