/*
 * Keeps the editable bus rows behind the bus page, apart from the working list that was last
 * accepted. LoadWorkingList copies buses into the rows, the edit methods change only the rows, and
 * Validate turns them back into buses if all of them pass. SetChannels decides which channels have
 * a column, and through that which bits can be checked, are counted and reach a bus.
 */
#include "setup/BusPageModel.h"

#include <algorithm>
#include <set>

#include "platform/core/Trace.h"

namespace {

// Size of the channel mask, which bounds the bit numbers that may be tested.
constexpr int kAllChannels = static_cast<int>(ChannelMask::kChannels);

bool IsChannel(int channel) { return channel >= 0 && channel < kAllChannels; }

}  // namespace

const char* BusPageMessageText(BusPageMessage message)
{
    switch (message) {
    case kBusNameEmpty: return "不能为空值，请重新输入一个";
    case kBusWithoutChannel: return "每一条总线至少要有一位!";
    case kBusNameTwice: return "至少有两条总线名称相同，所有总线名称必须唯一";
    }
    return "";
}

// Columns run from the highest channel down. With pods 0-7 and 8-15 the last pod comes first:
// channels 15 to 8 are captioned 7 to 0, then channels 7 to 0 again 7 to 0. Without pods the
// caption is the channel number itself.
void CBusPageModel::SetChannels(int channelCount, const ChannelMask& present, const std::vector<PodInfo>& pods)
{
    m_columns.clear();
    auto add = [&](int channel, int numberInGroup) {
        // The range is tested first, so a negative or too large channel from a pod never reaches
        // the mask.
        if (IsChannel(channel) && channel < channelCount && present.test(static_cast<size_t>(channel)))
            m_columns.push_back({channel, numberInGroup});
    };
    if (pods.empty()) {
        for (int channel = channelCount - 1; channel >= 0; --channel)
            add(channel, channel);
    } else {
        for (auto pod = pods.rbegin(); pod != pods.rend(); ++pod) {
            for (int channel = pod->LastChannel; channel >= pod->FirstChannel; --channel)
                add(channel, channel - pod->FirstChannel);
        }
    }
}

// Gives -1 for the name and bit count columns and for columns past the last channel; callers use
// that to tell check cells from the rest.
int CBusPageModel::ChannelOfColumn(int column) const
{
    const int index = column - kFirstChannelColumn;
    if (index < 0 || index >= static_cast<int>(m_columns.size())) return -1;
    return m_columns[static_cast<size_t>(index)].channel;
}

CString CBusPageModel::ColumnCaption(int column) const
{
    const int index = column - kFirstChannelColumn;
    if (index < 0 || index >= static_cast<int>(m_columns.size())) return CString();
    CString caption;
    caption.Format("%d", m_columns[static_cast<size_t>(index)].numberInGroup);
    return caption;
}

// Fills the rows without touching the changed flag, so loading neither counts as an edit nor
// clears an earlier one.
void CBusPageModel::LoadWorkingList(const BusArray& buses)
{
    m_working = buses;
    m_rows.clear();
    for (const BusDef& bus : buses)
        m_rows.push_back({bus.Name, bus.Mask});
}

bool CBusPageModel::IsChecked(int row, int column) const
{
    const int channel = ChannelOfColumn(column);
    return channel >= 0 && Row(row).channels.test(static_cast<size_t>(channel));
}

CString CBusPageModel::BitCountText(int row) const
{
    // Only the channels the page shows count, as only they make the bus on leaving the page.
    int count = 0;
    for (const Column& column : m_columns)
        count += Row(row).channels.test(static_cast<size_t>(column.channel)) ? 1 : 0;
    CString text;
    text.Format("%d", count);
    return text;
}

void CBusPageModel::Click(int row, int column)
{
    // Set before the column is looked at, because the page also reports clicks on cells without a
    // check.
    m_changed = true;
    const int channel = ChannelOfColumn(column);
    if (channel < 0 || row < 0 || row >= GetRowCount()) return;
    m_rows[static_cast<size_t>(row)].channels.flip(static_cast<size_t>(channel));
}

