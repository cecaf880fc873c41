#pragma once
// Turning a trigger text into what the trigger hardware is loaded with, and loading it: the
// command forms are decoded here, programs go through the outside compiler. Shared by both
// drivers; they differ in when the work is done.
#include <string>
#include <string_view>

#include "CmdProtocol.h"
#include "TriggerCompiler.h"
#include "TriggerText.h"

namespace gen2 {

struct CompilerSetup {
    std::string programFolder;  // where "Trigger.exe" is looked for
    int modelCode = 0;
    double rate = 0;
    bool wordAligned = false;  // the program must be a whole number of 32-bit words
    DWORD timeoutMs = kCompilerTimeoutMs;
    bool operator==(const CompilerSetup&) const = default;
};

// Why a trigger text gave no trigger.
struct TriggerFault {
    enum class Kind { None, NotStarted, TimedOut, Died, Rejected, TooLarge, Misaligned, StandIn };
    Kind kind = Kind::None;
    int code = 0;        // the signal it died of (Died)
    std::string detail;  // the compiler's own words: why it did not start, or what it said on rejecting
};

// Decodes or compiles the text into the buffer. False when a program could not be compiled
// (no compiler, no output, too much output, a time-out, a compiler that died of a signal, a
// misaligned program where words are required, or the simulators' stand-in program for a real analyzer); the buffer then holds nothing
// and `fault`, when given, says why.
// A serial word sampled on the falling clock edge becomes a program (see
// FallingEdgeSerialWordProgram): `kind` then tells Program, which is what is to be loaded.
bool PrepareTrigger(std::string_view text, TriggerKind& kind, const CompilerSetup& compiler, TriggerBuffer& out,
                    TriggerFault* fault = nullptr);

// Why the text gives no trigger, in Chinese or English for the user (the compiler's own words
// quoted as it wrote them); empty when it gives one. Nothing is loaded: the text is decoded or
// compiled as PrepareTrigger does it, so that what this takes a start takes too.
std::string TriggerTextRefusal(std::string_view text, const CompilerSetup& compiler, bool chinese);

// Loads the prepared trigger: the pattern registers for the command forms, the program memory for
// a program. Stops at the first failed write and returns 0.
int LoadTrigger(CCommandChannel& channel, TriggerKind kind, const TriggerBuffer& buffer);

// The rate the compiler is told: QXK8322A 250 MHz with the external clock, else the rate capped
// at 500 MHz; QX8351 250 MHz with the external clock, else the rate.
double CompilerRateK8322A(bool externalClock, double rate);
double CompilerRateQX8351(bool externalClock, double rate);

}  // namespace gen2
