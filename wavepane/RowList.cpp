/*
 * Keeps the rows in display order in one flat list: bus and plug-in rows at top level, and the
 * channel rows of an expanded bus directly after it. The list deletes the top-level rows it
 * removes, while channel rows belong to their bus and are only taken out and put back. Methods
 * that expand, move or remove a bus must therefore keep its channel rows with it. Some positions
 * count list entries and others only top-level rows; TopLevelPosition converts the first into the
 * second.
 */
#include "wavepane/RowList.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {

bool IsTopLevel(IWaveRow* row) { return row->GetKind() != kWaveRowChannel; }

}  // namespace

CRowList::~CRowList() { RemoveAll(); }

CBusRow* CRowList::BusAt(int index) const
{
    if (index < 0 || index >= Count() || At(index)->GetKind() != kWaveRowBus) return nullptr;
    return dynamic_cast<CBusRow*>(At(index));
}

CChannelRow* CRowList::ChannelAt(int index) const
{
    if (index < 0 || index >= Count() || At(index)->GetKind() != kWaveRowChannel) return nullptr;
    return dynamic_cast<CChannelRow*>(At(index));
}

int CRowList::TopLevelPosition(int index) const
{
    int position = 0;
    for (int i = 0; i < index && i < Count(); ++i)
        if (IsTopLevel(At(i))) ++position;
    return position;
}

// For a channel row, position is an index in the list; for other rows it counts top-level rows.
// With a bus, its two channel rows and a plug-in row, position 1 becomes index 3, before the
// plug-in row. A position beyond the last top-level row appends. On -1 the list has not taken the
// row.
int CRowList::Insert(int position, IWaveRow* row)
{
    if (!row || position < 0 || position > Count()) return -1;
    if (row->GetKind() == kWaveRowChannel) {
        m_rows.insert(m_rows.begin() + position, row);
        return position;
    }
    int index = Count();
    for (int i = 0, topLevel = 0; i < Count(); ++i) {
        if (!IsTopLevel(At(i))) continue;
        if (topLevel++ == position) {
            index = i;
            break;
        }
    }
    m_rows.insert(m_rows.begin() + index, row);
    // A bus that arrives expanded brings its channel rows along, as its expanded state requires.
    if (CBusRow* bus = BusAt(index); bus && bus->IsExpanded()) PutBackChannelRows(index);
    return index;
}

void CRowList::TakeOutChannelRows(CBusRow* bus)
{
    // Finds the rows by their parent and not by their place, so a collapsed bus simply has none to
    // take out.
    std::erase_if(m_rows, [bus](IWaveRow* row) {
        const auto* channel = row->GetKind() == kWaveRowChannel ? dynamic_cast<CChannelRow*>(row) : nullptr;
        return channel && channel->GetParent() == bus;
    });
}

void CRowList::PutBackChannelRows(int busIndex)
{
    CBusRow* bus = BusAt(busIndex);
    // The channel rows must not be in the list already, or they would appear twice.
    for (int k = 0; k < bus->ChannelRowCount(); ++k)
        m_rows.insert(m_rows.begin() + busIndex + 1 + k, bus->ChannelRowAt(k));
}

bool CRowList::Remove(int index)
{
    if (index < 0 || index >= Count()) return false;
    IWaveRow* row = At(index);
    // The channel rows leave first; otherwise the list would still hold rows of a deleted bus.
    if (auto* bus = BusAt(index)) TakeOutChannelRows(bus);
    std::erase(m_rows, row);
    if (row->GetKind() != kWaveRowChannel) delete row;
    return true;
}

void CRowList::RemoveAll()
{
    // One call may take out several rows, so this starts from the front again each time.
    while (Count() > 0)
        Remove(0);
}

void CRowList::RemovePlugRows()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count() && At(i)->GetKind() == kWaveRowPlug) Remove(i);
}

