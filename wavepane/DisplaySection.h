#pragma once
// The display's section of the capture document, as plain data: colours, grid flags, sample rate,
// layout, zoom, marks and bus rows. The control copies its state into one (a snapshot that a
// worker thread may write while the UI goes on) and takes its state back from one after reading.
#include <vector>

#include "IWavePane.h"
#include "platform/core/Types.h"
#include "wavepane/RowRecord.h"
#include "wavepane/WavePaneExport.h"

class CArchive;

struct WAVEPANE_API DisplaySection {
    COLORREF background = 0;
    COLORREF face = 0;  // stored for the file's sake; ignored on reading
    COLORREF grid = 0;
    COLORREF highlight = 0;
    COLORREF shadow = 0;
    int gridFlags = 0;  // bit 2: inverse display
    float rate = 0;     // 0 without a time base
    int channelCount = 0;
    int treeWidth = 0;
    int splitterWidth = 0;
    int zoom = 0;
    WaveMarkArray marks;             // the group is not stored and reads as 0
    std::vector<BusRowRecord> rows;  // the bus rows only; plug-in rows are not stored

    // Throws CArchiveException on a short or malformed section; counts are checked against what
    // remains before anything is allocated.
    void Serialize(CArchive& ar);
};

// The mark 0 that a display starts with and that a section without marks gets back.
WAVEPANE_API WaveMark MakeTriggerMark(LONGLONG position);
