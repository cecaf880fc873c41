/*
 * Turns a trigger text into a filled buffer, writes that buffer to the analyzer, and words the
 * reason when a text gives no trigger. Command forms are decoded directly; programs, and serial
 * words with a falling edge, run through the outside compiler, whose result is checked before its
 * bytes are copied. A caller classifies the text, prepares it, and then loads it with the kind
 * that preparation left behind, since that may have changed. The refusal check takes the same path
 * into a scratch buffer and writes nothing to a device.
 */
#include "TriggerLoad.h"

#include <algorithm>
#include <cstring>

#include "RegisterMap.h"
#include "StandInGuard.h"
#include "platform/core/Trace.h"

namespace gen2 {

namespace {

// Declared ahead because PrepareTrigger calls it; both unnamed namespace blocks are one namespace,
// so the later definition is this function.
bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out, TriggerFault& fault);

}  // namespace

bool PrepareTrigger(std::string_view text, TriggerKind& kind, const CompilerSetup& compiler, TriggerBuffer& out,
                    TriggerFault* fault)
{
    TriggerFault unused;
    TriggerFault& why = fault ? *fault : unused;
    // Clears what an earlier call left, so a reused fault reads None after success.
    why = TriggerFault{};
    if (kind == TriggerKind::SerialWord && ScanSerialWordText(text).fallingEdge) {
        // Set before compiling, so the caller sees Program even when the compiler fails.
        kind = TriggerKind::Program;
        return CompileProgram(FallingEdgeSerialWordProgram(ScanSerialWordText(text)), compiler, out, why);
    }
    // Decoding the command forms has no failure path: fields that do not scan count as 0 and
    // excess words are cut off.
    if (kind == TriggerKind::SerialWord) {
        DecodeSerialWord(text, out);
        return true;
    }
    if (kind == TriggerKind::DataQueue) {
        DecodeDataQueue(text, out);
        return true;
    }
    return CompileProgram(text, compiler, out, why);
}

namespace {

using FaultKind = TriggerFault::Kind;

// What the compiler said, as one line of a message: its lines joined, blanks at the ends dropped.
std::string OneLine(const std::string& said)
{
    // A line break inside the text becomes blanks, so "a\r\nb" turns into "a", two blanks and "b";
    // a text of nothing but blanks and breaks gives an empty string.
    std::string line;
    for (char c : said)
        line.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Picks one kind for a failed run, and the order matters: a run that timed out has no end signal
// filled in, and a run that died may also have dropped bytes, yet its death is the reason
// reported. The detail is the system's error when nothing started, otherwise the start of the
// compiler's standard error.
TriggerFault FaultOf(const CompilerResult& result)
{
    TriggerFault fault;
    fault.detail = OneLine(result.started ? result.diagnostics : std::string(result.error.GetString()));
    if (!result.started) {
        fault.kind = FaultKind::NotStarted;
    } else if (result.timedOut) {
        fault.kind = FaultKind::TimedOut;
    } else if (result.endSignal) {
        fault.kind = FaultKind::Died;
        fault.code = result.endSignal;
    } else if (result.discarded) {
        fault.kind = FaultKind::TooLarge;
    } else {
        // What a compiler does with a text it does not take, whatever its exit code.
        fault.kind = FaultKind::Rejected;
    }
    return fault;
}

bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out, TriggerFault& fault)
{
    // Emptied first, so every failing return below leaves a count of 0 and no old program.
    out = TriggerBuffer{};
    CompilerRequest request;
    request.program = CompilerPath(compiler.programFolder);
    request.modelCode = compiler.modelCode;
    request.rate = compiler.rate;
    request.text = text;
    // Also the bound that the copy below relies on: a program of 8200 bytes has 4 discarded and
    // fails as TooLarge.
    request.maxOutput = kTriggerBufferSize;
    request.timeoutMs = compiler.timeoutMs;
    const CompilerResult result = RunTriggerCompiler(request);
    if (!result.Succeeded()) {
        fault = FaultOf(result);
        return false;
    }
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::TriggerProgram, result.output.data(),
                                        result.output.size(), "gen2", request.program.c_str())) {
        fault.kind = FaultKind::StandIn;
        return false;
    }
    // Needed only where the setup asks for whole words: 10 bytes leave a remainder of 2 and are
    // refused, 12 pass.
    if (compiler.wordAligned && result.output.size() % 4 != 0) {
        VYN_TRACE("gen2", "trigger compiler wrote %zu bytes, not a whole number of words", result.output.size());
        fault.kind = FaultKind::Misaligned;
        return false;
    }
    // Fits, since success means nothing was discarded and the output is no longer than the buffer.
    std::copy(result.output.begin(), result.output.end(), out.bytes);
    out.count = static_cast<uint32_t>(result.output.size());
    return true;
}

