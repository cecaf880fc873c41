#include "MonowireTrigger.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"
#include "platform/core/Trace.h"

using namespace monowire_ids;
using TriggerKeywords::kClear, TriggerKeywords::kGoes, TriggerKeywords::kHigh, TriggerKeywords::kLasts,
    TriggerKeywords::kLow, TriggerKeywords::kNext, TriggerKeywords::kSelf, TriggerKeywords::kTimer,
    TriggerKeywords::kTrigger;

namespace {

// The window limits the trigger kinds need: in samples as the timing set gives them, then in the
// time unit of the form being built.
struct TriggerTimes {
    TimeWindow resetLow, resetHigh, responseLow, oneLow, zeroLow;
};

// A form's time unit and the largest count its field holds: the program writes whole
// microseconds as "%dns" (so 1000 times the count must fit an int), a record a 32-bit count of
// 10-ns units.
struct TriggerUnit {
    double perSecond;
    double most;
};
constexpr TriggerUnit kProgramMicroseconds{1e6, std::numeric_limits<int>::max() / 1000};
constexpr TriggerUnit kRecordTenNanoseconds{1e8, std::numeric_limits<DWORD>::max()};

bool NeedsReset(int kind) { return kind == kMonowireTriggerReset; }

// The windows the chosen trigger times, named for a refusal.
struct NamedWindow {
    const char* name;
    TimeWindow TriggerTimes::*window;
};
std::vector<NamedWindow> WindowsOf(const CMonowireSettings& settings)
{
    const int kind = settings.triggerKind;
    std::vector<NamedWindow> reset{{"reset low", &TriggerTimes::resetLow}, {"reset high", &TriggerTimes::resetHigh}};
    if (NeedsReset(kind) && settings.response == 0) reset.push_back({"response low", &TriggerTimes::responseLow});
    if (NeedsReset(kind)) return reset;
    if (kind == kMonowireTriggerWrite1 || kind == kMonowireTriggerRead1) return {{"1 bit low", &TriggerTimes::oneLow}};
    return {{"0 bit low", &TriggerTimes::zeroLow}};
}

// The kind's window limits from samples into the form's unit, truncated, through the rate's
// reciprocal held in single precision as the analyzers' trigger compilers do (so 480 us at
// 100 MHz comes out a unit short). FALSE with the reason at the first limit the form cannot hold.
BOOL ConvertTimes(const CMonowireSettings& settings, double rate, const TriggerUnit& unit, TriggerTimes* times,
                  CString* reason)
{
    const float reciprocal = static_cast<float>(1.0 / rate);  // the caller keeps it finite
    for (const NamedWindow& named : WindowsOf(settings)) {
        TimeWindow& window = times->*named.window;
        for (LONGLONG* limit : {&window.Min, &window.Max}) {
            const double count = static_cast<double>(*limit) * unit.perSecond * static_cast<double>(reciprocal);
            if (!(count >= 0 && count <= unit.most)) {
                reason->Format("the %s window's limit of %.9g s is longer than a trigger can time (%.9g s)", named.name,
                               static_cast<double>(*limit) / rate, unit.most / unit.perSecond);
                return FALSE;
            }
            *limit = static_cast<LONGLONG>(count);
        }
    }
    return TRUE;
}

// The timings in the form's unit and the channel word, or FALSE with the reason.
BOOL Prepare(const MonowireTriggerSource& s, const TriggerUnit& unit, TriggerTimes* times, DWORD* word, CString* why)
{
    CString reason;
    const int kind = s.settings.triggerKind;
    const auto reset = s.timing.common.find("reset");
    const auto response = s.timing.common.find("response");
    const auto write = s.timing.bits.find("write");
    if (!(s.sampleRate > 0))
        reason = "the sample rate is not known (no decode yet, or an external clock)";
    else if (!(1.0 / s.sampleRate <= std::numeric_limits<float>::max()))
        reason.Format("the sample rate of %g is too low to time a trigger step", s.sampleRate);
    else if (NeedsReset(kind) && reset == s.timing.common.end())
        reason = "the timing set has no \"reset\" pulse (no decode yet, or an incomplete custom set)";
    else if (NeedsReset(kind) && s.settings.response == 0 && response == s.timing.common.end())
        reason = "the timing set has no \"response\" pulse (no decode yet, or an incomplete custom set)";
    else if (!NeedsReset(kind) && write == s.timing.bits.end())
        reason = "the timing set has no \"write\" bits (no decode yet, or an incomplete custom set)";
    else if (!s.data.LowChannelWord(word))
        reason = "the data line has a channel above 31, which a trigger cannot name";
    if (reason.IsEmpty()) {
        if (reset != s.timing.common.end()) {
            times->resetLow = reset->second.Low;
            times->resetHigh = reset->second.High;
        }
        if (response != s.timing.common.end()) times->responseLow = response->second.Low;
        if (write != s.timing.bits.end()) {
            times->zeroLow = write->second[0].Low;
            times->oneLow = write->second[1].Low;
        }
        ConvertTimes(s.settings, s.sampleRate, unit, times, &reason);
    }
    if (!reason.IsEmpty()) {
        VYN_TRACE("monowire", "trigger refused: %s", reason.GetString());
        if (why != nullptr) *why = reason;
        return FALSE;
    }
    return TRUE;
}

// Whole microseconds written in nanoseconds.
int Ns(LONGLONG microseconds) { return static_cast<int>(microseconds * 1000); }

std::string Clear() { return MemberAction(kTimer, kClear); }
std::string Step(const std::string& label, int index, const std::string& condition, const std::string& thenActions,
                 const std::string& thenTarget, const std::string& elseActions, const std::string& elseTarget)
{
    return FormatStepLabel(label, index) + IfClause(condition) +
           BranchClause(thenActions, thenTarget, elseActions, elseTarget);
}
std::string LowLasts(const TimeWindow& w)
{
    return JoinSpaced3(TriggerKeywords::kBus, "==", kLow) +
           JoinSpaced(kLasts, TimeWindowCondition(Ns(w.Min), Ns(w.Max)));
}
std::string HighLasts(const TimeWindow& w)
{
    return JoinSpaced3(TriggerKeywords::kBus, "==", kHigh) +
           JoinSpaced(kLasts, TimeWindowCondition(Ns(w.Min), Ns(w.Max)));
}
std::string GoesLow() { return JoinSpaced3(TriggerKeywords::kBus, kGoes, kLow); }

std::string ResetSteps(const TriggerTimes& t, const std::string& target)
{
    return Step("RESET", 0, GoesLow(), Clear(), kNext, "", kSelf) +
           Step("RESET", 1, LowLasts(t.resetLow), Clear(), target, Clear(), "RESET_0");
}

std::string PresenceSteps(const TriggerTimes& t, const std::string& target)
{
    return Step("RESP", 0, HighLasts(t.resetHigh), Clear(), kNext, Clear(), "RESET_0") +
           Step("RESP", 1, LowLasts(t.responseLow), Clear(), target, "", "ERROR_0");
}

// A second low after a missing presence: a new reset when it is long enough.
std::string RecoverySteps(const TriggerTimes& t)
{
    return Step("ERROR", 0, JoinSpaced3(TriggerKeywords::kBus, "==", kLow), "", kSelf, "", kNext) +
           Step("ERROR", 1, DurationCondition(kTimer, ">", Ns(t.resetLow.Min)), "", kNext, Clear(), "RESET_0") +
           Step("ERROR", 2, DurationCondition(kTimer, "<", Ns(t.resetLow.Max)), Clear(), "RESP_0", Clear(), "RESET_0");
}

std::string DataSteps(const TimeWindow& low)
{
    return Step("DATA", 0, GoesLow(), Clear(), kNext, "", kSelf) +
           Step("DATA", 1, LowLasts(low), Clear(), kTrigger, "", "DATA_0");
}

// Record fields: which of the channel word and the times each step holds.
enum Value : BYTE { kNone, kWord, kLowMin, kLowMax, kHighMin, kHighMax };
struct RecordRow {
    Value mask, levels, time;
    WORD kind;
    BYTE next, nextFlags, otherwise, elseFlags;
};

// Conditions: the line equals the levels, and (AND) the timer at most or at least the time; the
// timer alone at most the time.
constexpr WORD kLine = 0x0002, kLineAndTimerAtMost = 0x1E02, kLineAndTimerAtLeast = 0x1D02, kTimerAtMost = 0x0E00;

// A low or high is timed by two steps: the first stays while the level lasts, at most its longest,
// and stops the timer when it ends; the second reads the timer against the shortest and sees the
// level that follows. So the machine waits out each level, however many samples it lasts.
constexpr RecordRow kResetRecords[] = {
    {kWord, kWord, kNone, kLine, 1, 0x03, 0, 0},
    {kWord, kNone, kNone, kLine, 2, 0x01, 1, 0},
    {kWord, kNone, kLowMax, kLineAndTimerAtMost, 2, 0, 3, 0x02},
    {kWord, kWord, kLowMin, kLineAndTimerAtLeast, 4, 0x03, 0, 0x03},
    {kWord, kWord, kNone, 0, 5, 0x01, 5, 0x01},
    {kWord, kWord, kHighMax, kLineAndTimerAtMost, 5, 0, 6, 0x02},
    {kWord, kNone, kHighMin, kLineAndTimerAtLeast, 7, 0x13, 0, 0x03},
    {kNone, kNone, kNone, 0, 7, 0x10, 7, 0x10},
};
// Without a presence: the wait after the reset outlasted its longest (the timer stopped there).
constexpr RecordRow kResetNoResponseStep6 = {kWord, kNone, kHighMax, kTimerAtMost, 0, 0x03, 7, 0x13};
// A bit: a low of the bit's length, the trigger at its end. (Both bits have one form: the slot's
// total time has no longest in the standard sets, and a check against it could never pass.)
constexpr RecordRow kBitRecords[] = {
    {kWord, kWord, kNone, kLine, 1, 0x03, 0, 0},
    {kWord, kNone, kNone, kLine, 2, 0x01, 1, 0},
    {kWord, kNone, kLowMax, kLineAndTimerAtMost, 2, 0, 3, 0x02},
    {kWord, kWord, kLowMin, kLineAndTimerAtLeast, 4, 0x13, 0, 0x03},
    {kNone, kNone, kNone, 0, 4, 0x10, 4, 0x10},
};

// `low` and `second` in 10-ns units.
void WriteRecord(BYTE* record, const RecordRow& row, DWORD word, const TimeWindow& low, const TimeWindow& second)
{
    auto value = [&](Value v) -> DWORD {
        switch (v) {
        case kWord: return word;
        case kLowMin: return static_cast<DWORD>(low.Min);
        case kLowMax: return static_cast<DWORD>(low.Max);
        case kHighMin: return static_cast<DWORD>(second.Min);
        case kHighMax: return static_cast<DWORD>(second.Max);
        case kNone: return 0;
        }
        return 0;
    };
    std::memset(record, 0, kMonowireTriggerStepBytes);
    const DWORD mask = value(row.mask), levels = value(row.levels), time = value(row.time);
    std::memcpy(record + 0, &mask, sizeof mask);
    std::memcpy(record + 32, &levels, sizeof levels);
    std::memcpy(record + 96, &time, sizeof time);
    std::memcpy(record + 100, &row.kind, sizeof row.kind);
    record[102] = row.next;
    record[103] = row.nextFlags;
    record[104] = row.otherwise;
    record[105] = row.elseFlags;
}

TriggerForm MonowireTriggerForm()
{
    using vyn::ui::ControlKind;
    return {0,
            0,
            {
                {IDC_STATIC, ControlKind::GroupBox, "1-Wire触发设置", "1-Wire Trigger Setup"},
                {kTriggerReset, ControlKind::RadioButton, "复位触发", "Reset", WS_GROUP},
                {kTriggerWrite1, ControlKind::RadioButton, "写1触发", "Write 1"},
                {kTriggerWrite0, ControlKind::RadioButton, "写0触发", "Write 0"},
                {kTriggerRead1, ControlKind::RadioButton, "读1触发", "Read 1"},
                {kTriggerRead0, ControlKind::RadioButton, "读0触发", "Read 0"},
                {6012, ControlKind::Static, "应答类型", "Response Type"},
                {kTriggerResponse, ControlKind::RadioButton, "有应答", "Response", WS_GROUP},
                {kTriggerNoResponse, ControlKind::RadioButton, "无应答", "No Response"},
            }};
}

}  // namespace

