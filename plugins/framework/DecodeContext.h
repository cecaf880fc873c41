#pragma once
// What one decode works on, handed to the decoder and its bus readers as an argument: the
// capture's buses and samples, its length, rate and trigger position.
#include "ILogicPlug.h"
#include "ISampleSource.h"

struct DecodeContext {
    const PlugBusArray* buses = nullptr;
    ISampleSource* source = nullptr;
    LONGLONG end = 0;       // the sample count
    double sampleRate = 0;  // samples per second; 0 at an external clock
    LONGLONG triggerPos = 0;

    static DecodeContext From(const PlugCaptureInfo* info, ISampleSource* source)
    {
        DecodeContext context;
        context.buses = info ? info->Buses : nullptr;
        context.source = source;
        context.end = source ? source->GetEnd() : 0;
        context.sampleRate = info ? info->SampleRate : 0;
        context.triggerPos = info ? info->TriggerPos : 0;
        return context;
    }
};