// Matches the existing bus rows to the bus definitions by mask, so that a row keeps its place and
// expanded state when buses are renamed or renumbered. Definitions without a match get a new row
// at the end, and bus rows left over are removed. Without a context all bus rows go and the
// plug-in rows stay.
void CRowList::Rebuild(const RowContext* context)
{
    const int busCount = context && context->buses ? static_cast<int>(context->buses->size()) : 0;
    std::vector<CBusRow*> claimed;
    auto isClaimed = [&claimed](CBusRow* row) {
        return std::find(claimed.begin(), claimed.end(), row) != claimed.end();
    };
    for (int b = 0; b < busCount; ++b) {
        const BusDef& bus = (*context->buses)[static_cast<size_t>(b)];
        CBusRow* match = nullptr;
        for (int i = 0; i < Count(); ++i) {
            CBusRow* row = BusAt(i);
            // A claimed row is passed over, so two buses with the same mask get a row each.
            if (!row || isClaimed(row) || row->GetMask() != bus.Mask) continue;
            // The first row with the right mask will do, but one that also has the same bus index
            // is preferred.
            if (!match || row->GetBusIndex() == b) match = row;
            if (row->GetBusIndex() == b) break;
        }
        if (match) {
            match->SetName(bus.Name);
            match->SetBusIndex(b);
            match->RenameChannelRows();
        } else {
            match = new CBusRow(context, b);
            Insert(Count(), match);
        }
        claimed.push_back(match);
    }
    // Backwards, because removing a bus also takes the channel rows after it; the indexes still to
    // visit stay valid.
    for (int i = Count() - 1; i >= 0; --i)
        if (CBusRow* row = BusAt(i); row && !isClaimed(row)) Remove(i);
}

void CRowList::ToggleExpanded(int index)
{
    CBusRow* bus = BusAt(index);
    if (!bus) return;
    bus->SetExpanded(!bus->IsExpanded());
    if (bus->IsExpanded())
        PutBackChannelRows(index);
    else
        TakeOutChannelRows(bus);
}

void CRowList::Drop(int s, int c)
{
    if (s < 0 || s >= Count() || c < 0 || c > Count()) return;
    // A drop between a bus and its channel rows would part them.
    if (c < Count() && At(c)->GetKind() == kWaveRowChannel) return;
    IWaveRow* row = At(s);
    if (row->GetKind() == kWaveRowChannel) return;
    CBusRow* bus = BusAt(s);
    // An expanded bus moves as one piece with its channel rows.
    const int taken = bus && bus->IsExpanded() ? 1 + bus->ChannelRowCount() : 1;
    if (s < c && c < s + taken) return;  // onto its own channel rows
    std::vector<IWaveRow*> moving(m_rows.begin() + s, m_rows.begin() + s + taken);
    m_rows.erase(m_rows.begin() + s, m_rows.begin() + s + taken);
    // A plug-in row lands before the row that was at c; so does a bus row, c counted after it and
    // its channel rows were taken out.
    int at = c;
    // Taking the rows out shifts c. For an expanded bus at 0 with two channel rows and a plug-in
    // row at 3, a drop at 4 becomes 1, behind the plug-in row.
    if (s < c) at = bus ? c - taken : c - 1;
    m_rows.insert(m_rows.begin() + at, moving.begin(), moving.end());
}

int CRowList::InsertBusNear(int i, bool after, CBusRow* row)
{
    // With an expanded bus at index 0, inserting after it gives top-level position 1, which Insert
    // places behind the bus's channel rows.
    int position = TopLevelPosition(i);
    if (after && i >= 0 && i < Count()) ++position;
    return Insert(std::min(position, Count()), row);
}

bool CRowList::DeleteChannel(int index)
{
    CChannelRow* channel = ChannelAt(index);
    if (!channel) return false;
    CBusRow* bus = channel->GetParent();
    const ChannelMask cleared = ~channel->ChannelSet();
    // The channel leaves both masks; a bit that was clear stays clear.
    bus->SetMask(bus->GetMask() & cleared);
    // The definition changes with the row, so that Rebuild, which compares masks, still finds this
    // row.
    if (const RowContext* context = bus->Context(); BusDef* def = context ? context->Bus(bus->GetBusIndex()) : nullptr)
        def->Mask &= cleared;
    // The list lets go of the row before the bus deletes it.
    m_rows.erase(m_rows.begin() + index);
    bus->DeleteChannelRow(channel->GetChannel());
    if (BusRowRecord::ChannelRecordCount(bus->GetMask()) == 0 && bus->ChannelRowCount() > 0) {
        // One channel left: the bus is drawn as that channel and has no channel rows, as a reader
        // of the file derives from its mask.
        TakeOutChannelRows(bus);
        while (bus->ChannelRowCount() > 0)
            bus->DeleteChannelRow(0);
    }
    return true;
}

int CRowList::RowTop(int index) const
{
    int top = 0;
    for (int i = 0; i < index && i < Count(); ++i)
        top += At(i)->GetHeight();
    return top;
}

int CRowList::RowAtY(int y) const
{
    int top = 0;
    for (int i = 0; i < Count(); ++i) {
        const int height = At(i)->GetHeight();
        // A row covers the y values above its top up to and including its bottom: with rows 25
        // high, 25 is row 0 and 26 is row 1, while 0 hits none.
        if (top < y && y <= top + height) return i;
        top += height;
    }
    return -1;
}
