/*
 * Keeps two borrowed pointers in file-local globals, replaced by the setters and handed out by the
 * getters; nothing here copies or frees their targets, which must outlive every use.
 */
#include "framework/CaptureAccess.h"

namespace {
const PlugCaptureInfo* g_captureInfo = nullptr;
ISampleSource* g_sampleSource = nullptr;
}  // namespace

void StoreCaptureInfo(const PlugCaptureInfo* info) { g_captureInfo = info; }
void StoreSampleSource(ISampleSource* source) { g_sampleSource = source; }
const PlugCaptureInfo* StoredCaptureInfo() { return g_captureInfo; }
ISampleSource* StoredSampleSource() { return g_sampleSource; }

const PlugBusArray* StoredBuses() { return g_captureInfo ? g_captureInfo->Buses : nullptr; }

LONGLONG GetCaptureEnd() { return g_sampleSource ? g_sampleSource->GetEnd() : 0; }
