/*
 * Writes the analyzer's trigger program as text: a state machine that waits for the chip select,
 * samples one data line at the chosen clock event and compares it bit by bit with the trigger
 * value. BuildClocklineTriggerProgram checks buses and width, lays the value out in wire order,
 * declares the buses and lets CProgramWriter add the steps. Steps reach one another by label or by
 * falling to the next one, so the order of the Step calls is part of the program. The dialog page
 * at the end edits the trigger value and line in the plug-in's settings, which the builder reads.
 */
#include "ClocklineTrigger.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ILogicPlug.h"
#include "SampleCountText.h"
#include "framework/BitPattern.h"
#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"

using namespace clockline_ids;
namespace K = TriggerKeywords;

namespace {

constexpr double kPicosecondsPerSecond = 1e12;

// Labels nest: Label(Label("Data", 1), 3) is "Data_1_3", the step numbered 3 of bit 1. A group's
// step 0 is written with its zero but jumped to without it ("Start", "Data_1"); StripZeroLabels
// makes the two agree at the end.
std::string Label(const std::string& base, int n) { return FormatStepLabel(base, n); }
std::string Eq(const std::string& name, int value) { return JoinNameIndex(name, "==", value); }
std::string Goes(const std::string& name, const std::string& level) { return JoinSpaced3(name, K::kGoes, level); }

std::string Hex(DWORD mask)
{
    // "0x", eight hex digits of a 32-bit mask and the terminating zero take 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", mask);
    return text;
}

// The program, step by step, from the settings and the bus masks.
class CProgramWriter {
public:
    // Prepares the condition texts that the steps share. The masks serve only to find out which of
    // the two channels is the lower one.
    CProgramWriter(const CClocklineSettings& s, LONGLONG timeoutNs, DWORD csMask, DWORD dataMask)
        : m_timeoutNs(timeoutNs),
          m_usesCs(s.csMode != kCsNone)
    {
        const int sp = s.samplePoint;
        m_bothEdges = sp == kSampleBothEdges;
        // A level sample point uses the edge that opens its level: "at high" shares the conditions
        // of the rising edge, "at low" those of the falling one. For rising, the level before the
        // sampling edge is CLK==0.
        const bool risingSample = sp == kSampleRising || sp == kSampleEndOfHigh;
        m_samplingEdge =
            m_bothEdges ? JoinSpaced3("CLK", K::kChanged, "") : Goes("CLK", risingSample ? K::kHigh : K::kLow);
        m_oppositeEdge = m_bothEdges ? m_samplingEdge : Goes("CLK", risingSample ? K::kLow : K::kHigh);
        m_levelBefore = Eq("CLK", risingSample ? 0 : 1);
        const bool activeHigh = s.csMode == kCsActiveHigh;
        m_csActive = Eq("CS", activeHigh ? 1 : 0);
        m_csInactive = Eq("CS", activeHigh ? 0 : 1);
        m_csBecomesActive = Goes("CS", activeHigh ? K::kHigh : K::kLow);
        // On the combined Signal bus each channel counts by its place: the lower channel is bit 0.
        m_csWeight = csMask > dataMask ? 2 : 1;
        // The weights are 1 and 2, so 3 minus one gives the other. With CS on mask 0x8 and data on
        // 0x2, CS weighs 2 and data 1.
        m_dataWeight = 3 - m_csWeight;
        m_signalCsActive = s.csMode == kCsActiveLow ? 0 : 1;
    }

    std::string program;
    // Counts the steps alone; the bus declarations are put into `program` without it. The builder
    // compares it with the analyzer's limit.
    size_t steps = 0;

    void Step(const std::string& label, const std::string& condition, const std::string& then,
              const std::string& otherwise)
    {
        program += label + IfClause(condition) + GotoElse(then, otherwise);
        ++steps;
    }

    // Its "next" has to be the first step of Data_1, so it is written before any word steps.
    void StartStep() { Step(Label("Start", 0), m_csBecomesActive, K::kNext, K::kSelf); }

