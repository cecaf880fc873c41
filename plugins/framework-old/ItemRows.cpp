/*
 * Builds up a decoder's current row item by item and keeps finished rows that are not empty.
 */
#include "framework-old/ItemRows.h"

#include <stdexcept>

BOOL CItemRows::AddResultRow(const TextItemRow& row)
{
    if (row.empty()) return FALSE;
    m_results.push_back(row);
    return TRUE;
}

void CItemRows::RemoveCurrentItem(int i)
{
    // Checked first, since erasing outside the vector is undefined.
    if (i < 0 || i >= GetCurrentItemCount()) throw std::out_of_range("current item index");
    m_currentRow.erase(m_currentRow.begin() + i);
}

void CItemRows::AddItem(LONGLONG start, LONGLONG end, const CString& text, int kind)
{
    m_currentRow.push_back({start, end, text, static_cast<BYTE>(kind)});
}
