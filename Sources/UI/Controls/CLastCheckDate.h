#pragma once
// The settings window's "last checked on" line (class tag "ui:last-check-date"): a text view whose
// "title", as the description gives it, is the template of the line ("(last checked on %date%)").
// The line shows the template with every "%date%" replaced by the stored date, and nothing while no
// date is stored. "check" opens the version-check page through the child "url-opener" (posted
// through the event bridge), stores today's local date ("Mar 5, 2013") as the item
// "last-check-date" of the product's store and rewrites the line; a missing opener is logged and
// the date is stored all the same.
//
// User-interface thread only.
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CTextView.h"
#include "UI/CURLOpener.h"

namespace tml {

struct LocalTime;

class CLastCheckDate : public CTextView {
    TML_OBJECT_CLASS(CLastCheckDate)

public:
    CLastCheckDate() = default;
    ~CLastCheckDate() override;

    // "check".
    static void describe(CClassBinder<CLastCheckDate>& binder);

    // The text view's, then the opener bound, the template kept, the stored date read and the line
    // written.
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] virtual CErrorList* onCheck(CAttrMap* arguments);
    // Sets "title" to the line (empty without a date).
    [[nodiscard]] CErrorList* updateTitle();

    // The date text of a local time ("Mar 5, 2013"), made from the fixed English form of the time
    // ("Tue Mar 05 10:20:30 2013"); empty when that form does not split into five pieces.
    static CString dateText(const LocalTime& time);

    CString lastCheckDate;
    CString titleTemplate;
    CTarget<CURLOpener*> urlOpener;
};

} // namespace tml
