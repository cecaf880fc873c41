#pragma once
// The decoded rows of an older-framework analyzer and the current item and row a decoder fills
// step by step before it commits the row.
#include <vector>

#include "framework-old/AnalyzerItems.h"

class CItemRows {
public:
    int GetResultRowCount() const { return static_cast<int>(m_results.size()); }
    const std::vector<TextItemRow>& Results() const { return m_results; }
    void ClearResults() { m_results.clear(); }

    // Appends a row that holds at least one item; FALSE (nothing added) for an empty one.
    BOOL AddResultRow(const TextItemRow& row);
    BOOL CommitCurrentRow() { return AddResultRow(m_currentRow); }  // CurrentRow is kept
    void ClearCurrentRow() { m_currentRow.clear(); }
    int GetCurrentItemCount() const { return static_cast<int>(m_currentRow.size()); }
    // i must be valid (std::out_of_range otherwise).
    void SetItemStartAt(int i, LONGLONG pos) { m_currentRow.at(static_cast<size_t>(i)).Start = pos; }
    void SetItemEndAt(int i, LONGLONG pos) { m_currentRow.at(static_cast<size_t>(i)).End = pos; }
    void RemoveCurrentItem(int i);
    void SetItemStart(LONGLONG pos) { m_item.Start = pos; }
    void SetItemEnd(LONGLONG pos) { m_item.End = pos; }
    void SetItemText(const CString& text) { m_item.Text = text; }
    void SetItemKind(BYTE kind) { m_item.Kind = kind; }
    LONGLONG GetItemStart() const { return m_item.Start; }
    LONGLONG GetItemEnd() const { return m_item.End; }
    void AddItem(LONGLONG start, LONGLONG end, const CString& text, int kind);
    void AddCurrentItem() { m_currentRow.push_back(m_item); }

protected:
    std::vector<TextItemRow> m_results;

private:
    TextItem m_item;
    TextItemRow m_currentRow;
};
