#include "trigger/SimpleTriggerCompiler.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/ui/Resources.h"
#include "trigger/DefaultTriggerTable.h"
#include "trigger/TriggerNumbers.h"
#include "trigger/TriggerScript.h"

namespace {

// The trigger timer counts ticks of 10 ns.
constexpr ULONGLONG kTicksPerMicrosecond = 100;
constexpr ULONGLONG kTicksPerMillisecond = 100000;
constexpr ULONGLONG kTicksPerSecond = 100000000;
constexpr ULONGLONG kNanosecondsPerTick = 10;
constexpr ULONGLONG kMaxTicks = 0xFFFFFFFFull;

// The number of steps of the fixed programs.
constexpr int kDataWidthSteps = 5;
constexpr int kFdelaySteps = 3;
constexpr int kBdelaySteps = 4;
constexpr int kDataCountSteps = 5;
constexpr int kPosNegSteps = 2;

// A refusal in the program's language: the built-in (Chinese) text, or what the language file
// puts in its place.
CString RefusalText(UINT id)
{
    RegisterSimpleTriggerCompilerStrings();
    return LoadModuleString(id);
}

// The data queue's values deposited onto the bus's channels.
std::vector<ChannelMask> QueueOnBus(const std::vector<DWORD>& queue, const ChannelMask& bus)
{
    std::vector<ChannelMask> values;
    for (DWORD value : queue)
        values.push_back(DepositBusValue(value, bus));
    return values;
}

WORD FindSimpleType(const CString& typeString)
{
    for (const TriggerTypeInfo& type : kTriggerTypes) {
        if (type.typeString && typeString.CompareNoCase(type.typeString) == 0) return type.bit;
    }
    return 0;
}

bool NeedsBus(WORD type) { return type != kTriggerImmediately && type != kTriggerExternal; }
bool NeedsEdgeBus(WORD type) { return type == kTriggerPosedgePtn || type == kTriggerNegedgePtn; }
bool NeedsTime(WORD type) { return type == kTriggerDataWidth || type == kTriggerFdelay || type == kTriggerBdelay; }
bool NeedsValue(WORD type)
{
    return type == kTriggerData || NeedsEdgeBus(type) || NeedsTime(type) || type == kTriggerDataCount;
}

// The operator of the Data type; anything unknown compares for equality.
WORD DataOperator(const CString& text)
{
    if (text == ">") return kOpGreater;
    if (text == "<") return kOpLess;
    if (text == ">=") return kOpGreaterEqual;
    if (text == "<=") return kOpLessEqual;
    if (text == "!=") return kOpNotEqual;
    return kOpEqual;
}

const char* OperatorText(WORD op)
{
    switch (op) {
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterEqual: return ">=";
    case kOpLessEqual: return "<=";
    case kOpNotEqual: return "!=";
    default: return "==";
    }
}

// The time in the unit as timer ticks of 10 ns ("ns" rounds up); an unknown unit leaves the number as it is.
// FALSE when the time does not fit the 32-bit limit.
bool TimeToTicks(DWORD time, const CString& unit, DWORD& ticks)
{
    ULONGLONG result = time;
    if (unit == "ns")
        result = (result + kNanosecondsPerTick - 1) / kNanosecondsPerTick;
    else if (unit == "us")
        result *= kTicksPerMicrosecond;
    else if (unit == "ms")
        result *= kTicksPerMillisecond;
    else if (unit == "s")
        result *= kTicksPerSecond;
    if (result > kMaxTicks) return false;
    ticks = static_cast<DWORD>(result);
    return true;
}

TriggerCondition TimerAtLeast()
{
    TriggerCondition condition;
    condition.countOp = kOpGreaterEqual;
    condition.countIsTimer = true;
    return condition;
}

TriggerStep MakeTimerStep(DWORD ticks)
{
    TriggerStep step{};
    step.Count = ticks;
    SetCondition(step, TimerAtLeast());
    return step;
}

constexpr TriggerBranch kStartTimer{.timer = kTimerStart};
constexpr TriggerBranch kStopTimer{.timer = kTimerStop};
constexpr TriggerBranch kClearTimer{.timer = kTimerClear};
constexpr TriggerBranch kCapture{.target = kTargetCapture};

// The value lasts at least `ticks` (or, `shorter`, less): the timer starts when the value comes
// and stops when it goes or reaches the time; the step after reads it. A pulse shorter than the
// time is measured only from its arrival: that program first waits for the value to be absent,
// and after a long pulse waits again, so neither the pulse present at arming nor the rest of a
// long pulse counts as a short one.
int WriteDataWidth(const ChannelMask& bus, const ChannelMask& pattern, DWORD ticks, bool shorter,
                   TriggerTableSpan table)
{
    if (shorter) {
        table[0] = MakeBusStep(bus, pattern, kOpNotEqual);
        SetThen(table[0], 1, kClearTimer);
        SetElse(table[0], 0, kClearTimer);
    } else {
        SetThen(table[0], 1, kClearTimer);
        SetElse(table[0], 1, kClearTimer);
    }
    table[1] = MakeBusStep(bus, pattern, kOpEqual);
    SetThen(table[1], 2, kStartTimer);
    SetElse(table[1], 1, kClearTimer);
    table[2] = MakeBusStep(bus, pattern, kOpEqual);
    table[2].Count = ticks;
    TriggerCondition stillThere = TriggerCondition::Unpack(table[2].Condition);
    stillThere.countOp = kOpLess;
    stillThere.countIsTimer = true;
    stillThere.countAnd = true;
    SetCondition(table[2], stillThere);
    SetThen(table[2], 2);
    SetElse(table[2], 3, kStopTimer);
    table[3] = MakeTimerStep(ticks);
    if (shorter) {
        TriggerCondition below = TriggerCondition::Unpack(table[3].Condition);
        below.countOp = kOpLess;
        SetCondition(table[3], below);
    }
    SetThen(table[3], 4, kCapture);
    SetElse(table[3], shorter ? 0 : 1, kClearTimer);
    table[4] = MakeClosingStep(4);
    return kDataWidthSteps;
}

// `ticks` after the value arrives.
int WriteFrontDelay(const ChannelMask& bus, const ChannelMask& pattern, DWORD ticks, TriggerTableSpan table)
{
    table[0] = MakeBusStep(bus, pattern, kOpEqual);
    SetThen(table[0], 1, kStartTimer);
    SetElse(table[0], 0, kClearTimer);
    table[1] = MakeTimerStep(ticks);
    SetThen(table[1], 2, kStopTimer);
    SetElse(table[1], 1);
    table[2] = MakeClosingStep(2);
    return kFdelaySteps;
}

// `ticks` after the value ends. Once the value is there the machine stays until it goes, and the
// timer starts only then: it times from the end, whatever the pulse's length.
int WriteBackDelay(const ChannelMask& bus, const ChannelMask& pattern, DWORD ticks, TriggerTableSpan table)
{
    table[0] = MakeBusStep(bus, pattern, kOpEqual);
    SetThen(table[0], 1, kClearTimer);
    SetElse(table[0], 0, kClearTimer);
    table[1] = MakeBusStep(bus, pattern, kOpNotEqual);
    SetThen(table[1], 2, kStartTimer);
    SetElse(table[1], 1, kClearTimer);
    table[2] = MakeTimerStep(ticks);
    SetThen(table[2], 3, kStopTimer);
    SetElse(table[2], 2);
    table[3] = MakeClosingStep(3);
    return kBdelaySteps;
}

// Counts the value's arrivals; after each the machine waits for the value to go before the next
// one counts, so a long pulse counts once. After the trigger the machine rests in a step that
// always holds and captures no more.
int WriteDataCount(const ChannelMask& bus, const ChannelMask& pattern, DWORD arrivals, TriggerTableSpan table)
{
    const TriggerBranch clearCounter{.counter = kCounterClear};
    SetThen(table[0], 1, clearCounter);
    SetElse(table[0], 1, clearCounter);
    table[1] = MakeBusStep(bus, pattern, kOpEqual);
    SetThen(table[1], 2, TriggerBranch{.counter = kCounterIncrement});
    SetElse(table[1], 1);
    TriggerCondition counterAtLeast;
    counterAtLeast.countOp = kOpGreaterEqual;
    table[2].Count = arrivals;
    SetCondition(table[2], counterAtLeast);
    SetThen(table[2], 4, kCapture);
    SetElse(table[2], 3);
    table[3] = MakeBusStep(bus, pattern, kOpNotEqual);
    SetThen(table[3], 1);
    SetElse(table[3], 3);
    TriggerCondition always;
    always.op1 = kOpAlways;
    SetCondition(table[4], always);
    SetThen(table[4], 4);
    SetElse(table[4], 4);
    return kDataCountSteps;
}

}  // namespace

