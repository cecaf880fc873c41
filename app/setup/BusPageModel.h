#pragma once
// The bus page of the setup sheet without its window: the rows of buses with one check column
// per present channel, the editing commands, and the validation that turns the rows back into
// the working bus list.
#include <vector>

#include "BusDef.h"
#include "DeviceRecords.h"
#include "platform/core/CString.h"

inline constexpr int kBusNameColumn = 0;
inline constexpr int kBitCountColumn = 1;
inline constexpr int kFirstChannelColumn = 2;

// Why the rows cannot become the working list, with the system's message for it.
enum BusPageMessage : UINT {
    kBusNameEmpty = 61447,       // "不能为空值，请重新输入一个"
    kBusWithoutChannel = 61448,  // "每一条总线至少要有一位!"
    kBusNameTwice = 61449,       // "至少有两条总线名称相同，所有总线名称必须唯一"
};
const char* BusPageMessageText(BusPageMessage message);

struct BusPageRow {
    CString name;
    ChannelMask channels;
};

struct BusPageCheck {
    bool valid = true;
    int row = -1;  // the offending row, to select
    BusPageMessage message = kBusNameEmpty;
};

class CBusPageModel {
public:
    // The device's channels: the present-channel mask (every channel when the device reports no
    // group) and the present probe groups. Rebuilds the check columns.
    void SetChannels(int channelCount, const ChannelMask& present, const std::vector<PodInfo>& pods);

    int GetColumnCount() const { return kFirstChannelColumn + static_cast<int>(m_columns.size()); }
    // The channel of a check column, from the highest channel of the last group down to the first
    // of the first group; -1 for the name and bit-count columns or beyond the last.
    int ChannelOfColumn(int column) const;
    // A check column's caption: the channel's number within its group.
    CString ColumnCaption(int column) const;

    // Entering the page: the rows from the working list.
    void LoadWorkingList(const BusArray& buses);
    const BusArray& WorkingList() const { return m_working; }

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const BusPageRow& Row(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    bool IsChecked(int row, int column) const;
    CString BitCountText(int row) const;

    // A click in the report control: a check column toggles. Every click marks the page changed.
    void Click(int row, int column);
    // A right click on a check column sets it and every column after it to the opposite of the
    // clicked one's state.
    void RightClickChannels(int row, int column);
    void Rename(int row, const char* name);

    // Appends a row named "MyBus%d" with the smallest unused number and no channel; returns it
    // (the row whose name editing starts).
    int InsertRow();
    // Removes the selected rows; returns the row to focus: the one before the last removed row,
    // the first at least (-1 when no row is left or nothing was selected).
    int DeleteRows(std::vector<int> selected);
    // Swap with the neighbour; FALSE at the list's ends. Does not mark the page changed.
    BOOL MoveUp(int row);
    BOOL MoveDown(int row);

    bool IsChanged() const { return m_changed; }

    // Leaving the page or OK: names trimmed, every name given and unique, every row with a
    // channel; then the rows become the working list (flag 1). Otherwise the working list stays
    // and the check names the row to select.
    BusPageCheck Validate();

private:
    struct Column {
        int channel;
        int numberInGroup;
    };
    std::vector<Column> m_columns;
    std::vector<BusPageRow> m_rows;
    BusArray m_working;
    bool m_changed = false;
};
