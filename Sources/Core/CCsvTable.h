#pragma once
// A table of text cells in memory: read from a comma-separated file, written back as such text,
// and sortable by the number in one of its columns. The format: lines end
// with LF (a CR anywhere is dropped); "#" starts a comment up to the end of the line; a line that
// is blank after removing the comment and trimming blanks gives no row; every other line is split
// at each "," into cells, with no quoting or escaping and without trimming the cells. A file with a
// character 0 or a line longer than kMaxLineChars is damaged: its load fails.
#include "Core/CCheckedObject.h"
#include "Core/CCsvRow.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

namespace tml {

class CCsvTable : public CCheckedObject {
public:
    // Far more than any row of numbers and names with a comment.
    static constexpr int32_t kMaxLineChars = 4096;

    CCsvTable() = default;
    CCsvTable(const CCsvTable&) = delete;
    CCsvTable& operator=(const CCsvTable&) = delete;
    // Deletes the rows from the last to the first.
    ~CCsvTable() override = default;

    // Appends the rows of a UTF-8 file, its last line included when no line feed ends it. True when
    // the end of the data was reached; false when the file could not be opened or read or is
    // damaged (the error is dropped; the rows read so far stay).
    bool load(const CString& path);
    // The whole table as text: each row's cells joined by "," and followed by CR LF.
    CString& toText(CString& text) const;
    // Reorders the rows by the decimal value of the cell in column (0 when the row has no such cell
    // or the cell is not a number to its end). Rows with equal values keep their order.
    void sortByColumn(int column, bool ascending);

    // Appends a row holding copies of the cells and returns it.
    CCsvRow* addRow(const COwnedArray<CString>& cells);
    CCsvRow* addEmptyRow();
    // A copy of the cell; empty when row or column is outside the table.
    CString getCell(int row, int column) const;
    // Nothing when row is outside the table; otherwise the row grows to column + 1 cells and the
    // cell takes a copy of text.
    void setCell(int row, int column, const CString& text);

    int count() const { return m_rows.count(); }
    CCsvRow* row(int index) const { return m_rows[index]; }
    void clear() { m_rows.clear(); }

private:
    COwnedArray<CCsvRow> m_rows;
};

} // namespace tml