struct CSimpleTriggerCompiler::Inputs {
    WORD type = 0;
    ChannelMask bus;           // the channels compared
    ChannelMask edgeBus;       // the channels whose edge is awaited (PosedgePtn, NegedgePtn)
    DWORD value = 0;           // the value as entered, bit k for the bus's k-th channel
    ChannelMask pattern;       // the value deposited onto the bus's channels
    DWORD time = 0;            // the time as entered, in `unit`
    double timeAsWritten = 0;  // the time as the text shows it
    CString unit;
    DWORD ticks = 0;       // the time in timer ticks
    bool ticksFit = true;  // the ticks fit the 32-bit timer limit (the text does not depend on it)
    DWORD arrivals = 0;    // DataCount: how many arrivals of the value fire
    WORD op = kOpEqual;
    CString comparison;  // DataWidth: the first character of Select3, "<" for a pulse shorter than the time
    std::vector<DWORD> queue;
};

void RegisterSimpleTriggerCompilerStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(
            AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
            {
                {IDS_SIMPLE_NO_SUCH_BUS, "没有名为“%s”的总线或通道。"},
                {IDS_SIMPLE_VALUE_NOT_NUMBER, "数值“%s”不是 0 到 4294967295 之间的数。"},
                {IDS_SIMPLE_TIME_NOT_NUMBER, "时间“%s”不是 0 到 4294967295 之间的数。"},
                {IDS_SIMPLE_COUNT_NOT_NUMBER, "次数“%s”不是 0 到 4294967295 之间的数。"},
                {IDS_SIMPLE_NOT_A_TYPE, "“%s”不是触发类型。"},
                {IDS_SIMPLE_QUEUE_NOT_NUMBER, "数据队列中的“%s”不是 0 到 4294967295 之间的数。"},
                {IDS_SIMPLE_QUEUE_EMPTY, "数据队列中没有数值。"},
                {IDS_SIMPLE_QUEUE_TOO_LONG, "数据队列有 %d 个数值，触发表最多容纳 %d 个。"},
                {IDS_SIMPLE_TIME_TOO_LONG, "时间 %u %s 超过触发定时器能计的长度。"},
                {IDS_SIMPLE_NO_WHOLE_RECORD, "“%s”（位于 %s）没有完整的触发记录。"},
                {IDS_SIMPLE_TEXT_TOO_LONG, "触发文本超过 %d 个字符。"},
                {IDS_SIMPLE_PROGRAM_UNREADABLE, "无法读取立即触发的程序“%s”。"},
                {IDS_SIMPLE_RISE_VALUE_LOW,
                 "数值 %u 要求边沿所在的通道为低，而上升沿之后该通道为高：此触发永远不会触发。"},
                {IDS_SIMPLE_FALL_VALUE_HIGH,
                 "数值 %u 要求边沿所在的通道为高，而下降沿之后该通道为低：此触发永远不会触发。"},
                {IDS_SIMPLE_QUEUE_REPEATS,
                 "数据队列中 %u 之后紧接着是 %u，在总线上是同一个数值：总线不会从一个数值变为它自己，"
                 "此触发永远不会触发。"},
            });
    });
}

