/*
 * Writes and reads the display's state as an untagged run of values, so the order of the calls is
 * the file format. Fixed fields come first, then the marks and the bus rows, each led by a count.
 * Storing and loading are separate branches that must be changed together. Counts pass through one
 * check before memory is set aside for them.
 */
#include "wavepane/DisplaySection.h"

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace {

constexpr COLORREF kTriggerColour = 0x0000FF;
// The fewest bytes a mark and a bus row take in the file: the bound for a count read from it.
constexpr ULONGLONG kSmallestMark = 4 + 8 + 1;
// Must not exceed what the shortest valid row takes, or a good file would be refused for lack of
// bytes.
constexpr ULONGLONG kSmallestBusRow = 4 + 4 + 1 + 4 + 32 + 4 + 4 + 4;

void WriteColour(CArchive& ar, COLORREF colour) { ar << static_cast<int>(colour); }
COLORREF ReadColour(CArchive& ar)
{
    int value = 0;
    ar >> value;
    return static_cast<COLORREF>(value);
}

// A count read from the file: never negative and never more items than the bytes left can hold.
int ReadCount(CArchive& ar, ULONGLONG smallestItem, const char* what)
{
    int count = 0;
    ar >> count;
    // Has to come before the cast below, which would turn -1 into a huge unsigned number.
    if (count < 0) {
        VYN_TRACE("wavepane", "display section: %s count %d is negative", what, count);
        throw CArchiveException(CArchiveException::badIndex);
    }
    // A count of 1000 marks needs at least 13000 bytes still to come. The product is formed in 64
    // bits, so no int count can overflow it.
    ar.EnsureRemaining(static_cast<ULONGLONG>(count) * smallestItem);
    return count;
}

void SerializeMark(CArchive& ar, WaveMark& mark)
{
    if (ar.IsStoring()) {
        WriteColour(ar, mark.colour);
        ar << static_cast<long long>(mark.position) << mark.name;
        return;
    }
    mark.colour = ReadColour(ar);
    long long position = 0;
    ar >> position >> mark.name;
    mark.position = position;
    mark.group = 0;
}

}  // namespace

WaveMark MakeTriggerMark(LONGLONG position)
{
    WaveMark mark;
    mark.position = position;
    mark.colour = kTriggerColour;
    mark.name = kTriggerMarkName;
    return mark;
}

void DisplaySection::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteColour(ar, background);
        WriteColour(ar, face);
        WriteColour(ar, grid);
        WriteColour(ar, highlight);
        WriteColour(ar, shadow);
        ar << gridFlags << rate << channelCount << treeWidth << splitterWidth << zoom;
        ar << static_cast<int>(marks.size());
        for (WaveMark& mark : marks)
            SerializeMark(ar, mark);
        ar << static_cast<int>(rows.size());
        for (BusRowRecord& row : rows)
            row.Serialize(ar);
        return;
    }
    // Values go straight into the members, so an exception further on leaves the section partly
    // overwritten.
    background = ReadColour(ar);
    face = ReadColour(ar);
    grid = ReadColour(ar);
    highlight = ReadColour(ar);
    shadow = ReadColour(ar);
    ar >> gridFlags >> rate >> channelCount >> treeWidth >> splitterWidth >> zoom;
    marks.assign(static_cast<size_t>(ReadCount(ar, kSmallestMark, "mark")), WaveMark{});
    for (WaveMark& mark : marks)
        SerializeMark(ar, mark);
    rows.assign(static_cast<size_t>(ReadCount(ar, kSmallestBusRow, "bus row")), BusRowRecord{});
    for (BusRowRecord& row : rows)
        row.Serialize(ar);
}
