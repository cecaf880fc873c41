#pragma once
// The files repeated runs write beside the capture document: the whole capture as binary records
// and as the per-change CSV table.
#include "acquisition/AcquisitionHost.h"
#include "export/ExportWriters.h"

class CVynTraceDoc;

// What the writers read of a document.
ExportCapture CaptureOf(CVynTraceDoc& document);

class CCaptureExporter final : public ICaptureExporter {
public:
    void WriteCsvFile(CVynTraceDoc& document, CFile& file) override;
    void WriteBinFile(CVynTraceDoc& document, CFile& file) override;
};
