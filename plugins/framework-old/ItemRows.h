#pragma once
// The decoded rows of an older-framework analyzer and the current item and row a decoder fills
// step by step before it commits the row. Item is TextItem, or AdTextItem in the A/D revision.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "PlugToolAccess.h"
#include "framework-old/AnalyzerItems.h"
#include "framework-old/TextItemList.h"

template <class Item>
class CItemRowsOf {
public:
    using Row = std::vector<Item>;         // a row as a decoder builds it
    using StoredRow = TextItemList<Item>;  // a row as it is kept
    using Kind = decltype(Item::Kind);

    int GetResultRowCount() const { return static_cast<int>(m_results.size()); }
    const std::vector<StoredRow>& Results() const { return m_results; }
    void ClearResults()
    {
        m_results.clear();
        m_drawStarts.clear();
    }
    // The first item of result row `row` whose end reaches `position`: where its drawing begins.
    // When the last drawing of the row began no later and the row is unchanged, the search goes on
    // from where that one stopped, so a long capture drawn window by window reads each item once.
    std::size_t FirstItemToDraw(std::size_t row, LONGLONG position) const
    {
        const auto items = m_results[row].StoredItems();
        if (m_drawStarts.size() <= row) m_drawStarts.resize(row + 1);
        DrawStart& last = m_drawStarts[row];
        const bool goesOn = last.items == items.data() && last.count == items.size() && position >= last.position;
        last = {items.data(), items.size(), position, FirstItemReaching(items, position, goesOn ? last.index : 0)};
        return last.index;
    }
    // Draws result row `row` (DrawItemRow).
    void DrawResultRow(std::size_t row, const ItemBand& band, const std::vector<KindColour>& colours, int defaultColour,
                       bool filled = false) const
    {
        const StoredRow& items = m_results[row];
        DrawItemsFrom(
            band, items.StoredItems(), FirstItemToDraw(row, band.first),
            [&items](const typename StoredRow::Fields& item) -> const CString& { return items.TextOf(item); }, colours,
            defaultColour, filled);
    }

    // The items of the first `rowCount` result rows to a tool's sink, row by row, as drawing
    // labels them: an item without text, or one that does not come after the item listed before
    // it, is left out; type and value are 0. Returns the number listed.
    LONGLONG ListResultRows(int rowCount, PlugItemSink sink, void* context) const
    {
        LONGLONG count = 0;
        for (int row = 0; row < rowCount && row < GetResultRowCount(); ++row) {
            const StoredRow& items = m_results[static_cast<std::size_t>(row)];
            LONGLONG lastStart = -1, lastEnd = -1;
            const auto stored = items.StoredItems();
            for (std::size_t i = 0; i < stored.size(); ++i) {
                const auto item = stored[i];
                const CString& text = items.TextOf(item);
                if (text.IsEmpty() || std::make_pair(item.Start, item.End) <= std::make_pair(lastStart, lastEnd))
                    continue;
                sink(context, row, 0, 0, item.Start, item.End, text.GetString());
                lastStart = item.Start, lastEnd = item.End;
                ++count;
            }
        }
        return count;
    }

    // The same listing a part of a row at a time (VynListPlugRowItems), for rows that list as
    // they lie: the row's item count, or -1 for a row past the first `rowCount` and for a row
    // whose listing leaves out more than repeats (an item without text, or one before the item
    // before it: only the whole listing knows which go).
    LONGLONG ResultRowItemCount(int row, int rowCount) const
    {
        if (row < 0 || row >= rowCount || row >= GetResultRowCount()) return -1;
        const StoredRow& items = m_results[static_cast<std::size_t>(row)];
        return items.InOrderWithTexts() ? static_cast<LONGLONG>(items.size()) : -1;
    }
    // Items first to before last of a row ResultRowItemCount counts, as ListResultRows lists
    // them: an item that repeats the one before it (the last of the part before, for the first)
    // is left out. Returns the number listed.
    LONGLONG ListResultRowPart(int row, LONGLONG first, LONGLONG last, PlugItemSink sink, void* context) const
    {
        if (row < 0 || row >= GetResultRowCount() || first < 0 || last <= first) return 0;
        const StoredRow& items = m_results[static_cast<std::size_t>(row)];
        const auto stored = items.StoredItems();
        const std::size_t end = std::min(static_cast<std::size_t>(last), stored.size());
        LONGLONG count = 0;
        for (auto i = static_cast<std::size_t>(first); i < end; ++i) {
            const auto item = stored[i];
            if (i > 0 && Span(item) == Span(stored[i - 1])) continue;
            sink(context, row, 0, 0, item.Start, item.End, items.TextOf(item).GetString());
            ++count;
        }
        return count;
    }

    // Appends a row that holds at least one item; FALSE (nothing added) for an empty one.
    BOOL AddResultRow(const Row& row)
    {
        if (row.empty()) return FALSE;
        m_results.emplace_back(row);
        return TRUE;
    }
    BOOL CommitCurrentRow() { return AddResultRow(m_currentRow); }  // CurrentRow is kept
    // The same for a decoder that is done with the current row: it is left empty.
    BOOL TakeCurrentRow()
    {
        const BOOL added = AddResultRow(m_currentRow);
        m_currentRow.clear();
        return added;
    }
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
    std::vector<StoredRow> m_results;

private:
    static std::pair<LONGLONG, LONGLONG> Span(const typename StoredRow::Fields& item) { return {item.Start, item.End}; }
    // Where the last drawing of a row began, and the row it read.
    struct DrawStart {
        const void* items = nullptr;
        std::size_t count = 0;
        LONGLONG position = 0;
        std::size_t index = 0;
    };
    mutable std::vector<DrawStart> m_drawStarts;  // by result row
    Item m_item;
    Row m_currentRow;
};

using CItemRows = CItemRowsOf<TextItem>;