    // Word matching where a chip-select release clears the word (or there is no chip select).
    void MatchWord(const CBitPattern& pattern)
    {
        // Data_i checks bit i. For a rising edge with chip select, Data_1 is: step 0 waits for the
        // edge, 1 checks CS, 2 compares BUS; later bits need two steps for the clock, so CS is
        // step 2 and BUS step 3. A match moves on and the last one triggers; a mismatch goes to
        // Error_i.
        const int n = static_cast<int>(pattern.MaskLength());
        const std::string restart = Label("Data", 1);
        for (int i = 1; i <= n; ++i) {
            const std::string base = Label("Data", i);
            int k = 0;
            BitSampleSteps(base, restart, i == 1, k, "");
            // Checked after the clock edge: a bit clocked while the chip select is released does
            // not count, and matching returns to waiting for the next selection.
            if (m_usesCs) Step(Label(base, k++), m_csActive, K::kNext, "Start");
            const bool last = i == n;
            Step(Label(base, k), Eq("BUS", pattern.ValueBit(static_cast<unsigned>(i - 1))),
                 last ? K::kTrigger : K::kNext, last ? restart : Label("Error", i));
        }
        // The rest of a mismatched word is clocked through before matching starts again.
        for (int i = 1; i <= n - 2; ++i) {
            const std::string base = Label("Error", i);
            int k = 0;
            // Without a chip select the clock steps jump straight to the next Error group; with
            // one, they first go to the CS check written below them.
            BitSampleSteps(base, restart, false, k, m_usesCs ? "" : Label("Error", i + 1));
            if (m_usesCs) Step(Label(base, k), m_csInactive, "Start", K::kNext);
        }
        // Last bit of the mismatched word: there is nothing left to skip after it, so its edge
        // leads back to Data_1.
        Step(Label("Error", n - 1), m_samplingEdge, restart, K::kSelf);
    }

