#include "export/CaptureExporter.h"

#include "document/VynTraceDoc.h"

ExportCapture CaptureOf(CVynTraceDoc& document)
{
    return {document.SampleSource(), document.Buses(), document.ChannelCount(), document.RunState().sampleRate.load()};
}

namespace {
// Repeated runs write their files on the acquisition thread while the view may be walking the
// document's source, and a walk keeps what it learnt inside that source. The writers walk a
// source of their own over the same driver groups (the groups serve readers on several threads).
void ShareParts(CCompositeSource& from, CCompositeSource& to)
{
    CGetData* parts[CCompositeSource::kMaxParts] = {};
    IChangeBatch* batches[CCompositeSource::kMaxParts] = {};
    for (int i = 0; i < from.GetPartCount(); ++i) {
        parts[i] = from.GetPart(i);
        batches[i] = from.GetBatch(i);
    }
    to.SetParts(parts, from.GetPartCount(), batches);
    to.SetTriggerPos(from.GetTriggerPos());
}
}  // namespace

void CCaptureExporter::WriteCsvFile(CVynTraceDoc& document, CFile& file)
{
    CCompositeSource source;
    ShareParts(document.SampleSource(), source);
    ExportCapture capture = CaptureOf(document);
    ExportCsv({source, capture.buses, capture.channelCount, capture.sampleRate}, 0, kEndOfCapture, kCsvPerChange, file,
              nullptr, true);
}

void CCaptureExporter::WriteBinFile(CVynTraceDoc& document, CFile& file)
{
    CCompositeSource source;
    ShareParts(document.SampleSource(), source);
    ExportCapture capture = CaptureOf(document);
    ExportBinary({source, capture.buses, capture.channelCount, capture.sampleRate}, 0, kEndOfCapture, file);
}
