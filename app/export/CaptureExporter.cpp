#include "CaptureExporter.h"

#include "VynTraceDoc.h"

ExportCapture CaptureOf(CVynTraceDoc& document)
{
    return {document.SampleSource(), document.Buses(), document.ChannelCount(), document.RunState().sampleRate.load()};
}

void CCaptureExporter::WriteCsvFile(CVynTraceDoc& document, CFile& file)
{
    ExportCsv(CaptureOf(document), 0, kEndOfCapture, kCsvPerChange, file, nullptr, true);
}

void CCaptureExporter::WriteBinFile(CVynTraceDoc& document, CFile& file)
{
    ExportBinary(CaptureOf(document), 0, kEndOfCapture, file);
}
