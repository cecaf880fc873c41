#pragma once
// The two export formats, written from a sample source by stepping from change to change: the
// binary file (one record of the sample's first bytes per position) and the CSV table (bus values
// with a time column). The writers throw CFileException when the file cannot be written.
#include "BusDef.h"
#include "export/CsvText.h"
#include "export/ExportRange.h"
#include "platform/core/Types.h"

class CFile;
class ISampleSource;

// What the writers read of a document.
struct ExportCapture {
    ISampleSource& source;
    const BusArray& buses;
    int channelCount;  // channels of the analyzer: the bytes per binary record
    float sampleRate;  // samples per second; below 0.01 the time column holds positions
};

// The progress dialog's side: shows the position reached and lets the interface run once; FALSE
// when the user cancelled. Writers without a dialog pass none.
class IExportProgress {
public:
    virtual ~IExportProgress() = default;
    virtual bool Step(LONGLONG position, LONGLONG end) = 0;
};

inline constexpr UINT kBinaryBufferBytes = 256 * 1024;
inline constexpr UINT kCsvBufferBytes = 1024 * 1024;

// Bytes per binary record: (channels + 7) / 8.
int BinaryRecordBytes(int channelCount);

// Samples start to end (end clipped to the capture) as binary records.
void ExportBinary(const ExportCapture& capture, LONGLONG start, LONGLONG end, CFile& file,
                  IExportProgress* progress = nullptr);
// The CSV table in one of its three forms. A range holding no sample gives the header alone.
// autoSaveHeader writes "Time" and "," before each bus name, as repeated runs do.
void ExportCsv(const ExportCapture& capture, LONGLONG start, LONGLONG end, int format, CFile& file,
               IExportProgress* progress = nullptr, bool autoSaveHeader = false);

// A header field: quoted when it holds a comma, quote or line break; a leading character that a
// spreadsheet would start a formula with is escaped by a leading apostrophe.
CString CsvField(const CString& text);