// Gives the clicked cell and all cells to its right one value, the opposite of the clicked one's.
// With columns for channels 7 to 0, a right click on an unchecked channel 3 checks 3, 2, 1 and 0.
void CBusPageModel::RightClickChannels(int row, int column)
{
    if (ChannelOfColumn(column) < 0 || row < 0 || row >= GetRowCount()) return;
    m_changed = true;
    // Read before the loop, whose first step overwrites the clicked cell.
    const bool value = !IsChecked(row, column);
    for (int c = column; c < GetColumnCount(); ++c)
        m_rows[static_cast<size_t>(row)].channels.set(static_cast<size_t>(ChannelOfColumn(c)), value);
}

void CBusPageModel::Rename(int row, const char* name)
{
    // A bad row throws here, before the list is marked as changed.
    m_rows.at(static_cast<size_t>(row)).name = name;
    m_changed = true;
}

// Uses the lowest free number: with 0 and 2 taken the new bus gets 1. The row starts without
// channels, so Validate refuses it until one is checked.
int CBusPageModel::InsertRow()
{
    std::set<CString> used;
    for (const BusPageRow& row : m_rows)
        used.insert(row.name);
    CString name;
    // Ends after at most one try more than there are rows, since each row can block only one
    // number.
    for (int n = 0;; ++n) {
        name.Format("%s%d", BusDef::kDefaultName, n);
        if (used.count(name) == 0) break;
    }
    m_rows.push_back({name, ChannelMask{}});
    m_changed = true;
    return GetRowCount() - 1;
}

int CBusPageModel::DeleteRows(std::vector<int> selected)
{
    // Sorted, without duplicates and within range, so that each index removes exactly one row.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::erase_if(selected, [&](int row) { return row < 0 || row >= GetRowCount(); });
    if (selected.empty()) return -1;
    // Goes from the highest index down, so an erase does not shift the rows still to be removed.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row)
        m_rows.erase(m_rows.begin() + *row);
    m_changed = true;
    if (m_rows.empty()) return -1;
    // The row before the last removed one, counted after the removal.
    const int removedBefore = static_cast<int>(selected.size()) - 1;
    // Deleting rows 1 and 3 of five gives 3 - 1 - 1 = 1, where old row 2 now stands. Deleting only
    // row 0 gives -1, which the clamp raises to 0.
    return std::clamp(selected.back() - removedBefore - 1, 0, GetRowCount() - 1);
}

BOOL CBusPageModel::MoveUp(int row)
{
    if (row <= 0 || row >= GetRowCount()) return FALSE;
    std::swap(m_rows[static_cast<size_t>(row)], m_rows[static_cast<size_t>(row - 1)]);
    return TRUE;
}

// Moving a row down is moving the next one up. For the last row, row + 1 equals the row count and
// MoveUp refuses.
BOOL CBusPageModel::MoveDown(int row) { return MoveUp(row + 1); }

// Works on copies and stops at the first bad row, so a refusal leaves both the rows and the
// working list untouched.
BusPageCheck CBusPageModel::Validate()
{
    // All names are trimmed beforehand, because each row is compared with the rows after it; "A"
    // and "A " count as the same name.
    std::vector<CString> names;
    for (const BusPageRow& row : m_rows) {
        CString name = row.name;
        name.Trim();
        names.push_back(name);
    }
    BusArray buses;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        BusPageMessage message{};
        bool bad = false;
        // Only bits with a column are taken over, so a row whose checked channels are all hidden
        // counts as having none.
        ChannelMask mask;
        for (const Column& column : m_columns) {
            if (m_rows[i].channels.test(static_cast<size_t>(column.channel)))
                mask.set(static_cast<size_t>(column.channel));
        }
        // One message per row: an empty name comes before a repeated one, and that before missing
        // channels. A repeated name is reported at its first row, so "A", "B", "A" points to row
        // 0.
        if (names[i].IsEmpty()) {
            message = kBusNameEmpty;
            bad = true;
        } else if (std::find(names.begin() + static_cast<long>(i) + 1, names.end(), names[i]) != names.end()) {
            message = kBusNameTwice;
            bad = true;
        } else if (mask.none()) {
            message = kBusWithoutChannel;
            bad = true;
        }
        if (bad) {
            VYN_TRACE("setup", "bus row %zu \"%s\" refused: %u", i, names[i].GetString(), static_cast<UINT>(message));
            return {.valid = false, .row = static_cast<int>(i), .message = message};
        }
        buses.push_back(BusDef{.Mask = mask, .Name = names[i], .Flag = 1});
    }
    // The trimmed names go back into the rows only now that every row has passed.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].name = names[i];
    m_working = std::move(buses);
    return {};
}
