#pragma once
// Whether the document's analyzer can take a trigger as the program means it, asked when the user
// confirms the trigger page and again before a run. An analyzer takes either trigger steps or
// trigger text (kDeviceFlagTrigString); a trigger given only in the other form, or steps its
// driver says it cannot give, would leave it on the trigger it held before, and a capture on
// that would pass for one on this trigger.
#include <vector>

#include "TriggerStep.h"
#include "platform/core/CString.h"

class CVynTraceDoc;

// The steps as the document's analyzer is given them: timer counts in samples where it counts so.
std::vector<TriggerStep> StepsForAnalyzer(CVynTraceDoc& doc, const TriggerStep* steps, int count);

// Empty when the analyzer takes the trigger; else why not, in the program's language (or in the
// driver's own words, which follow the language the program gave it).
CString AnalyzerTriggerRefusal(CVynTraceDoc& doc, const TriggerStep* steps, int count, const char* text);
