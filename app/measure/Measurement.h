#pragma once
// The measurements between two marks: their texts, computed from the capture by stepping from
// change to change of the measured signal only.
#include <optional>

#include "BusDef.h"
#include "IWavePane.h"
#include "document/VynTraceDoc.h"

class ISampleSource;

using MeasureItem = MeasureRecord;  // FromName, ToName, SignalName and Kind of one measurement

enum MeasureKind : int {
    kMeasureInterval = 0,
    kMeasureFrequency = 1,
    kMeasureDutyRatio = 2,
    kMeasureEdges = 3,
    kMeasureRisingEdges = 4,
    kMeasureFallingEdges = 5,
    kMeasureMinPulseWidth = 6,
    kMeasureKinds = 7,
};

// The channels of a signal: the first bus of that name, else for "base[j]" the j-th channel
// (from the lowest) of the bus "base". Nothing when neither exists.
std::optional<ChannelMask> ResolveSignal(const CString& name, const BusArray& buses);

// Index of the first mark of that name, or -1.
int FindMark(const WaveMarkArray& marks, const CString& name);

// The measurement's text; nothing when one of its marks no longer exists or is the trigger mark
// of a capture that did not trigger. An unknown kind or a signal that does not resolve gives an
// empty text.
std::optional<CString> MeasureText(const MeasureItem& item, const WaveMarkArray& marks, const BusArray& buses,
                                   ISampleSource& source, float sampleRate);

// Removes the measurements whose marks no longer exist, on the thread that removed the mark; the
// number removed (the caller marks the document modified when it is not 0).
int RemoveMeasurementsWithoutMarks(MeasureList& list, const WaveMarkArray& marks);
