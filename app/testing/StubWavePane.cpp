/*
 * Keeps wave rows, marks and view settings in memory and counts the calls that tests check. Rows
 * passed to InsertRow are owned here until they are removed or the pane goes. SerializeView writes
 * and reads one fixed sequence of fields, and can be told to fail partway through a read.
 */
#include "testing/StubWavePane.h"

#include "platform/core/CArchive.h"

namespace vyn::testing {

StubWavePane::StubWavePane() { marks = {{10, 0x0000FF, " T ", 0}, {40, 0xFF00FF, "M1", 0}, {70, 0x00FFFF, "M2", 0}}; }

StubWavePane::~StubWavePane() = default;

int StubWavePane::InsertRow(int position, IWaveRow* row)
{
    if (position < 0 || position > static_cast<int>(m_rows.size())) return -1;
    // Recorded for good: removing the row later leaves this entry. A refused position returns -1
    // before this, and the caller still owns the row.
    inserted.push_back({position, row->GetName()});
    m_rows.emplace(m_rows.begin() + position, row);
    return position;
}

BOOL StubWavePane::RemoveRow(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return FALSE;
    // Erasing the pointer also deletes the row.
    m_rows.erase(m_rows.begin() + index);
    return TRUE;
}

void StubWavePane::RemovePlugRows()
{
    ++removePlugRowsCalls;
    std::erase_if(m_rows, [](const std::unique_ptr<IWaveRow>& row) { return row->GetKind() == kWaveRowPlug; });
}

// The display's section: colours, grid flags, rate, channel count, tree and splitter widths, zoom,
// the marks (colour, position, name), then the bus rows (none here).
void StubWavePane::SerializeView(CArchive* ar)
{
    ++serializeViewCalls;
    if (ar->IsStoring()) {
        *ar << static_cast<int>(background) << 0 << 0x5A5A5A << 0xFFFFFF << 0x404040 << gridFlags << sampleRate
            << channelCount << treeWidth << splitterWidth << zoom << static_cast<int>(marks.size());
        for (const WaveMark& mark : marks)
            *ar << static_cast<int>(mark.colour) << mark.position << mark.name;
        *ar << 0;
        return;
    }
    int reads = 0;
    auto step = [&] {
        // With failReadAfter 2 the two header reads pass and the step before the first mark
        // throws, when the settings are already replaced and the old marks cleared.
        if (failReadAfter >= 0 && reads++ >= failReadAfter) throw CArchiveException(CArchiveException::endOfFile);
    };
    // Face, highlight and shadow are read only to keep the stream in step; their values are
    // dropped.
    int colour = 0, face = 0, grid = 0, highlight = 0, shadow = 0, count = 0;
    step();
    *ar >> colour >> face >> grid >> highlight >> shadow >> gridFlags;
    background = static_cast<COLORREF>(colour);
    step();
    *ar >> sampleRate >> channelCount >> treeWidth >> splitterWidth >> zoom >> count;
    // Tested before the cast below, which would turn a negative count into a huge one.
    if (count < 0) throw CArchiveException(CArchiveException::badIndex);
    // Reckons at least 13 bytes per mark, so a count of 100 needs 1300 left before the loop
    // starts.
    ar->EnsureRemaining(static_cast<ULONGLONG>(count) * 13);
    marks.clear();
    for (int i = 0; i < count; ++i) {
        step();
        WaveMark mark;
        int markColour = 0;
        *ar >> markColour >> mark.position >> mark.name;
        mark.colour = static_cast<COLORREF>(markColour);
        marks.push_back(mark);
    }
    int busRows = 0;
    *ar >> busRows;
}

}  // namespace vyn::testing
