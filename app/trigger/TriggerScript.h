#pragma once
// The text form of trigger programs (the trigger language) as the program writes it, and the
// data-queue command line. Nothing in the program reads these texts back: they go to the drivers
// unchanged, and the second-generation drivers hand them to their trigger-language compiler.
//
// A bus is written "bus[N]" with N the decimal word 0 of its channel mask; values in conditions
// are bus values, not the patterns deposited onto the channels.
#include <span>
#include <vector>

#include "TriggerStep.h"
#include "platform/core/CString.h"

// One step each, no line break.
inline constexpr char kEdgeScriptFormat[] = "step0:if(bus[%u] goes %s){goto trigger;}";  // high, low, either
inline constexpr char kCompareScriptFormat[] = "step0:if(bus[%u] %s %u){goto trigger;}";
inline constexpr char kEdgePatternScriptFormat[] = "step0:if(bus[%u] goes %s && bus[%u]==%u){goto trigger;}";
inline constexpr char kWidthScriptFormat[] = "step0:if(bus[%u]==%u lasts time%s%lf%s){goto trigger;}";
inline constexpr char kDelayScriptFormat[] = "step0:if(bus[%u]==%u %s %lf%s){goto trigger;}";  // delay, pdelay
inline constexpr char kCountScriptFormat[] = "step0:if(bus[%u]==%u occurs %u times){goto trigger;}";

// The data queue: one step per value; the last one jumps to the trigger instead of "next". Unlike
// the other steps, a queue step writes its value as a signed decimal (0xFFFFFFFF is -1).
inline constexpr char kQueueStepFormat[] = "step%d:if(bus[%u]==%d){goto %s;}else{goto step0;}";
inline constexpr char kQueueCommandFormat[] = "//QUEUE/MASK(%u);DATA(%s)\n";

// State-machine steps: "step%d:" and "if(condition){then}else{else}\r\n".
inline constexpr char kStepLabelFormat[] = "step%d:%s";
inline constexpr char kStepBodyFormat[] = "if(%s){%s}else{%s}\r\n";

// "//QUEUE/MASK(m);DATA(v1 v2 ... )\n": the mask's word 0 and each value ANDed with it, in decimal,
// each followed by a blank. Only channels 0 to 31 take part.
CString FormatQueueCommand(DWORD maskWord0, std::span<const DWORD> values);

// The data-queue steps for the bus values in order (the values as entered, not deposits).
CString FormatQueueSteps(DWORD busWord0, std::span<const DWORD> values);

// Copies text and its terminator into the trigger text buffer. FALSE, leaving the buffer as it
// was, when the text does not fit.
BOOL StoreTriggerText(const CString& text, std::span<char, kTriggerTextSize> buffer);
