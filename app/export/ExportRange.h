#pragma once
// The export's settings as the save dialog leaves them, and the range they select.
#include <limits>
#include <utility>

#include "IWavePane.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

enum ExportRangeMode : int { kRangeByTime = 1, kRangeByMarks = 2 };
enum CsvFormat : int { kCsvEverySampleWithTime = 0, kCsvEverySample = 1, kCsvPerChange = 2 };

inline constexpr LONGLONG kEndOfCapture = std::numeric_limits<LONGLONG>::max();

struct ExportSettings {
    int RangeMode = kRangeByMarks;
    LONGLONG FromPos = 0;  // a time range, in samples
    LONGLONG ToPos = 0;
    int FromMark = 0;  // 0 the start of the data, n mark n-1
    int ToMark = 0;    // 0 the end of the data, n mark n-1
    const WaveMarkArray* Marks = nullptr;
    float SampleRate = 0.0f;
    int CsvFormat = kCsvPerChange;
    CString FilePath;
    int IsCsv = 0;
};

// Start and end of the export in samples; kEndOfCapture stands for the end of the capture. An end
// of 0 or below, or equal to the start, means the end of the capture; a range given backwards is
// turned round. A mark that no longer exists, or marks no sample (the trigger mark of a capture
// without a trigger, which the save dialog does not offer), counts as the start or the end of the data.
std::pair<LONGLONG, LONGLONG> GetExportRange(const ExportSettings& settings);

// Reads "<number><unit>" with the unit "s", "ms", "us", "ns" or "ps" (either case) into seconds.
// TRUE only when the whole number part was read; seconds holds what was read in any case.
BOOL ParseTimeText(const CString& text, double* seconds);
