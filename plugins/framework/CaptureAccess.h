#pragma once
// The capture a plug-in library works on: the capture info and sample source of the last Analyze
// (the capture info also of the last confirmed settings dialog). One copy per plug-in library; the
// bus readers, GetCaptureEnd and the settings dialogs read it.
#include "ILogicPlug.h"
#include "ISampleSource.h"

void StoreCaptureInfo(const PlugCaptureInfo* info);
void StoreSampleSource(ISampleSource* source);
const PlugCaptureInfo* StoredCaptureInfo();
ISampleSource* StoredSampleSource();
// The stored bus list, or null without capture info.
const PlugBusArray* StoredBuses();
// The sample count of the stored source (0 without one).
LONGLONG GetCaptureEnd();
