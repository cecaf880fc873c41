#pragma once
// The display rows' records in the display section of the capture document: integers 32-bit
// little-endian, strings the archive's counted strings. A bus row's record holds no count of its
// channel rows: the reader derives it from the mask (none for one channel, else one per channel).
#include <vector>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "wavepane/WavePaneExport.h"

class CArchive;

// The part every display row writes: format (the tag on reading), height, name, kind.
struct WAVEPANE_API RowRecord {
    int format = 0;
    int tag = 0;
    int height = 25;
    CString name;
    int kind = 0;

    // Writing sets the tag to the format first; reading takes the first int as the tag and as the
    // format when it lies in 0..3 (else format 0).
    void Serialize(CArchive& ar);
};

struct WAVEPANE_API ChannelRowRecord {
    RowRecord row;
    COLORREF colour = 0xFFFFFF;
    void Serialize(CArchive& ar);
};

struct WAVEPANE_API BusRowRecord {
    RowRecord row;
    ChannelMask mask;
    int expanded = 1;
    COLORREF colour = 0xFFFFFF;
    int busIndex = 0;
    std::vector<ChannelRowRecord> channels;

    // How many channel records follow a bus record of this mask.
    static int ChannelRecordCount(const ChannelMask& mask);
    // The channel record k as a new bus row would make it.
    static ChannelRowRecord DefaultChannel(const CString& busName, int k);
    // Writes exactly ChannelRecordCount(mask) channel records (padding with defaults or leaving
    // out extras), so that a reader always stays in step with the file.
    void Serialize(CArchive& ar);
};