    // Word matching where a word runs on across chip-select gaps: the "Signal" bus reads the
    // data bit and the chip select together.
    void MatchWordAcrossGaps(const CBitPattern& pattern)
    {
        // Two chains run side by side: Data and Error while the last sample was taken with the
        // chip select active, VData and VError while it was released. Going from active to
        // released keeps the place in the word; going from released to active begins a new word
        // with that very sample as bit 1.
        const int n = static_cast<int>(pattern.MaskLength());
        auto bit = [&pattern](int i) { return pattern.ValueBit(static_cast<unsigned>(i - 1)) ? 1 : 0; };
        const std::string restart = Label("Data", 1);
        for (int i = 1; i <= n; ++i) {
            const std::string base = Label("Data", i);
            const bool last = i == n;
            int k = 0;
            BitSampleSteps(base, restart, i == 1, k, "");
            // Three tests cover the four values of Signal: selected with the right bit, selected
            // with the wrong one, released with the right one. What is left, released with the
            // wrong bit, takes the last test's else branch to VError_i, or to VData_1 after the
            // last bit.
            Step(Label(base, k), Eq("Signal", Signal(true, bit(i))), last ? K::kTrigger : Label("Data", i + 1),
                 K::kNext);
            Step(Label(base, k + 1), Eq("Signal", Signal(true, 1 - bit(i))), last ? restart : Label("Error", i),
                 K::kNext);
            Step(Label(base, k + 2), Eq("Signal", Signal(false, bit(i))), last ? K::kTrigger : Label("VData", i + 1),
                 last ? "VData_1" : Label("VError", i));
        }
        for (int i = 1; i <= n; ++i) {
            const std::string base = Label("VData", i);
            const bool last = i == n;
            int k = 0;
            BitSampleSteps(base, "VData_1", i == 1, k, "");
            Step(Label(base, k), Eq("Signal", Signal(false, bit(i))), last ? K::kTrigger : Label("VData", i + 1),
                 K::kNext);
            Step(Label(base, k + 1), Eq("Signal", Signal(false, 1 - bit(i))), last ? "VData_1" : Label("VError", i),
                 K::kNext);
            // Reached only when the chip select is active again. The sample is compared with bit
            // 1, so a match continues at Data_2 and a mismatch at Error_1, whatever i was.
            Step(Label(base, k + 2), Eq("Signal", Signal(true, bit(1))), Label("Data", 2), Label("Error", 1));
        }
        for (int i = 1; i <= n - 2; ++i) {
            const std::string base = Label("Error", i);
            int k = 0;
            BitSampleSteps(base, restart, false, k, "");
            // The skipping keeps its count when the chip select is released: bit i + 1 has just
            // been clocked, so it goes on at VError_(i + 1).
            Step(Label(base, k), m_csInactive, Label("VError", i + 1), K::kNext);
        }
        Step(Label("Error", n - 1), m_samplingEdge, restart, K::kSelf);
        // The step of Data_1 right after its clock steps: BitSampleSteps uses one step for a first
        // bit on a single edge and three on both edges. Jumping here compares the bit already
        // sampled without waiting for another edge, so the numbers must change together with that
        // function.
        const std::string firstCheck = m_bothEdges ? "Data_1_3" : "Data_1_1";
        // While skipping in the released state each clocked bit also gets a chip-select check:
        // active means that it is bit 1 of a new word, otherwise the next VError group skips on.
        for (int i = 1; i <= n - 2; ++i) {
            const std::string base = Label("VError", i);
            const std::string check = Label("Check", i);
            int k = 0;
            BitSampleSteps(base, Label(check, 1), false, k, Label(check, 2));
            Step(Label(check, 1), m_csActive, firstCheck, "VData_1");
            Step(Label(check, 2), m_csActive, firstCheck, Label("VError", i + 1));
        }
        // The mismatched word ends with this edge. If the chip select is active, the bit belongs
        // to a new word and is compared at once; if not, VData_1 waits for the next one.
        Step(Label("VError", n - 1), m_samplingEdge, K::kNext, K::kSelf);
        Step(Label(Label("VError", n - 1), 1), m_csActive, firstCheck, "VData_1");
    }

private:
    // The steps that wait for one sampled bit at label(base, k) on; a clock phase over the timeout
    // goes to `timeout`, the bit's checks follow at label(base, k) after them (or at `checks`).
    void BitSampleSteps(const std::string& base, const std::string& timeout, bool first, int& k, std::string checks)
    {
        // `first` leaves out the timeout, since the pause before a word may have any length. Later
        // bits wait for the clock to go back, then time the phase before the sampling edge; one
        // that outlasts the timeout abandons the word. k comes back advanced past the steps
        // written here (1, 2 or 3), ready for the caller's checks.
        if (!m_bothEdges) {
            if (first) {
                if (checks.empty()) checks = Label(base, k + 1);
                Step(Label(base, k++), m_samplingEdge, checks, K::kSelf);
                return;
            }
            if (checks.empty()) checks = Label(base, k + 2);
            Step(Label(base, k), m_oppositeEdge, K::kNext, K::kSelf);
            Step(Label(base, k + 1), Lasts(m_levelBefore), timeout, checks);
            k += 2;
            return;
        }
        if (checks.empty()) checks = Label(base, k + 3);
        // With both edges the next sampling edge depends on where the clock stands, so its level
        // is tested first: low takes step k + 1, high step k + 2.
        Step(Label(base, k), Eq("CLK", 0), K::kNext, Label(base, k + 2));
        if (first) {
            Step(Label(base, k + 1), Goes("CLK", K::kHigh), checks, K::kSelf);
            Step(Label(base, k + 2), Goes("CLK", K::kLow), checks, K::kSelf);
        } else {
            Step(Label(base, k + 1), Lasts(Eq("CLK", 0)), timeout, checks);
            Step(Label(base, k + 2), Lasts(Eq("CLK", 1)), timeout, checks);
        }
        k += 3;
    }

    std::string Lasts(const std::string& condition) const
    {
        return condition + JoinSpaced(K::kLasts, "time>" + std::to_string(m_timeoutNs) + "ns");
    }

    int Signal(bool csActive, int data) const
    {
        // With active-low CS, CS weight 2 and data weight 1, a selected 1 reads 0 * 2 + 1 = 1 and
        // a released 1 reads 1 * 2 + 1 = 3.
        const int cs = csActive ? m_signalCsActive : 1 - m_signalCsActive;
        return cs * m_csWeight + data * m_dataWeight;
    }

