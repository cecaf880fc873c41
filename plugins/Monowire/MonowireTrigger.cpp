#include "MonowireTrigger.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"
#include "platform/core/Trace.h"

using namespace monowire_ids;
using TriggerKeywords::kClear, TriggerKeywords::kGoes, TriggerKeywords::kHigh, TriggerKeywords::kLasts,
    TriggerKeywords::kLow, TriggerKeywords::kNext, TriggerKeywords::kSelf, TriggerKeywords::kTimer,
    TriggerKeywords::kTrigger;

namespace {

// The window limits the trigger kinds need, in samples.
struct TriggerTimes {
    TimeWindow resetLow, resetHigh, responseLow, oneLow, oneTotal, zeroLow;
};

bool NeedsReset(int kind) { return kind == kMonowireTriggerReset; }

// The timings and the channel word, or FALSE with the reason.
BOOL Prepare(const MonowireTriggerSource& s, TriggerTimes* times, DWORD* word, CString* why)
{
    CString reason;
    const int kind = s.settings.triggerKind;
    const auto reset = s.timing.common.find("reset");
    const auto response = s.timing.common.find("response");
    const auto write = s.timing.bits.find("write");
    if (!(s.sampleRate > 0))
        reason = "the sample rate is not known (no decode yet, or an external clock)";
    else if (NeedsReset(kind) && reset == s.timing.common.end())
        reason = "the timing set has no \"reset\" pulse (no decode yet, or an incomplete custom set)";
    else if (NeedsReset(kind) && s.settings.response == 0 && response == s.timing.common.end())
        reason = "the timing set has no \"response\" pulse (no decode yet, or an incomplete custom set)";
    else if (!NeedsReset(kind) && write == s.timing.bits.end())
        reason = "the timing set has no \"write\" bits (no decode yet, or an incomplete custom set)";
    else if (!s.data.LowChannelWord(word))
        reason = "the data line has a channel above 31, which a trigger cannot name";
    if (!reason.IsEmpty()) {
        VYN_TRACE("monowire", "trigger refused: %s", reason.GetString());
        if (why != nullptr) *why = reason;
        return FALSE;
    }
    if (reset != s.timing.common.end()) {
        times->resetLow = reset->second.Low;
        times->resetHigh = reset->second.High;
    }
    if (response != s.timing.common.end()) times->responseLow = response->second.Low;
    if (write != s.timing.bits.end()) {
        times->zeroLow = write->second[0].Low;
        times->oneLow = write->second[1].Low;
        times->oneTotal = write->second[1].Total;
    }
    return TRUE;
}

// Samples as a time in `perSecond` units, through the rate's reciprocal held in single precision
// as the analyzers' trigger compilers do (so 480 us at 100 MHz comes out a unit short).
LONGLONG Units(LONGLONG samples, double rate, double perSecond)
{
    const float reciprocal = static_cast<float>(1.0 / rate);
    return static_cast<LONGLONG>(static_cast<double>(samples) * perSecond * static_cast<double>(reciprocal));
}

// Whole microseconds written in nanoseconds.
int Ns(LONGLONG samples, double rate) { return static_cast<int>(Units(samples, rate, 1e6) * 1000); }

std::string Clear() { return MemberAction(kTimer, kClear); }
std::string Step(const std::string& label, int index, const std::string& condition, const std::string& thenActions,
                 const std::string& thenTarget, const std::string& elseActions, const std::string& elseTarget)
{
    return FormatStepLabel(label, index) + IfClause(condition) +
           BranchClause(thenActions, thenTarget, elseActions, elseTarget);
}
std::string LowLasts(const TimeWindow& w, double rate)
{
    return JoinSpaced3(TriggerKeywords::kBus, "==", kLow) +
           JoinSpaced(kLasts, TimeWindowCondition(Ns(w.Min, rate), Ns(w.Max, rate)));
}
std::string HighLasts(const TimeWindow& w, double rate)
{
    return JoinSpaced3(TriggerKeywords::kBus, "==", kHigh) +
           JoinSpaced(kLasts, TimeWindowCondition(Ns(w.Min, rate), Ns(w.Max, rate)));
}
std::string GoesLow() { return JoinSpaced3(TriggerKeywords::kBus, kGoes, kLow); }

std::string ResetSteps(const TriggerTimes& t, double rate, const std::string& target)
{
    return Step("RESET", 0, GoesLow(), Clear(), kNext, "", kSelf) +
           Step("RESET", 1, LowLasts(t.resetLow, rate), Clear(), target, Clear(), "RESET_0");
}

std::string PresenceSteps(const TriggerTimes& t, double rate, const std::string& target)
{
    return Step("RESP", 0, HighLasts(t.resetHigh, rate), Clear(), kNext, Clear(), "RESET_0") +
           Step("RESP", 1, LowLasts(t.responseLow, rate), Clear(), target, "", "ERROR_0");
}

// A second low after a missing presence: a new reset when it is long enough.
std::string RecoverySteps(const TriggerTimes& t, double rate)
{
    return Step("ERROR", 0, JoinSpaced3(TriggerKeywords::kBus, "==", kLow), "", kSelf, "", kNext) +
           Step("ERROR", 1, DurationCondition(kTimer, ">", Ns(t.resetLow.Min, rate)), "", kNext, Clear(), "RESET_0") +
           Step("ERROR", 2, DurationCondition(kTimer, "<", Ns(t.resetLow.Max, rate)), Clear(), "RESP_0", Clear(),
                "RESET_0");
}

std::string DataSteps(const TimeWindow& low, double rate)
{
    return Step("DATA", 0, GoesLow(), Clear(), kNext, "", kSelf) +
           Step("DATA", 1, LowLasts(low, rate), Clear(), kTrigger, "", "DATA_0");
}

// Record fields: which of the channel word and the times each step holds.
enum Value : BYTE { kNone, kWord, kLowMin, kLowMax, kHighMin, kHighMax, kTotalMin, kTotalMax };
struct RecordRow {
    Value mask, levels, time;
    WORD kind;
    BYTE next, nextFlags, otherwise, elseFlags;
};

constexpr RecordRow kResetRecords[] = {
    {kWord, kWord, kNone, 0x0002, 1, 0x03, 0, 0},       {kWord, kNone, kNone, 0x0002, 2, 0x01, 1, 0},
    {kWord, kWord, kLowMin, 0x1D82, 3, 0x02, 0, 0x02},  {kWord, kNone, kLowMax, 0x0E00, 4, 0x03, 0, 0x03},
    {kWord, kWord, kNone, 0, 5, 0x01, 5, 0x01},         {kWord, kNone, kHighMin, 0x1D82, 6, 0x02, 0, 0x02},
    {kWord, kNone, kHighMax, 0x0E00, 7, 0x13, 0, 0x03}, {kNone, kNone, kNone, 0, 7, 0x10, 7, 0x10},
};
constexpr RecordRow kResetNoResponseStep6 = {kWord, kNone, kHighMax, 0x0E00, 0, 0x03, 7, 0x13};
constexpr RecordRow kZeroRecords[] = {
    {kWord, kWord, kNone, 0x0002, 1, 0x03, 0, 0},      {kWord, kNone, kNone, 0x0002, 2, 0x01, 1, 0},
    {kWord, kWord, kLowMin, 0x1D82, 3, 0x02, 0, 0x02}, {kNone, kNone, kLowMax, 0x0E00, 4, 0x13, 0, 0x02},
    {kNone, kNone, kNone, 0, 4, 0x10, 4, 0x10},
};
constexpr RecordRow kOneRecords[] = {
    {kNone, kNone, kNone, 0, 1, 0x03, 1, 0x03},        {kWord, kNone, kNone, 0x0002, 2, 0x01, 1, 0},
    {kWord, kWord, kLowMin, 0x1D82, 3, 0x02, 0, 0x02}, {kNone, kNone, kLowMax, 0x0E00, 4, 0x03, 0, 0x03},
    {kWord, kWord, kNone, 0, 5, 0x01, 5, 0x01},        {kWord, kNone, kTotalMin, 0x1D82, 6, 0x02, 0, 0x02},
    {kNone, kNone, kTotalMax, 0x0E00, 7, 0x10, 0, 0},  {kNone, kNone, kNone, 0, 7, 0x10, 7, 0x10},
};

void WriteRecord(BYTE* record, const RecordRow& row, DWORD word, const TimeWindow& low, const TimeWindow& second,
                 double rate)
{
    auto value = [&](Value v) -> DWORD {
        // Times in 10-ns units.
        auto units = [rate](LONGLONG samples) { return static_cast<DWORD>(Units(samples, rate, 1e8)); };
        switch (v) {
        case kWord: return word;
        case kLowMin: return units(low.Min);
        case kLowMax: return units(low.Max);
        case kHighMin:
        case kTotalMin: return units(second.Min);
        case kHighMax:
        case kTotalMax: return units(second.Max);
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
    if (!Prepare(s, &t, &word, why)) return FALSE;
    char declaration[64];
    std::snprintf(declaration, sizeof declaration, "\n bus BUS =0x%x;\r\n", static_cast<unsigned>(word));
    std::string program = declaration;
    const double rate = s.sampleRate;
    switch (s.settings.triggerKind) {
    case kMonowireTriggerReset:
        if (s.settings.response == 1)
            program += ResetSteps(t, rate, kTrigger);
        else
            program += ResetSteps(t, rate, kNext) + PresenceSteps(t, rate, kTrigger) + RecoverySteps(t, rate);
        break;
    case kMonowireTriggerWrite1:
    case kMonowireTriggerRead1: program += DataSteps(t.oneLow, rate); break;
    default: program += DataSteps(t.zeroLow, rate); break;
    }
    *text = StripZeroLabels(program).c_str();
    return TRUE;
}

int BuildMonowireTriggerRecords(const MonowireTriggerSource& s, BYTE* table, CString* why)
{
    TriggerTimes t;
    DWORD word = 0;
    if (table == nullptr || !Prepare(s, &t, &word, why)) return 0;
    const int kind = s.settings.triggerKind;
    int count = 0;
    auto write = [&](const RecordRow& row, const TimeWindow& low, const TimeWindow& second) {
        WriteRecord(table + count * kMonowireTriggerStepBytes, row, word, low, second, s.sampleRate);
        ++count;
    };
    if (kind == kMonowireTriggerReset) {
        for (size_t i = 0; i < std::size(kResetRecords); ++i)
            write(i == 6 && s.settings.response == 1 ? kResetNoResponseStep6 : kResetRecords[i], t.resetLow,
                  t.resetHigh);
    } else if (kind == kMonowireTriggerWrite1 || kind == kMonowireTriggerRead1) {
        for (const RecordRow& row : kOneRecords)
            write(row, t.oneLow, t.oneTotal);
    } else {
        for (const RecordRow& row : kZeroRecords)
            write(row, t.zeroLow, {});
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