CSimpleTriggerCompiler::CSimpleTriggerCompiler(const ITriggerBusList& buses, CString programFolder)
    : m_buses(buses),
      m_programFolder(std::move(programFolder))
{}

bool CSimpleTriggerCompiler::ResolveBus(const CString& name, ChannelMask& mask)
{
    if (ResolveBusMask(m_buses, name, mask)) return true;
    m_error.Format(RefusalText(IDS_SIMPLE_NO_SUCH_BUS), name.GetString());
    return false;
}

bool CSimpleTriggerCompiler::ReadNumber(const CString& text, UINT refusal, DWORD& value)
{
    if (ParseNumber(text, value)) return true;
    m_error.Format(RefusalText(refusal), text.GetString());
    return false;
}

bool CSimpleTriggerCompiler::Prepare(const SimpleTriggerForm& form, Inputs& in)
{
    m_error.Empty();
    in.type = FindSimpleType(form.type);
    if (in.type == 0) {
        m_error.Format(RefusalText(IDS_SIMPLE_NOT_A_TYPE), form.type.GetString());
        return false;
    }
    if (NeedsBus(in.type) && !ResolveBus(form.select1, in.bus)) return false;
    if (NeedsEdgeBus(in.type) && !ResolveBus(form.select3, in.edgeBus)) return false;
    if (NeedsValue(in.type)) {
        if (!ReadNumber(form.text1, IDS_SIMPLE_VALUE_NOT_NUMBER, in.value)) return false;
        in.pattern = DepositBusValue(in.value, in.bus);
    }
    if ((in.type == kTriggerPosedgePtn || in.type == kTriggerNegedgePtn) && !EdgeMeetsValue(in)) return false;
    if (in.type == kTriggerData) in.op = DataOperator(form.select2);
    if (NeedsTime(in.type) && !PrepareTime(form, in)) return false;
    if (in.type == kTriggerDataCount && !ReadNumber(form.text2, IDS_SIMPLE_COUNT_NOT_NUMBER, in.arrivals)) return false;
    if (in.type == kTriggerDataQueue && !PrepareQueue(form, in)) return false;
    return true;
}