    LONGLONG m_timeoutNs;
    bool m_usesCs;
    bool m_bothEdges = false;
    std::string m_samplingEdge, m_oppositeEdge, m_levelBefore;
    std::string m_csActive, m_csInactive, m_csBecomesActive;
    int m_csWeight = 2, m_dataWeight = 1, m_signalCsActive = 0;
};

}  // namespace

// A rate of 1e12 makes one "sample" a picosecond. If "100us" comes out as 99,999,999 ps, adding
// 500 and dividing by 1000 still gives 100,000 ns. On failure *ns is left untouched.
bool ClocklineTimeoutNs(const CString& text, LONGLONG captureNs, LONGLONG* ns)
{
    // Read in picoseconds and rounded: "100us" is 99999.99... ns in binary fractions.
    LONGLONG ps = 0;
    if (TextToSampleCount(text, kPicosecondsPerSecond, &ps)) {
        *ns = (ps + 500) / 1000;
        return true;
    }
    if (captureNs < 0) return false;
    *ns = captureNs;
    return true;
}

// On refusal `text` stays empty and the result is FALSE. The chip select's bus is looked up only
// if the mode uses it, so a missing CS does not stop a "none" setup.
BOOL BuildClocklineTriggerProgram(const CClocklineSettings& s, const ClocklineTriggerBuses& buses, LONGLONG timeoutNs,
                                  int language, CString* text, CString* why)
{
    text->Empty();
    const bool usesCs = s.csMode != kCsNone;
    const bool mosi = s.triggerLine == ClocklineTriggerLine::kTriggerMosi;
    DWORD clk = 0, cs = 0, data = 0;
    if (!TriggerLineWord(*buses.clock, "CLK", language, &clk, why) ||
        (usesCs && !TriggerLineWord(*buses.chipSelect, "CS", language, &cs, why)) ||
        !TriggerLineWord(mosi ? *buses.data1 : *buses.data2, mosi ? "DATA1 (MOSI)" : "DATA2 (MISO)", language, &data,
                         why))
        return FALSE;
    if (s.dataWidth < 1) {
        why->Format(language == kPlugLanguageChinese ? "数据宽度%d小于1。" : "The data width %d is below 1.",
                    s.dataWidth);
        return FALSE;
    }
    CBitPattern pattern(32);
    // The cast keeps the bits of a negative setting: -1 becomes 0xFFFFFFFF.
    const DWORD value = static_cast<DWORD>(s.triggerData);
    const unsigned width = static_cast<unsigned>(s.dataWidth);
    // Index 0 of the pattern is the first bit on the wire. For 0x30 at 8 bits, MSB first gives
    // 0,0,1,1,0,0,0,0 and LSB first 0,0,0,0,1,1,0,0.
    if (s.dataMode == 1)
        BuildPatternLsb(value, width, &pattern);
    else
        BuildPatternMsb(value, width, &pattern);
    CProgramWriter writer(s, timeoutNs, cs, data);
    std::string& program = writer.program;
    if (usesCs) program += "bus CS =" + Hex(cs) + ";\r\n";
    program += "bus CLK = " + Hex(clk) + ";\r\n";
    program += "bus BUS = " + Hex(data) + ";\r\n";
    const bool acrossGaps = usesCs && !s.clearOnCsInactive;
    // The two channels as one number: added, as the analyzer's bus value of both.
    if (acrossGaps) program += "bus Signal = " + Hex(data + cs) + ";\r\n";
    if (usesCs) writer.StartStep();
    if (acrossGaps)
        writer.MatchWordAcrossGaps(pattern);
    else
        writer.MatchWord(pattern);
    // Done before the size check, which has to measure the text as it is handed over. The >= there
    // leaves room for a terminating zero.
    program = StripZeroLabels(program);
    // The steps grow with the width: 8 bits on a rising edge with a clearing chip select take 51,
    // namely 1 for Start, 3 + 7 * 4 for Data and 6 * 3 + 1 for Error.
    if (writer.steps > static_cast<size_t>(kPlugMaxTriggerSteps) ||
        program.size() >= static_cast<size_t>(kPlugTriggerTextBytes)) {
        if (language == kPlugLanguageChinese)
            why->Format("触发程序有%zu步、%zu个字符，超出了触发表的%d步或%d个字符，请减小数据宽度。", writer.steps,
                        program.size(), kPlugMaxTriggerSteps, kPlugTriggerTextBytes - 1);
        else
            why->Format(
                "The trigger program has %zu steps and %zu characters, more than the %d steps or %d "
                "characters the analyzer takes: use a smaller data width.",
                writer.steps, program.size(), kPlugMaxTriggerSteps, kPlugTriggerTextBytes - 1);
        return FALSE;
    }
    *text = program.c_str();
    return TRUE;
}

