/*
 * Shows a date inside a template line and rewrites that line after each check. Start-up keeps the
 * template and reads the stored text; it and the check handler both end in updateTitle, which
 * builds the title from the two kept strings. The template has to be taken before the first
 * updateTitle, because that call overwrites the attribute it came from. The date is handled as
 * text throughout: cut from a fixed English time string, kept in lastCheckDate and stored through
 * a memory buffer.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ObjectClass.h"
#include "Platform/LocalClock.h"

#include <cstdio>

namespace tml {

namespace lastcheckdate {

// The reading in initChilds and the writing in onCheck both take the name from here, so they
// address the same item.
const CString& itemName() {
    static const CString name("last-check-date");
    return name;
}

// English names, whatever the locale.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The time in the fixed form "Tue Mar 05 10:20:30 2013\n"; "?" for a day or month out of range.
CString fixedForm(const LocalTime& time) {
    // Weekdays count from 0 for Sunday but months from 1 for January, so month 3 takes entry 2,
    // "Mar".
    const char* day = time.weekday >= 0 && time.weekday < 7 ? kDayNames[time.weekday] : "?";
    const char* month = time.month >= 1 && time.month <= 12 ? kMonthNames[time.month - 1] : "?";
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", day, month, int(time.day),
                  int(time.hour), int(time.minute), int(time.second), int(time.year));
    return CString(text);
}

} // namespace lastcheckdate

using namespace lastcheckdate;

void CLastCheckDate::describe(CClassBinder<CLastCheckDate>& binder) {
    TML_BIND_EVENT_ARGS(binder, "check", onCheck);
}

CLastCheckDate::~CLastCheckDate() {
    urlOpener.reset();
}

CString CLastCheckDate::dateText(const LocalTime& time) {
    COwnedArray<CString> pieces;
    // "Tue Mar 05 10:20:30 2013" gives five pieces, of which 1, 2 and 4 are used. Going through a
    // number turns "05" into "5", and the trim takes the line break off the year.
    fixedForm(time).split(pieces, ' ', true);
    if (pieces.count() != 5) return CString();
    CString text(*pieces[1]);
    text.append(" ");
    text.append(CString::fromInt(pieces[2]->toInt(0)));
    text.append(", ");
    text.append(pieces[4]->trim());
    return text;
}

CErrorList* CLastCheckDate::initChilds() {
    TML_CHECK_OWNER(CTextView::initChilds(), fullName());
    urlOpener.init(this, CString(".url-opener"), CString(), nullptr, CString());
    urlOpener.setReportMissing(true);
    titleTemplate = getAttrString(CString("title"));

    lastCheckDate = CString();
    CMemoryBlock data;
    CLocalData::instance().readData(itemName(), data, CApplicationData::kTypeString, false);
    if (data.size() > 0) {
        CMemoryReader reader(data.data(), data.size());
        CString text;
        if (CErrorList* error = reader.readString(text))
            CErrorList::logAndDelete(error); // an unreadable date shows nothing
        else
            lastCheckDate = text;
    }
    TML_CHECK_OWNER(updateTitle(), fullName());
    return nullptr;
}

CErrorList* CLastCheckDate::updateTitle() {
    CString title;
    if (!lastCheckDate.isEmpty()) {
        static const CString placeholder("%date%");
        // start marks the first template character not copied yet. In "(last checked on %date%)"
        // the match is at 17: the 17 characters before it and the date are appended, start becomes
        // 23, and the append after the loop adds the ")".
        const int n = placeholder.length();
        int start = 0;
        for (int i = 0; i + n <= titleTemplate.length();) {
            if (titleTemplate.mid(i, n) == placeholder) {
                title.append(titleTemplate.mid(start, i - start));
                title.append(lastCheckDate);
                i += n;
                start = i;
            } else {
                ++i;
            }
        }
        title.append(titleTemplate.mid(start, titleTemplate.length() - start));
    }
    TML_CHECK_OWNER(setAttribute(CString("title"), title, true), fullName());
    return nullptr;
}

CErrorList* CLastCheckDate::onCheck(CAttrMap*) {
    if (CURLOpener* opener = urlOpener.resolve()) {
        CAttrMap arguments;
        opener->runEventBridged(fullName(), CString("open-url"), arguments);
    }

    LocalTime now;
    // Without a clock reading the former date stays, in the line and in the store.
    const CString date = localTimeNow(now) ? dateText(now) : CString();
    if (!date.isEmpty()) {
        // Set before the write, so the line shows the new date even when storing it fails.
        lastCheckDate = date;
        CMemoryWriteBuffer buffer;
        if (CErrorList* error = buffer.writeString(lastCheckDate)) {
            CErrorList::logAndDelete(error);
        } else {
            CMemoryBlock data;
            buffer.getData(data, true);
            // A failed write is logged by the store.
            (void)CLocalData::instance().writeData(itemName(), data, this, CApplicationData::kTypeString);
        }
    }
    TML_CHECK_OWNER(updateTitle(), fullName());
    return nullptr;
}

} // namespace tml
