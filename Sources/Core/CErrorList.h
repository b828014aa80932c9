#pragma once
// The error object of every operation that can fail; null means success. The first entry is the
// formatted message, every further entry a location "file( line )" or "file( line ) // owner"
// added by each level that passes the list on. The list object lives on the general heap; its
// entries are pool strings.
#include "Core/COwnedArray.h"
#include "Core/CString.h"

namespace tml {

class CErrorList {
public:
    CErrorList() = default;
    CErrorList(const CErrorList&) = delete;
    CErrorList& operator=(const CErrorList&) = delete;
    ~CErrorList() = default;

    // Appends to list (a new one when null): the message formatted with a1..a5 when the message is
    // not empty ("@identifier text" keeps only the text), then always a location entry.
    [[nodiscard]] static CErrorList*
    add(CErrorList* list, const CString& file, int line, const CString& owner, const CString& message,
        const CString& a1 = CString::empty(), const CString& a2 = CString::empty(),
        const CString& a3 = CString::empty(), const CString& a4 = CString::empty(),
        const CString& a5 = CString::empty());
    // The first entry (or every entry) into out, each followed by CR LF; deletes the list.
    // False, with out empty, for a null list.
    static bool takeText(CErrorList* list, CString& out, bool allEntries);
    // Writes every entry to the log sink; the list stays.
    static void log(const CErrorList* list);
    // Logs the list and deletes it: the end of an error that nobody passes on.
    static void logAndDelete(CErrorList* list);

    int count() const { return m_entries.count(); }
    const CString& entry(int i) const { return *m_entries[i]; }

private:
    COwnedArray<CString> m_entries;
};

} // namespace tml

// Raises an error at the calling line: TML_ERROR(owner, message, args...).
#define TML_ERROR(owner, ...) ::tml::CErrorList::add(nullptr, __FILE__, __LINE__, (owner), __VA_ARGS__)
// Passes an error on with the calling line's location.
#define TML_PASS(list, owner)                                                                                \
    ::tml::CErrorList::add((list), __FILE__, __LINE__, (owner), ::tml::CString::empty())
// Runs an operation and returns its error, with this level's location, when it fails.
#define TML_CHECK(expr)                                                                                      \
    do {                                                                                                     \
        if (::tml::CErrorList* tmlError_ = (expr)) return TML_PASS(tmlError_, ::tml::CString::empty());      \
    } while (0)
#define TML_CHECK_OWNER(expr, owner)                                                                         \
    do {                                                                                                     \
        if (::tml::CErrorList* tmlError_ = (expr)) return TML_PASS(tmlError_, (owner));                      \
    } while (0)
