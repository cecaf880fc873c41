/*
 * Turns a typed list of values into a trigger program for the analyzer and provides the page where
 * the list and the WS edge are entered. The page writes both into the shared settings record.
 * BuildIisTriggerProgram then names the three buses, parses the list into bit patterns and writes
 * an Init step that waits for the WS edge, followed by one step for each pattern bit. A list that
 * does not parse, or a program too large for the analyzer, is refused with a reason and not
 * shortened.
 */
#include "IisTrigger.h"

#include "ILogicPlug.h"
#include "framework/TriggerForm.h"
#include "framework/TriggerText.h"

using namespace iis_ids;
namespace K = TriggerKeywords;

namespace {

// Every value's care bits are checked step by step; one step is one record of the analyzer's
// trigger table.
constexpr size_t kMaxTriggerSteps = kPlugMaxTriggerSteps;

// Writes a channel mask in the form the bus lines of the program use: 32 becomes "0x20". The
// longest result, "0x" and eight digits, fits the buffer with its terminator.
std::string HexMask(DWORD mask)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", mask);
    return text;
}

// Writes the step for one bit, tied to a falling SCK edge. A don't-care bit leaves SD out of the
// condition and names the step itself as the other target, so it merely counts off a clock.
std::string BitStep(const std::string& label, bool cared, bool one, const std::string& target)
{
    const std::string clockFalls = JoinSpaced3("SCK", K::kGoes, K::kLow);
    const std::string inc = MemberAction(K::kCounter, K::kInc);
    if (!cared) return label + IfClause(clockFalls) + BranchClause(inc, target, "", K::kSelf);
    // A mismatch starts the sequence over at the WS edge.
    const std::string check = clockFalls + " && " + JoinSpaced3("SD", "==", one ? "1" : "0");
    return label + IfClause(check) + BranchClause(inc, target, "", "Init");
}

}  // namespace

std::vector<CBitPattern> ParseIisDataList(const CString& text, int samplingBits, CString* unparsed)
{
    // First cuts the text into values, then parses them, so a parse error can be reported with the
    // whole value as typed.
    std::vector<CString> values;
    CString value;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        // A backslash before the comma keeps the comma in the value, and the backslash stays there
        // as well.
        const bool separates = c == ',' && i > 0 && text[i - 1] != '\\';
        if (!separates) {
            value += CString(c);
            continue;
        }
        values.push_back(value);
        value.Empty();
    }
    // The last value has no comma after it and is added here. A list ending in a comma, such as
    // "1,2,", therefore still gives two values.
    if (!value.IsEmpty()) values.push_back(value);
    std::vector<CBitPattern> patterns;
    for (const CString& v : values) {
        CBitPattern pattern(32);
        if (!ParsePattern(v, &pattern)) {
            // *unparsed is written only on a failure, so the caller has to pass an empty string to
            // be able to tell the cases apart. The patterns before the failing value are still
            // returned.
            if (unparsed != nullptr) *unparsed = v;
            break;
        }
        const unsigned sampling = static_cast<unsigned>(samplingBits);
        // Decimal input has no digit count that tells a width, so it takes the sampling length: 18
        // with 16 sampling bits becomes 16 bits. Other patterns are widened when shorter and keep
        // their length when longer.
        if (pattern.radix == 10 || pattern.MaskLength() < sampling) pattern.SetWidth(sampling);
        patterns.push_back(pattern);
    }
    return patterns;
}

