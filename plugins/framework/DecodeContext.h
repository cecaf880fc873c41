#pragma once
// What one decode works on, handed to the decoder and its bus readers as an argument: the
// capture's buses and samples, its length, rate and trigger position. A plug-in keeps the one of
// its last Analyze; a confirmed settings dialog brings the capture info it was shown with.
#include "ILogicPlug.h"
#include "ISampleSource.h"

struct DecodeContext {
    const PlugBusArray* buses = nullptr;
    ISampleSource* source = nullptr;
    LONGLONG end = 0;         // the sample count
    double sampleRate = 0;    // samples per second; 0 at an external clock
    LONGLONG triggerPos = 0;  // kNoTriggerPos where the capture holds no trigger (IsTriggerSample)

    static DecodeContext From(const PlugCaptureInfo* info, ISampleSource* source)
    {
        DecodeContext context;
        context.TakeInfo(info);
        context.source = source;
        context.end = source ? source->GetEnd() : 0;
        return context;
    }
    // The buses, rate and trigger position of `info` (none without it); the samples stay.
    void TakeInfo(const PlugCaptureInfo* info)
    {
        buses = info ? info->Buses : nullptr;
        sampleRate = info ? info->SampleRate : 0;
        triggerPos = info ? info->TriggerPos : 0;
    }
};
