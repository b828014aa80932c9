#include "Core/CClassTagTable.h"

#include "Audio/CAudioClassTags.h"
#include "Core/CCoreClassTags.h"
#include "UI/CUIClassTags.h"

#include <cstring>

namespace tml {

namespace {

// The row tables of the subsystems, in the order in which their rows are gathered. A subsystem
// adds its table here, once.
const CClassTagTable::RowsFunction kSubsystemRows[] = {
    &CCoreClassTags::rows,
    &CUIClassTags::rows,
    &CAudioClassTags::rows,
};

const char* tagOf(const CClassTagEntry* row) {
    return row->tag ? row->tag : "";
}

} // namespace

void CClassTagTable::appendRows(CArray<const CClassTagEntry*>& out, const CClassTagEntry* rows) {
    if (!rows) return;
    for (const CClassTagEntry* row = rows; !isEndRow(*row); ++row) out.add(row);
}

void CClassTagTable::collect(CArray<const CClassTagEntry*>& out) {
    out.clear();
    for (RowsFunction rows : kSubsystemRows) appendRows(out, rows());
    sort(out);
}

void CClassTagTable::sort(CArray<const CClassTagEntry*>& rows) {
    // Insertion sort: stable, and the table has a few hundred rows at most.
    for (int i = 1; i < rows.count(); ++i) {
        const CClassTagEntry* row = rows[i];
        int j = i;
        while (j > 0 && std::strcmp(tagOf(rows[j - 1]), tagOf(row)) > 0) {
            rows[j] = rows[j - 1];
            --j;
        }
        rows[j] = row;
    }
}

const char* CClassTagTable::findDuplicate(const CArray<const CClassTagEntry*>& rows) {
    for (int i = 1; i < rows.count(); ++i)
        if (std::strcmp(tagOf(rows[i - 1]), tagOf(rows[i])) == 0) return tagOf(rows[i]);
    return nullptr;
}

} // namespace tml