// Builds the text in a local string and copies it to *text as the last act, so a FALSE return
// leaves *text empty.
BOOL BuildIisTriggerProgram(const CIisSettings& s, const IisTriggerBuses& buses, int language, CString* text,
                            CString* why)
{
    text->Empty();
    DWORD sck = 0, ws = 0, sd = 0;
    if (!TriggerLineWord(*buses.sck, "SCK", language, &sck, why) ||
        !TriggerLineWord(*buses.ws, "WS", language, &ws, why) || !TriggerLineWord(*buses.sd, "SD", language, &sd, why))
        return FALSE;
    std::string program =
        "bus SCK = " + HexMask(sck) + ";\n" + "bus WS = " + HexMask(ws) + ";\n" + "bus SD = " + HexMask(sd) + ";\n";
    const std::string wsCondition =
        s.triggerWsEdge == kIisWsEither
            ? JoinSpaced3("WS", K::kChanged, "")
            : JoinSpaced3("WS", K::kGoes, s.triggerWsEdge == kIisWsRising ? K::kHigh : K::kLow);
    // The Init step repeats itself until the chosen WS edge comes, then clears the counter that
    // the bit steps increase. Its label is also the target BitStep names for a mismatch, so the
    // two must be spelled alike.
    program += FormatStepLabel("Init", 0) + IfClause(wsCondition) +
               BranchClause(MemberAction(K::kCounter, K::kClear), K::kNext, "", K::kSelf);
    // Starts at 1 for the Init step. Two values of 8 bits bring it to 17.
    size_t steps = 1;
    CString unparsed;
    const std::vector<CBitPattern> values =
        ParseIisDataList(s.triggerSequence, IisLengthBits(s.sampleLenIndex), &unparsed);
    // The values after one that does not parse would be left out: the trigger would wait for
    // another sequence than the one typed.
    if (!unparsed.IsEmpty()) {
        why->Format(InLanguage(language, "触发数据“%s”不是一个数值（例如 0x12、10010b、'A' 或 18）。",
                               "The trigger data \"%s\" is no number (0x12, 10010b, 'A' or 18, for example)."),
                    unparsed.GetString());
        return FALSE;
    }
    // Chains the bits of all values into one run of steps. The last bit of the last value leads to
    // the trigger; the last bit of an earlier value leads on to the first bit of the next.
    for (size_t k = 0; k < values.size(); ++k) {
        const CBitPattern& value = values[k];
        const std::string after = k + 1 == values.size() ? K::kTrigger : K::kNext;
        const std::string base = FormatStepLabel("DATA", static_cast<int>(k));
        for (unsigned i = 0; i < value.MaskLength(); ++i, ++steps) {
            const std::string target = i + 1 == value.MaskLength() ? after : K::kNext;
            program += BitStep(FormatStepLabel(base, static_cast<int>(i)), value.MaskBit(i), value.ValueBit(i), target);
        }
    }
    program = StripZeroLabels(program);
    // Checked after StripZeroLabels, on the text that will really be handed over. A program
    // exactly as long as the buffer is refused too, as the terminating zero needs a byte; that is
    // why the message gives the limit less one.
    if (steps > kMaxTriggerSteps || program.size() >= static_cast<size_t>(kPlugTriggerTextBytes)) {
        if (language == kPlugLanguageChinese)
            why->Format("触发程序有%zu步、%zu个字符，超出了触发表的%zu步或%d个字符，请减少触发数据。", steps,
                        program.size(), kMaxTriggerSteps, kPlugTriggerTextBytes - 1);
        else
            why->Format(
                "The trigger program has %zu steps and %zu characters, more than the %zu steps or %d "
                "characters the analyzer takes: give fewer values.",
                steps, program.size(), kMaxTriggerSteps, kPlugTriggerTextBytes - 1);
        return FALSE;
    }
    *text = program.c_str();
    return TRUE;
}

namespace {

using namespace vyn::ui;

// Describes the page once, with Chinese and English captions side by side. The control ids must
// match those bound in DoDataExchange.
TriggerForm IisTriggerForm()
{
    return {460,
            150,
            {
                {IDC_STATIC, ControlKind::GroupBox, "数据队列触发", "Data Sequence Trigger", 0, {8, 8, 452, 142}},
                {IDC_STATIC, ControlKind::Static, " 触发数据（队列）", "DataSequence", 0, {20, 36, 170, 56}},
                {kTriggerData, ControlKind::Edit, "", "", 0, {176, 32, 440, 56}},
                {IDC_STATIC, ControlKind::Static, "WS的边沿   =", "The Edge of WS   =  ", 0, {20, 72, 170, 92}},
                {kTriggerWsEdge, ControlKind::ComboDropList, "", "", 0, {176, 68, 320, 92}},
                {IDC_STATIC,
                 ControlKind::Static,
                 "该触发仅适用于QXK系列逻辑分析仪",
                 "Only For QXK Logic Analysis",
                 0,
                 {20, 110, 440, 130}},
            }};
}

}  // namespace

void CIisTriggerDlg::RegisterTemplates(HINSTANCE module) { RegisterTriggerForm(module, IisTriggerForm()); }

// Keeps the pointer without owning the record: the settings must outlive the page, which reads and
// writes them directly.
CIisTriggerDlg::CIisTriggerDlg(CIisSettings* settings, UINT templateId, CWnd* parent)
    : CTriggerFormPage(templateId, parent),
      m_settings(settings)
{}

// The controls are attached to their members before the values move, since OnInitDialog needs
// m_wsEdge and m_data attached to fill them.
void CIisTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CTriggerFormPage::DoDataExchange(dx);
    DDX_Control(dx, kTriggerData, m_data);
    DDX_Control(dx, kTriggerWsEdge, m_wsEdge);
    DDX_CBIndex(dx, kTriggerWsEdge, m_settings->triggerWsEdge);
    DDX_Text(dx, kTriggerData, m_settings->triggerSequence);
}

BOOL CIisTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    // The order follows IisWsEdge (falling, rising, either), because the selected index itself is
    // stored as triggerWsEdge.
    for (const char* edge : {"下降沿", "上升沿", "边沿"})
        m_wsEdge.AddString(edge);
    m_data.SetTipText("各个数据之间用逗号隔开，如(1H,0x2,11b,0,'1')");
    // Needed after the entries are added: an index cannot be selected in a list that is still
    // empty.
    UpdateData(FALSE);
    return FALSE;
}

// Copies the page's controls into the settings. A page that was not shown has nothing to give, so
// the settings stay as they are and the call still succeeds.
BOOL CIisTriggerDlg::SaveTriggerSettings()
{
    if (!Shown()) return TRUE;
    GetDlgItemText(static_cast<int>(kTriggerData), m_settings->triggerSequence);
    const int edge = m_wsEdge.GetCurSel();
    // GetCurSel gives -1 when nothing is selected; the range test then keeps the previous edge.
    if (edge >= kIisWsFalling && edge <= kIisWsEither) m_settings->triggerWsEdge = edge;
    return TRUE;
}
