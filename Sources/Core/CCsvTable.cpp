/*
 * Turns comma-separated text into rows of cells and back, and orders the rows by a number in one
 * column. Loading cleans and splits one line at a time and hands its cells to addRow. Sorting
 * orders a separate array of keys first and then rearranges the row pointers to match.
 */
#include "Core/CCsvTable.h"

#include "Core/CPoolAllocator.h"
#include "Core/CTextReaderLine.h"

#include <cmath>
#include <cstdlib>

namespace tml {

namespace {

// The index finds the row again after sorting and also settles ties between equal keys.
struct SortKey {
    int index;
    double key;
};

int compareAscending(const void* a, const void* b) {
    const SortKey& x = *static_cast<const SortKey*>(a);
    const SortKey& y = *static_cast<const SortKey*>(b);
    if (x.key < y.key) return -1;
    if (x.key > y.key) return 1;
    // qsort gives no order to equal elements, so the original position decides.
    return x.index < y.index ? -1 : (x.index > y.index ? 1 : 0);
}

int compareDescending(const void* a, const void* b) {
    const SortKey& x = *static_cast<const SortKey*>(a);
    const SortKey& y = *static_cast<const SortKey*>(b);
    // Only the key comparison is reversed; ties still go by ascending index. Keys 5, 7, 5 in rows
    // 0, 1, 2 therefore come out as rows 1, 0, 2.
    if (x.key > y.key) return -1;
    if (x.key < y.key) return 1;
    return x.index < y.index ? -1 : (x.index > y.index ? 1 : 0);
}

double cellValue(const CString& cell) {
    bool ok = false;
    const double value = cell.isWide() ? parseDecimal(cell.chars16(), &ok) : parseDecimal(cell.chars8(), &ok);
    // A NaN is neither less nor greater than any number, which would make it tie with everything
    // and break the consistent order qsort needs; it counts as 0.
    return ok && !std::isnan(value) ? value : 0.0;
}

} // namespace

bool CCsvTable::load(const CString& path) {
    CTextReaderLine reader;
    reader.setLineLimit(kMaxLineChars);
    if (CErrorList* error = reader.open(path)) {
        delete error;
        return false;
    }
    for (;;) {
        CString line;
        int lastChar = 0;
        if (CErrorList* error = reader.readLine(line, lastChar)) {
            delete error;
            return false;
        }
        // The comment goes before trimming and splitting, so commas inside it make no cells: "1,2
        // # a,b" gives the two cells "1" and "2".
        for (int i = 0; i < line.length(); ++i)
            if (line.unitAt(i) == '#') {
                line.setLength(i, true);
                break;
            }
        const CString text = line.trim();
        if (!text.isEmpty()) {
            COwnedArray<CString> cells;
            text.split(cells, ',', false);
            addRow(cells);
        }
        // A last line without a line feed has been taken like any other.
        if (lastChar == 0) return true;
    }
}

CString& CCsvTable::toText(CString& text) const {
    text.setLength(0, false);
    if (text.isWide()) text.makeNarrow();
    for (const CCsvRow* row : m_rows) {
        for (int i = 0; i < row->count(); ++i) {
            if (i > 0) text.append(",");
            text.append(row->cell(i));
        }
        text.append("\r\n");
    }
    return text;
}

void CCsvTable::sortByColumn(int column, bool ascending) {
    const int n = m_rows.count();
    if (n < 2) return;
    SortKey* keys = static_cast<SortKey*>(CPoolAllocator::allocate(sizeof(SortKey) * size_t(n)));
    for (int i = 0; i < n; ++i) {
        const CCsvRow* row = m_rows[i];
        keys[i].index = i;
        keys[i].key = column >= 0 && column < row->count() ? cellValue(row->cell(column)) : 0.0;
    }
    std::qsort(keys, size_t(n), sizeof(SortKey), ascending ? compareAscending : compareDescending);

    // The rows move over to their new places; none is copied.
    CCsvRow** rows = static_cast<CCsvRow**>(CPoolAllocator::allocate(sizeof(CCsvRow*) * size_t(n)));
    // Detaching from the last row down keeps the lower indices valid, and the table must be empty
    // before the rows are added again in key order.
    for (int i = n - 1; i >= 0; --i) rows[i] = m_rows.detach(i);
    for (int i = 0; i < n; ++i) m_rows.add(rows[keys[i].index]);
    CPoolAllocator::free(rows);
    CPoolAllocator::free(keys);
}

CCsvRow* CCsvTable::addRow(const COwnedArray<CString>& cells) {
    CCsvRow* row = new CCsvRow();
    // A null entry becomes an empty cell, so the cells after it keep their columns.
    for (const CString* cell : cells) row->addCell(cell ? *cell : CString::empty());
    m_rows.add(row);
    return row;
}

CCsvRow* CCsvTable::addEmptyRow() {
    CCsvRow* row = new CCsvRow();
    m_rows.add(row);
    return row;
}

CString CCsvTable::getCell(int row, int column) const {
    if (row < 0 || row >= m_rows.count()) return CString();
    const CCsvRow* r = m_rows[row];
    if (column < 0 || column >= r->count()) return CString();
    return r->cell(column);
}

void CCsvTable::setCell(int row, int column, const CString& text) {
    if (row < 0 || row >= m_rows.count()) return;
    m_rows[row]->setCell(column, text);
}

} // namespace tml
