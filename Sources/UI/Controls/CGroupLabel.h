#pragma once
// The routing label (class tag "ui:group-label"): a one-line, auto-scrolling text view whose
// title is the texts of the value list "audio-routing-labels" (the inputs routed to each channel
// of the current group) joined with ", ", or "No active channels" when that join is empty. The
// title follows the list's "values-changed"; markup in the texts is kept and rendered.
//
// A list that cannot be found is reported by the reference and leaves the title unchanged.
// User-interface thread only.
#include "Core/CTarget.h"
#include "UI/CTextViewAutoScroll.h"
#include "UI/CValueList.h"

namespace tml {

class CGroupLabel : public CTextViewAutoScroll {
    TML_OBJECT_CLASS(CGroupLabel)

public:
    CGroupLabel() = default;
    // The reference withdraws its subscription.
    ~CGroupLabel() override;

    // Binds "auto-scroll-timer" (the base has no class tag of its own) and "audio-routing-change".
    static void describe(CClassBinder<CGroupLabel>& binder);

    // The auto-scroll base's initChilds, the reference, then the first title.
    [[nodiscard]] CErrorList* initChilds() override;
    // "audio-routing-change": the title is rebuilt from the list.
    [[nodiscard]] virtual CErrorList* onAudioRoutingChange();

    CTarget<CValueList*> routingLabels;
};

} // namespace tml
