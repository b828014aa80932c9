/*
 * Keeps the title of a scrolling text view in step with a value list: initChilds binds and
 * subscribes to the list, then builds the first title through the same handler that later change
 * events reach.
 */
#include "UI/Controls/CGroupLabel.h"

#include "Core/ObjectClass.h"

namespace tml {

void CGroupLabel::describe(CClassBinder<CGroupLabel>& binder) {
    TML_BIND_EVENT(binder, "auto-scroll-timer", onAutoScrollTimer);
    TML_BIND_EVENT(binder, "audio-routing-change", onAudioRoutingChange);
}

CGroupLabel::~CGroupLabel() {
    routingLabels.reset();
}

CErrorList* CGroupLabel::initChilds() {
    TML_CHECK_OWNER(CTextViewAutoScroll::initChilds(), fullName());
    routingLabels.init(this, CString(), CString(), nullptr, CString("audio-routing-labels"));
    routingLabels.setReportMissing(true);
    routingLabels.listen(CString("values-changed"), CString("audio-routing-change"));
    // Called by hand once, so that a title is there before the list first changes.
    TML_CHECK_OWNER(onAudioRoutingChange(), fullName());
    return nullptr;
}

CErrorList* CGroupLabel::onAudioRoutingChange() {
    const CValueList* list = routingLabels.resolve();
    if (!list) return nullptr;
    CString title = list->joinValues(", ");
    if (title.isEmpty()) title = CString("No active channels");
    TML_CHECK_OWNER(setAttribute(CString("title"), title, true), fullName());
    return nullptr;
}

} // namespace tml
