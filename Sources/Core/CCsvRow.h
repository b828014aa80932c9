#pragma once
// One row of a CSV table: any number of text cells, each 8-bit or 16-bit as its text is.
#include "Core/CCheckedObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

namespace tml {

class CCsvRow : public CCheckedObject {
public:
    CCsvRow() = default;
    CCsvRow(const CCsvRow& other) { m_cells.assign(other.m_cells); }
    CCsvRow& operator=(const CCsvRow& other) {
        m_cells.assign(other.m_cells);
        return *this;
    }
    // Deletes the cells from the last to the first.
    ~CCsvRow() override = default;

    int count() const { return m_cells.count(); }
    // The cell at index (0 to count - 1).
    const CString& cell(int index) const { return *m_cells[index]; }
    // Appends a copy of text, keeping its width.
    void addCell(const CString& text) { m_cells.add(text); }
    // Sets the cell at column, first appending empty cells until the row has column + 1 of them.
    void setCell(int column, const CString& text);

    COwnedArray<CString>& cells() { return m_cells; }
    const COwnedArray<CString>& cells() const { return m_cells; }

private:
    COwnedArray<CString> m_cells;
};

} // namespace tml