// Where the edge's channels lie on the value's bus, the value holds them at the edge: after a rise
// they are high, after a fall low. A value that holds them otherwise asks for what never comes.
bool CSimpleTriggerCompiler::EdgeMeetsValue(const Inputs& in)
{
    const ChannelMask shared = in.edgeBus & in.bus;
    const bool rising = in.type == kTriggerPosedgePtn;
    const ChannelMask after = rising ? shared : ChannelMask{};
    if ((in.pattern & shared) == after) return true;
    m_error.Format(RefusalText(rising ? IDS_SIMPLE_RISE_VALUE_LOW : IDS_SIMPLE_FALL_VALUE_HIGH), in.value);
    return false;
}

bool CSimpleTriggerCompiler::PrepareTime(const SimpleTriggerForm& form, Inputs& in)
{
    if (!ReadNumber(form.text2, IDS_SIMPLE_TIME_NOT_NUMBER, in.time)) return false;
    in.timeAsWritten = ParseDouble(form.text2);
    in.unit = form.select2;
    in.comparison = form.select3.Left(1);
    in.ticksFit = TimeToTicks(in.time, in.unit, in.ticks);
    return true;
}

bool CSimpleTriggerCompiler::PrepareQueue(const SimpleTriggerForm& form, Inputs& in)
{
    CString badToken;
    if (!ParseValueList(form.text12, in.queue, &badToken)) {
        m_error.Format(RefusalText(IDS_SIMPLE_QUEUE_NOT_NUMBER), badToken.GetString());
        return false;
    }
    if (in.queue.empty()) {
        m_error = RefusalText(IDS_SIMPLE_QUEUE_EMPTY);
        return false;
    }
    if (static_cast<int>(in.queue.size()) > kMaxQueueValues) {
        m_error.Format(RefusalText(IDS_SIMPLE_QUEUE_TOO_LONG), static_cast<int>(in.queue.size()), kMaxQueueValues);
        return false;
    }
    // Compared as the steps compare them: the values on the bus's channels.
    if (const auto repeated = FirstRepeatedQueueValue(QueueOnBus(in.queue, in.bus))) {
        m_error.Format(RefusalText(IDS_SIMPLE_QUEUE_REPEATS), in.queue[*repeated - 1], in.queue[*repeated]);
        return false;
    }
    return true;
}

int CSimpleTriggerCompiler::CompileSimpleTrigger(const SimpleTriggerForm& form, TriggerTableSpan table)
{
    Inputs in;
    if (!Prepare(form, in)) return 0;
    // Only the records hold the time as timer ticks; the text writes it as entered.
    if (NeedsTime(in.type) && !in.ticksFit) {
        m_error.Format(RefusalText(IDS_SIMPLE_TIME_TOO_LONG), in.time, in.unit.GetString());
        return 0;
    }
    const int count = WriteRecords(in, table);
    if (count > 0) table[0].ProgramType = in.type;
    return count;
}

