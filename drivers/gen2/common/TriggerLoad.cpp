#include "TriggerLoad.h"

#include <algorithm>

#include "RegisterMap.h"
#include "StandInGuard.h"
#include "platform/core/Trace.h"

namespace gen2 {

namespace {

bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out);

}  // namespace

bool PrepareTrigger(std::string_view text, TriggerKind& kind, const CompilerSetup& compiler, TriggerBuffer& out)
{
    if (kind == TriggerKind::SerialWord && ScanSerialWordText(text).fallingEdge) {
        kind = TriggerKind::Program;
        return CompileProgram(FallingEdgeSerialWordProgram(ScanSerialWordText(text)), compiler, out);
    }
    if (kind == TriggerKind::SerialWord) {
        DecodeSerialWord(text, out);
        return true;
    }
    if (kind == TriggerKind::DataQueue) {
        DecodeDataQueue(text, out);
        return true;
    }
    return CompileProgram(text, compiler, out);
}

namespace {

bool CompileProgram(std::string_view text, const CompilerSetup& compiler, TriggerBuffer& out)
{
    out = TriggerBuffer{};
    CompilerRequest request;
    request.program = CompilerPath(compiler.programFolder);
    request.modelCode = compiler.modelCode;
    request.rate = compiler.rate;
    request.text = text;
    request.maxOutput = kTriggerBufferSize;
    const CompilerResult result = RunTriggerCompiler(request);
    if (!result.Succeeded()) return false;
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::TriggerProgram, result.output.data(),
                                        result.output.size(), "gen2", request.program.c_str()))
        return false;
    if (compiler.wordAligned && result.output.size() % 4 != 0) {
        VYN_TRACE("gen2", "trigger compiler wrote %zu bytes, not a whole number of words", result.output.size());
        return false;
    }
    std::copy(result.output.begin(), result.output.end(), out.bytes);
    out.count = static_cast<uint32_t>(result.output.size());
    return true;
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

double CompilerRateK8322A(bool externalClock, double rate) { return externalClock ? 250000000.0 : std::min(rate, 5e8); }

double CompilerRateQX8351(bool externalClock, double rate) { return externalClock ? 250000000.0 : rate; }

}  // namespace gen2
