#pragma once
// The two one-channel buses of a two-line plug-in (clock and data, or two data lines) and the
// output row it reports: what such plug-ins' ApplySettings and CheckBuses share.
#include "framework/BusReader.h"

class CBusPair {
public:
    CBusReader first;
    CBusReader second;
    int rowPosition = 0;
    CString rowName;

    // The settings' bus choices into the readers and their row into the working row; TRUE only
    // when both buses load from the context's capture.
    BOOL Apply(int firstBus, int secondBus, int position, const CString& name, const DecodeContext& context);
    // Both buses load and each has exactly one channel.
    BOOL Check(const DecodeContext& context);
};
