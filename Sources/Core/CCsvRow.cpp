/*
 * Sets one cell of a row, padding short rows with empty cells.
 */
#include "Core/CCsvRow.h"

namespace tml {

void CCsvRow::setCell(int column, const CString& text) {
    if (column < 0) return;
    while (m_cells.count() <= column) m_cells.add(new CString());
    *m_cells[column] = text;
}

} // namespace tml
