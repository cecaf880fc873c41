#include "TriggerLoad.h"

#include <algorithm>

#include "RegisterMap.h"
#include "StandInGuard.h"
#include "platform/core/Trace.h"

namespace gen2 {

namespace {

bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out, TriggerFault& fault);

}  // namespace

bool PrepareTrigger(std::string_view text, TriggerKind& kind, const CompilerSetup& compiler, TriggerBuffer& out,
                    TriggerFault* fault)
{
    TriggerFault unused;
    TriggerFault& why = fault ? *fault : unused;
    why = TriggerFault{};
    if (kind == TriggerKind::SerialWord && ScanSerialWordText(text).fallingEdge) {
        kind = TriggerKind::Program;
        return CompileProgram(FallingEdgeSerialWordProgram(ScanSerialWordText(text)), compiler, out, why);
    }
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
    std::string line;
    for (char c : said)
        line.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

FaultKind KindOf(const CompilerResult& result)
{
    if (!result.started) return FaultKind::NotStarted;
    if (result.timedOut) return FaultKind::TimedOut;
    if (result.discarded) return FaultKind::TooLarge;
    return FaultKind::Rejected;
}

bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out, TriggerFault& fault)
{
    out = TriggerBuffer{};
    CompilerRequest request;
    request.program = CompilerPath(compiler.programFolder);
    request.modelCode = compiler.modelCode;
    request.rate = compiler.rate;
    request.text = text;
    request.maxOutput = kTriggerBufferSize;
    const CompilerResult result = RunTriggerCompiler(request);
    if (!result.Succeeded()) {
        fault.kind = KindOf(result);
        fault.detail = OneLine(result.started ? result.diagnostics : std::string(result.error.GetString()));
        return false;
    }
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::TriggerProgram, result.output.data(),
                                        result.output.size(), "gen2", request.program.c_str())) {
        fault.kind = FaultKind::StandIn;
        return false;
    }
    if (compiler.wordAligned && result.output.size() % 4 != 0) {
        VYN_TRACE("gen2", "trigger compiler wrote %zu bytes, not a whole number of words", result.output.size());
        fault.kind = FaultKind::Misaligned;
        return false;
    }
    std::copy(result.output.begin(), result.output.end(), out.bytes);
    out.count = static_cast<uint32_t>(result.output.size());
    return true;
}

// Why the text gave no trigger, for the user.
std::string FaultText(FaultKind kind, const std::string& compilerPath, bool chinese)
{
    switch (kind) {
    case FaultKind::NotStarted:
        return chinese ? "无法启动触发编译器 " + compilerPath + "。"
                       : "The trigger compiler " + compilerPath + " could not be started.";
    case FaultKind::TimedOut:
        return chinese ? "触发编译器未在规定时间内完成。" : "The trigger compiler did not finish in time.";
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

int LoadTrigger(CCommandChannel& channel, TriggerKind kind, const TriggerBuffer& buffer)
{
    if (kind == TriggerKind::Program) {
        return WriteControl(channel, REG_TRIG_PROGRAM, 1) &&
               channel.WriteBlock(REG_TRIG_PROGRAM_MEMORY, buffer.count, buffer.bytes, 1) &&
               WriteControl(channel, REG_TRIG_PROGRAM, 2);
    }
    const bool serial = kind == TriggerKind::SerialWord;
    return channel.WriteRegisters(REG_PROTO_PARAMS, kParameterBlockSize, buffer.bytes) &&
           WriteControl(channel, REG_PROTO_TRIG, serial ? 1 : 5) &&
           channel.WriteBlock(REG_PROTO_PATTERN, buffer.count, buffer.Pattern(), 1) &&
           WriteControl(channel, REG_PROTO_TRIG, serial ? 2 : 6);
}

std::string TriggerTextRefusal(std::string_view text, const CompilerSetup& compiler, bool chinese)
{
    TriggerKind kind = ClassifyTriggerText(text);
    TriggerBuffer scratch;
    TriggerFault fault;
    if (PrepareTrigger(text, kind, compiler, scratch, &fault)) return {};
    const std::string why = FaultText(fault.kind, CompilerPath(compiler.programFolder), chinese);
    if (fault.detail.empty()) return why;
    if (fault.kind == FaultKind::Rejected)
        return why + (chinese ? "\n编译器说明：" : "\nThe compiler says: ") + fault.detail;
    return why + "\n" + fault.detail;
}

double CompilerRateK8322A(bool externalClock, double rate) { return externalClock ? 250000000.0 : std::min(rate, 5e8); }

double CompilerRateQX8351(bool externalClock, double rate) { return externalClock ? 250000000.0 : rate; }

}  // namespace gen2
