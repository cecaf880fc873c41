#pragma once
// The sample rates a decoder can work with. A capture taken with an external clock has no rate
// (0); a rate from a damaged document or a tool may be anything a float holds. A decoder that
// turns times into sample counts needs a rate above 0, and every rate is bounded so that a time
// of the protocol in samples stays far inside a 64-bit count.
#include "ILogicPlug.h"
#include "platform/core/CString.h"

// Far above any analyzer's rate, and low enough that an hour in samples fits a 64-bit count.
inline constexpr double kMaxSampleRate = 1e12;

enum class PlugTiming {
    kAnyRate,      // reads the order of changes only; a rate of 0 decodes as any other
    kMeasuresTime  // turns times into sample counts: refuses a capture without a rate
};

// Why a capture's rate cannot be decoded with (empty when it can), in the plug-in language given:
// not finite, below 0 or above kMaxSampleRate for every decoder, and 0 too for a decoder that
// measures time.
CString SampleRateProblem(double rate, PlugTiming timing, int language = kPlugLanguageEnglish);
// The same as Analyze asks it: FALSE, with the reason traced, for a rate the decoder cannot use.
BOOL AcceptsSampleRate(double rate, PlugTiming timing);
