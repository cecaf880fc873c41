#pragma once
// What a rectangle selected in the waveform area means: its sample range, the sample words the
// host searches for, the text shown beside it; and the edge a dragged mark snaps to, and the
// value tooltip.
#include <vector>

#include "ChannelMask.h"
#include "ISampleSource.h"
#include "IWavePane.h"
#include "platform/core/CString.h"
#include "wavepane/TimeBase.h"
#include "wavepane/WavePaneExport.h"

// start = PixelsToSamples(scroll + left), end = PixelsToSamples(scroll + right); end at most the
// last sample, start at most end.
WAVEPANE_API void SelectionRange(const TimeBase& base, LONGLONG scroll, int left, int right, LONGLONG sourceEnd,
                                 LONGLONG& start, LONGLONG& end);
// The sample at start, then the sample at each change under mask up to end: 21 words at most.
WAVEPANE_API void CollectSelectionWords(ISampleSource& source, WaveSelection& selection);

// A row the selection touched, as the selection text sees it.
struct WAVEPANE_API SelectedRow {
    int kind = 0;  // WaveRowKind
    CString name;
    ChannelMask channels;  // bus mask or channel mask
};
// "Selected Width=...\nSet Quick Trigger /Find=\n\t" then one "<name>=..." per bus or channel row,
// joined by " and\n\t"; empty without words or rows. widthText is the formatted width.
WAVEPANE_API CString SelectionText(const WaveSelection& selection, const std::vector<SelectedRow>& rows,
                                   const CString& widthText);

enum class MarkDrag { None = 0, Left = 1, Right = 2 };
// The edge a mark dragged to s snaps to in a row of channels M: moving left the previous change
// (plus one: the first sample of the stretch s lies in), moving right the next change; -1 when
// there is none or s lies at or past the end.
WAVEPANE_API LONGLONG SnapPosition(ISampleSource& source, const ChannelMask& channels, LONGLONG s, MarkDrag direction);

// The value tooltip of a row at sample s: "<name>=0x<hex>(<decimal>)\n<widthLabel>=<width>",
// the run width formatted by formatWidth from the surrounding changes.
WAVEPANE_API CString ValueTipText(ISampleSource& source, const TimeBase& base, const CString& name,
                                  const ChannelMask& channels, LONGLONG s, const CString& widthLabel);