int CSimpleTriggerCompiler::WriteRecords(const Inputs& in, TriggerTableSpan table)
{
    const ChannelMask& bus = in.bus;
    const ChannelMask& pattern = in.pattern;
    // Every step starts all zero (never holds, no actions), and records past the count stay zero.
    std::fill(table.begin(), table.end(), TriggerStep{});
    switch (in.type) {
    case kTriggerImmediately: return ReadImmediateProgram(table);
    case kTriggerExternal: return 0;
    case kTriggerPosedge: {
        const ChannelMask values[] = {ChannelMask{}, bus};
        return BuildQueueRecords(bus, values, table);
    }
    case kTriggerNegedge: {
        const ChannelMask values[] = {bus, ChannelMask{}};
        return BuildQueueRecords(bus, values, table);
    }
    case kTriggerPosNeg:
        // Any change of the bus fires.
        table[0] = MakeBusStep(bus, ChannelMask{}, kOpAlways, true);
        SetThen(table[0], 1, kCapture);
        table[1] = MakeClosingStep(1);
        return kPosNegSteps;
    case kTriggerData: {
        const ChannelMask values[] = {pattern};
        const int count = BuildQueueRecords(bus, values, table);
        TriggerCondition condition = TriggerCondition::Unpack(table[0].Condition);
        condition.op1 = in.op;
        SetCondition(table[0], condition);
        return count;
    }
    case kTriggerDataQueue: return BuildQueueRecords(bus, QueueOnBus(in.queue, bus), table);
    // The edge's channels go from the other level to their own, whether or not they lie on the
    // value's bus; the value's other channels hold it before the edge and at it.
    case kTriggerPosedgePtn: {
        const ChannelMask values[] = {pattern & ~in.edgeBus, pattern | in.edgeBus};
        return BuildQueueRecords(bus | in.edgeBus, values, table);
    }
    case kTriggerNegedgePtn: {
        const ChannelMask values[] = {pattern | in.edgeBus, pattern & ~in.edgeBus};
        return BuildQueueRecords(bus | in.edgeBus, values, table);
    }
    case kTriggerDataWidth: return WriteDataWidth(bus, pattern, in.ticks, in.comparison == "<", table);
    case kTriggerFdelay: return WriteFrontDelay(bus, pattern, in.ticks, table);
    case kTriggerBdelay: return WriteBackDelay(bus, pattern, in.ticks, table);
    case kTriggerDataCount: return WriteDataCount(bus, pattern, in.arrivals, table);
    default: return 0;
    }
}

int CSimpleTriggerCompiler::ReadImmediateProgram(TriggerTableSpan table)
{
    // The file's first record is the whole program; a file too short to hold it would give an
    // all-zero record that never fires.
    if (ReadDefaultTriggerTable(m_programFolder, table) >= 1) return 1;
    std::fill(table.begin(), table.end(), TriggerStep{});
    m_error.Format(RefusalText(IDS_SIMPLE_NO_WHOLE_RECORD), kDefaultTriggerFileName, m_programFolder.GetString());
    return 0;
}

BOOL CSimpleTriggerCompiler::BuildSimpleTriggerScript(const SimpleTriggerForm& form,
                                                      std::span<char, kTriggerTextSize> text)
{
    Inputs in;
    if (!Prepare(form, in)) return FALSE;
    if (!StoreTriggerText(MakeScript(in), text)) {
        m_error.Format(RefusalText(IDS_SIMPLE_TEXT_TOO_LONG), kTriggerTextSize - 1);
        return FALSE;
    }
    return TRUE;
}

CString CSimpleTriggerCompiler::MakeScript(const Inputs& in) const
{
    const DWORD bus = in.bus.Words[0];
    CString text;
    switch (in.type) {
    case kTriggerImmediately: text = kImmediateTriggerText; break;
    case kTriggerExternal: text = kExternalTriggerText; break;
    case kTriggerPosedge: text.Format(kEdgeScriptFormat, bus, "high"); break;
    case kTriggerNegedge: text.Format(kEdgeScriptFormat, bus, "low"); break;
    case kTriggerPosNeg: text.Format(kEdgeScriptFormat, bus, "either"); break;
    case kTriggerData: text.Format(kCompareScriptFormat, bus, OperatorText(in.op), in.value); break;
    case kTriggerPosedgePtn: text.Format(kEdgePatternScriptFormat, in.edgeBus.Words[0], "high", bus, in.value); break;
    case kTriggerNegedgePtn: text.Format(kEdgePatternScriptFormat, in.edgeBus.Words[0], "low", bus, in.value); break;
    case kTriggerDataWidth:
        text.Format(kWidthScriptFormat, bus, in.value, in.comparison.GetString(), in.timeAsWritten,
                    in.unit.GetString());
        break;
    case kTriggerFdelay:
        text.Format(kDelayScriptFormat, bus, in.value, "delay", in.timeAsWritten, in.unit.GetString());
        break;
    case kTriggerBdelay:
        text.Format(kDelayScriptFormat, bus, in.value, "pdelay", in.timeAsWritten, in.unit.GetString());
        break;
    case kTriggerDataCount: text.Format(kCountScriptFormat, bus, in.value, in.arrivals); break;
    case kTriggerDataQueue: {
        // The command line carries the patterns on the channels; the steps the bus values.
        std::vector<DWORD> patterns;
        for (DWORD value : in.queue)
            patterns.push_back(DepositBusValue(value, in.bus).Words[0]);
        text = FormatQueueCommand(bus, patterns) + FormatQueueSteps(bus, in.queue);
        break;
    }
    default: break;
    }
    return text;
}
