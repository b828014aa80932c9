/*
 * Collects an error as text entries, each message followed by the place that reported it. A null
 * list means no error; add creates the list or extends the one given, and takeText and
 * logAndDelete use it up.
 */
#include "Core/CErrorList.h"

#include "Core/Log.h"

namespace tml {

CErrorList* CErrorList::add(CErrorList* list, const CString& file, int line, const CString& owner,
                            const CString& message, const CString& a1, const CString& a2, const CString& a3,
                            const CString& a4, const CString& a5) {
    if (!list) list = new CErrorList();
    // An empty message adds only a location, so an error can gather further places without
    // repeating its text.
    if (!message.isEmpty()) {
        // "@identifier text": the identifier never reaches the list.
        CString pattern;
        int blank = -1;
        if (message.unitAt(0) == '@')
            for (int i = 0; i < message.length(); ++i)
                if (message.unitAt(i) == ' ') {
                    blank = i;
                    break;
                }
        // "@id Bad count %1" leaves "Bad count %1"; a text with "@" but no blank is kept whole.
        if (blank >= 0)
            pattern = message.mid(blank + 1, -1);
        else
            pattern = message;

        CArray<const CString*> args;
        args.add(&a1);
        args.add(&a2);
        args.add(&a3);
        args.add(&a4);
        args.add(&a5);
        CString* text = new CString();
        pattern.format(*text, args);
        list->m_entries.add(text);
    }
    CString* location = new CString(file);
    location->append("( ");
    location->append(CString::fromInt(line));
    location->append(" )");
    if (!owner.isEmpty()) {
        location->append(" // ");
        location->append(owner);
    }
    list->m_entries.add(location);
    return list;
}

bool CErrorList::takeText(CErrorList* list, CString& out, bool allEntries) {
    out.setLength(0, false);
    if (!list) return false;
    // Without allEntries only the first entry is taken, yet the whole list is deleted below.
    int n = allEntries ? list->count() : (list->count() > 0 ? 1 : 0);
    for (int i = 0; i < n; ++i) {
        out.append(list->entry(i));
        out.append("\r\n");
    }
    delete list;
    return true;
}

void CErrorList::log(const CErrorList* list) {
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        // The local string keeps the 8-bit characters alive while logLine formats them.
        const CString line = list->entry(i).narrowed();
        logLine("%s", line.chars8());
    }
}

void CErrorList::logAndDelete(CErrorList* list) {
    log(list);
    delete list;
}

} // namespace tml
