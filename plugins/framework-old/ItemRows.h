#pragma once
// The decoded rows of an older-framework analyzer and the current item and row a decoder fills
// step by step before it commits the row. Item is TextItem, or AdTextItem in the A/D revision.
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework-old/AnalyzerItems.h"

template <class Item>
class CItemRowsOf {
public:
    using Row = std::vector<Item>;
    using Kind = decltype(Item::Kind);

    int GetResultRowCount() const { return static_cast<int>(m_results.size()); }
    const std::vector<Row>& Results() const { return m_results; }
    void ClearResults() { m_results.clear(); }

    // Appends a row that holds at least one item; FALSE (nothing added) for an empty one.
    BOOL AddResultRow(Row row)
    {
        if (row.empty()) return FALSE;
        m_results.push_back(std::move(row));
        return TRUE;
    }
    BOOL CommitCurrentRow() { return AddResultRow(m_currentRow); }  // CurrentRow is kept
    // The same for a decoder that is done with the current row: it is moved, not copied, and left empty.
    BOOL TakeCurrentRow() { return AddResultRow(std::move(m_currentRow)); }
    void ClearCurrentRow() { m_currentRow.clear(); }
    int GetCurrentItemCount() const { return static_cast<int>(m_currentRow.size()); }
    // i must be valid (std::out_of_range otherwise).
    void SetItemStartAt(int i, LONGLONG pos) { m_currentRow.at(static_cast<size_t>(i)).Start = pos; }
    void SetItemEndAt(int i, LONGLONG pos) { m_currentRow.at(static_cast<size_t>(i)).End = pos; }
    void RemoveCurrentItem(int i)
    {
        if (i < 0 || i >= GetCurrentItemCount()) throw std::out_of_range("current item index");
        m_currentRow.erase(m_currentRow.begin() + i);
    }
    void SetItemStart(LONGLONG pos) { m_item.Start = pos; }
    void SetItemEnd(LONGLONG pos) { m_item.End = pos; }
    void SetItemText(const CString& text) { m_item.Text = text; }
    void SetItemKind(Kind kind) { m_item.Kind = kind; }
    LONGLONG GetItemStart() const { return m_item.Start; }
    LONGLONG GetItemEnd() const { return m_item.End; }
    // The kind is cut to the item's kind field (a byte in TextItem).
    void AddItem(LONGLONG start, LONGLONG end, const CString& text, int kind)
    {
        Item item;
        item.Start = start;
        item.End = end;
        item.Text = text;
        item.Kind = static_cast<Kind>(kind);
        m_currentRow.push_back(item);
    }
    void AddCurrentItem() { m_currentRow.push_back(m_item); }

protected:
    std::vector<Row> m_results;

private:
    Item m_item;
    Row m_currentRow;
};

using CItemRows = CItemRowsOf<TextItem>;
