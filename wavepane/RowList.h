#pragma once
// The display's row array: top-level rows (plug-in and bus rows) and, directly after an expanded
// bus row, its channel rows. The list owns the top-level rows and deletes each one it removes;
// channel rows belong to their bus row.
#include <vector>

#include "BusDef.h"
#include "IWaveRow.h"
#include "wavepane/WavePaneExport.h"
#include "wavepane/WaveRow.h"

class WAVEPANE_API CRowList {
public:
    CRowList() = default;
    ~CRowList();
    CRowList(const CRowList&) = delete;
    CRowList& operator=(const CRowList&) = delete;

    int Count() const { return static_cast<int>(m_rows.size()); }
    IWaveRow* At(int index) const { return m_rows[static_cast<size_t>(index)]; }
    const std::vector<IWaveRow*>& Rows() const { return m_rows; }
    // The display's own rows at an index, or null for another kind (or an index out of range).
    CBusRow* BusAt(int index) const;
    CChannelRow* ChannelAt(int index) const;

    // A channel row goes to array index `position`; any other row before top-level row number
    // `position`, or to the end when there are not that many, followed by its channel rows when it
    // is an expanded bus row. Returns the row's array index, or -1 (the row stays the caller's)
    // when position lies below 0 or above the array's count.
    int Insert(int position, IWaveRow* row);
    // Takes out a bus row's channel rows, then the row itself, deleting it unless it is a channel
    // row. False when index lies out of range.
    bool Remove(int index);
    void RemoveAll();
    void RemovePlugRows();
    // The top-level position of the row at an array index (the number of top-level rows before it).
    int TopLevelPosition(int index) const;

    // Matches the bus rows to the bus array: each bus takes the first row of an equal mask that no
    // other bus has taken (the row already showing that bus first), else gets a new row at the end;
    // rows left without a bus are removed. Plug-in rows stay.
    void Rebuild(const RowContext* context);

    // Toggles a bus row's expanded flag, taking its channel rows out of the array or putting them
    // back after it in order.
    void ToggleExpanded(int index);
    // Moves the row at s (with its channel rows when it is an expanded bus row) to before the row
    // at c (c = Count() drops below the last row). Nothing moves when c is a channel row.
    void Drop(int s, int c);
    // Inserts a new bus row before (or after) the top-level row shown at array index i, whatever
    // channel rows lie above it. Returns the new row's array index.
    int InsertBusNear(int i, bool after, CBusRow* row);
    // Deletes the channel row at array index: its channel is cleared from its bus row's mask and
    // from the host's bus mask; a bus left with one channel loses its channel rows. False when the
    // row is not a channel row.
    bool DeleteChannel(int index);

    // Pixels from the top of the content to the top of row index (index = Count(): the bottom).
    int RowTop(int index) const;
    // The row containing content y (top < y <= top + height), or -1.
    int RowAtY(int y) const;

private:
    void TakeOutChannelRows(CBusRow* bus);
    void PutBackChannelRows(int busIndex);
    std::vector<IWaveRow*> m_rows;
};