BOOL BuildMonowireTriggerProgram(const MonowireTriggerSource& s, CString* text, CString* why)
{
    TriggerTimes t;
    DWORD word = 0;
    if (!Prepare(s, kProgramMicroseconds, &t, &word, why)) return FALSE;
    char declaration[64];
    std::snprintf(declaration, sizeof declaration, "\n bus BUS =0x%x;\r\n", static_cast<unsigned>(word));
    std::string program = declaration;
    switch (s.settings.triggerKind) {
    case kMonowireTriggerReset:
        if (s.settings.response == 1)
            program += ResetSteps(t, kTrigger);
        else
            program += ResetSteps(t, kNext) + PresenceSteps(t, kTrigger) + RecoverySteps(t);
        break;
    case kMonowireTriggerWrite1:
    case kMonowireTriggerRead1: program += DataSteps(t.oneLow); break;
    default: program += DataSteps(t.zeroLow); break;
    }
    *text = StripZeroLabels(program).c_str();
    return TRUE;
}

int BuildMonowireTriggerRecords(const MonowireTriggerSource& s, BYTE* table, CString* why)
{
    TriggerTimes t;
    DWORD word = 0;
    if (table == nullptr || !Prepare(s, kRecordTenNanoseconds, &t, &word, why)) return 0;
    const int kind = s.settings.triggerKind;
    int count = 0;
    auto write = [&](const RecordRow& row, const TimeWindow& low, const TimeWindow& second) {
        WriteRecord(table + count * kMonowireTriggerStepBytes, row, word, low, second);
        ++count;
    };
    if (kind == kMonowireTriggerReset) {
        for (size_t i = 0; i < std::size(kResetRecords); ++i)
            write(i == 6 && s.settings.response == 1 ? kResetNoResponseStep6 : kResetRecords[i], t.resetLow,
                  t.resetHigh);
    } else {
        const bool one = kind == kMonowireTriggerWrite1 || kind == kMonowireTriggerRead1;
        for (const RecordRow& row : kBitRecords)
            write(row, one ? t.oneLow : t.zeroLow, {});
    }
    return count;
}