// The signal's number with its name, as the system's tools print it: "11 (SIGSEGV)".
std::string SignalName(int signal)
{
    // Gives the abbreviation without its SIG prefix, or null for a signal it does not know; then
    // the number stands alone.
    const char* name = sigabbrev_np(signal);
    return std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
}

// Why the text gave no trigger, for the user.
std::string FaultText(const TriggerFault& fault, const CompilerSetup& compiler, bool chinese)
{
    const std::string path = CompilerPath(compiler.programFolder);
    switch (fault.kind) {
    case FaultKind::NotStarted:
        return chinese ? "无法启动触发编译器 " + path + "。"
                       : "The trigger compiler " + path + " could not be started.";
    case FaultKind::TimedOut: {
        // Rounded up to whole seconds, so 1500 ms reads as 2 and a limit under a second does not
        // read as 0.
        const std::string seconds = std::to_string((compiler.timeoutMs + 999) / 1000);
        return chinese ? "触发编译器未在 " + seconds + " 秒内完成，已被终止。"
                       : "The trigger compiler did not finish within " + seconds + " s and was stopped.";
    }
    case FaultKind::Died:
        return chinese ? "触发编译器因信号 " + SignalName(fault.code) + " 异常终止，没有给出完整的触发程序。"
                       : "The trigger compiler died of signal " + SignalName(fault.code) +
                             " and gave no whole trigger program.";
    case FaultKind::TooLarge:
        return chinese ? "编译出的触发程序超出触发存储器的容量。"
                       : "The compiled trigger program is larger than the trigger memory.";
    case FaultKind::Misaligned:
        return chinese ? "触发编译器输出的程序不是整数个 32 位字。"
                       : "The trigger compiler's program is not a whole number of 32-bit words.";
    case FaultKind::StandIn:
        return chinese ? "程序目录中的触发编译器是模拟器的替身，其程序不能装入真实的分析仪。"
                       : "The trigger compiler in the program folder is the simulators' stand-in; a real analyzer "
                         "cannot run its programs.";
    // Both leave the switch for the general sentence at the end.
    case FaultKind::Rejected:
    case FaultKind::None: break;
    }
    return chinese ? "触发编译器不接受此触发文本。" : "The trigger compiler does not take this trigger text.";
}

int WriteControl(CCommandChannel& channel, uint32_t address, uint32_t value)
{
    return channel.WriteRegisters(address, 4, &value);
}
}  // namespace

// Writes in a fixed order, a control value before the data and another after it; && ends the
// sequence at the first write that returns 0, so the closing control value is not sent after a
// failed transfer. The kind must be the one PrepareTrigger left, because it decides how the buffer
// is read: a program starts at byte 0, a pattern after the 20-byte parameter block.
int LoadTrigger(CCommandChannel& channel, TriggerKind kind, const TriggerBuffer& buffer)
{
    if (kind == TriggerKind::Program) {
        return WriteControl(channel, REG_TRIG_PROGRAM, 1) &&
               channel.WriteBlock(REG_TRIG_PROGRAM_MEMORY, buffer.count, buffer.bytes, 1) &&
               WriteControl(channel, REG_TRIG_PROGRAM, 2);
    }
    const bool serial = kind == TriggerKind::SerialWord;
    // The parameter block goes separately because count covers the pattern words alone: a serial
    // word of 8 bits has a count of 32.
    return channel.WriteRegisters(REG_PROTO_PARAMS, kParameterBlockSize, buffer.bytes) &&
           WriteControl(channel, REG_PROTO_TRIG, serial ? 1 : 5) &&
           channel.WriteBlock(REG_PROTO_PATTERN, buffer.count, buffer.Pattern(), 1) &&
           WriteControl(channel, REG_PROTO_TRIG, serial ? 2 : 6);
}

std::string TriggerTextRefusal(std::string_view text, const CompilerSetup& compiler, bool chinese)
{
    // A local copy, so a change from SerialWord to Program stays in here.
    TriggerKind kind = ClassifyTriggerText(text);
    TriggerBuffer scratch;
    TriggerFault fault;
    if (PrepareTrigger(text, kind, compiler, scratch, &fault)) return {};
    const std::string why = FaultText(fault, compiler, chinese);
    if (fault.detail.empty()) return why;
    // Once started, the detail is what the compiler itself said; before, the system's reason.
    if (fault.kind != FaultKind::NotStarted)
        return why + (chinese ? "\n编译器说明：" : "\nThe compiler says: ") + fault.detail;
    return why + "\n" + fault.detail;
}

// With the internal clock, 1 GHz is passed on as 500000000 and 200 MHz stays as it is; with the
// external clock the given rate is ignored.
double CompilerRateK8322A(bool externalClock, double rate) { return externalClock ? 250000000.0 : std::min(rate, 5e8); }

double CompilerRateQX8351(bool externalClock, double rate) { return externalClock ? 250000000.0 : rate; }

}  // namespace gen2