namespace {

using namespace vyn::ui;

// MISO carries WS_GROUP and MOSI follows without it, which makes them one radio group. Their order
// gives the stored index, 0 for MISO and 1 for MOSI, as in ClocklineTriggerLine.
TriggerForm ClocklineTriggerForm()
{
    return {460,
            190,
            {
                {IDC_STATIC, ControlKind::GroupBox, "通用CLK触发设置", "CLK Bus Trigger Setup", 0, {8, 8, 452, 182}},
                {IDC_STATIC, ControlKind::Static, "特定数据", "Data", 0, {20, 36, 150, 56}},
                {kDataEdit, ControlKind::Edit, "", "", 0, {156, 32, 440, 56}},
                {IDC_STATIC, ControlKind::GroupBox, "触发信号输入", "Trigger Bus Input", 0, {20, 68, 440, 130}},
                {kMisoRadio, ControlKind::RadioButton, "MISO", "MISO", WS_GROUP, {32, 94, 200, 114}},
                {kMosiRadio, ControlKind::RadioButton, "MOSI", "MOSI", 0, {220, 94, 400, 114}},
                {IDC_STATIC,
                 ControlKind::Static,
                 "仅支持QXK8300以上",
                 "Only Support QXK8300 Series or Later",
                 0,
                 {20, 146, 440, 166}},
            }};
}

}  // namespace

void CClocklineTriggerDlg::RegisterTemplates(HINSTANCE module) { RegisterTriggerForm(module, ClocklineTriggerForm()); }

// Keeps the pointer and writes through it, so the settings must outlive the page.
CClocklineTriggerDlg::CClocklineTriggerDlg(CClocklineSettings* settings, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_settings(settings)
{}

void CClocklineTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CTriggerFormPage::DoDataExchange(dx);
    DDX_Control(dx, kMosiRadio, m_mosi);
    DDX_Control(dx, kMisoRadio, m_miso);
    DDX_Control(dx, kDataEdit, m_data);
    DDX_Radio(dx, kMisoRadio, m_settings->triggerLine);
}

// The value is shown in hex, 48 as 0x30, and entry is limited to the word width or 32 bits,
// whichever is less. Each radio button follows its row's use flag: MISO that of DATA2, MOSI that
// of DATA1. FALSE tells the dialog manager to leave the focus alone.
BOOL CClocklineTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    m_data.bits = std::min(m_settings->dataWidth, 32);
    CString value;
    value.Format("0x%x", static_cast<unsigned>(m_settings->triggerData));
    m_data.SetWindowText(value);
    m_miso.EnableWindow(m_settings->useData2);
    m_mosi.EnableWindow(m_settings->useData1);
    UpdateData(FALSE);
    return FALSE;
}

// A page that was not shown has no input to read and counts as saved. A refused text returns
// before either setting is changed.
BOOL CClocklineTriggerDlg::SaveTriggerSettings()
{
    if (!Shown()) return TRUE;
    CString text;
    m_data.GetWindowText(text);
    int value = m_settings->triggerData;
    if (!CheckNumText(text, std::min(m_settings->dataWidth, 32), &value))
        return RefuseValue(TriggerTextRefusal(text, m_settings->dataWidth, m_language));
    m_settings->triggerData = value;
    m_settings->triggerLine = IsDlgButtonChecked(static_cast<int>(kMisoRadio)) ? kTriggerMiso : kTriggerMosi;
    return TRUE;
}