CMonowireTriggerDlg::CMonowireTriggerDlg(CMonowireSettings* settings, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_settings(settings)
{}

void CMonowireTriggerDlg::RegisterTemplates(HINSTANCE module) { RegisterTriggerForm(module, MonowireTriggerForm()); }

void CMonowireTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CTriggerFormPage::DoDataExchange(dx);
    // The radio group's index is the kind: reset, write 1, write 0, read 1, read 0.
    DDX_Radio(dx, kTriggerReset, m_settings->triggerKind);
    DDX_Radio(dx, kTriggerResponse, m_settings->response);
}

BOOL CMonowireTriggerDlg::StoreChoice()
{
    if (!Shown()) return TRUE;
    const UINT kinds[] = {kTriggerReset, kTriggerWrite1, kTriggerWrite0, kTriggerRead1, kTriggerRead0};
    m_settings->triggerKind = kMonowireTriggerReset;
    for (int k = 0; k < static_cast<int>(std::size(kinds)); ++k) {
        if (IsDlgButtonChecked(static_cast<int>(kinds[k]))) {
            m_settings->triggerKind = k;
            break;
        }
    }
    m_settings->response = IsDlgButtonChecked(static_cast<int>(kTriggerResponse)) ? 0 : 1;
    return TRUE;
}
