/*
 * Builds a settings page from a control template and moves values between its controls and the
 * fields the driver reads. Input passes through two stages: the dialog exchange fills page members
 * such as m_editA and m_startRadio, then OnOK checks them with Valid and hands them to SetValues,
 * which writes the driver's fields under m_valuesLock. Loading a document and copying from another
 * dialog end in SetValues too, and GetValues takes the matching locked copy. The rate and depth
 * lists have to be filled before the window is created, because OnInitDialog copies them into the
 * combo boxes.
 */
#include "SetupDlg.h"

#include <cmath>

#include "platform/core/Exceptions.h"
#include "platform/ui/Resources.h"

using vyn::ui::ControlKind;
using vyn::ui::DialogControl;
using vyn::ui::DialogTemplate;

namespace {

constexpr int kChineseCodePage = 936;
constexpr int kMinPercent = 1;
constexpr int kMaxPercent = 99;
// The divided rates of the 100 MHz clock the page offers; the driver appends those of its
// other images.
constexpr DWORD kDividedRates[] = {100000000, 50000000, 25000000, 20000000, 10000000, 5000000, 2000000, 1000000, 500000,
                                   200000,    100000,   50000,    20000,    10000,    5000,    2000,    1000};

// Both tables below are initialised by position, so a new caption must take the same place here,
// in kEnglish and in kChinese.
struct Texts {
    const char* rateGroup;
    const char* rate;
    const char* thresholdGroup;
    const char* podA;
    const char* podB;
    const char* volts;
    const char* captureGroup;
    const char* depth;
    const char* startMode;
    const char* mode0;
    const char* mode1;
    const char* position;
};
constexpr Texts kEnglish = {"Sampling",    "Rate(&R)",  "Threshold",  "POD A(&A)", "POD B(&B)", "V",
                            "Acquisition", "Depth(&D)", "Start mode", "Mode 0",    "Mode 1",    "Trigger Pos(&T)"};
constexpr Texts kChinese = {"采样",     "采样频率(&R)", "门限电压", "POD A(&A)", "POD B(&B)", "V",
                            "采集控制", "存储深度(&D)", "启动方式", "方式 0",    "方式 1",    "触发位置(&T)"};

DialogTemplate PageTemplate(const Texts& t)
{
    // a window of its own until the driver makes it a child of the host's page
    DialogTemplate d;
    d.style = 0;
    d.width = 356;
    d.height = 272;
    auto add = [&](UINT id, ControlKind kind, const char* text, RECT rect, DWORD style = 0) {
        d.controls.push_back(DialogControl{id, kind, text, style, rect});
    };
    // RECT wants right and bottom edges, not a size: at(8, 4, 340, 52) gives {8, 4, 348, 56}.
    auto at = [](int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; };
    add(IDC_STATIC, ControlKind::GroupBox, t.rateGroup, at(8, 4, 340, 52));
    add(IDC_STATIC, ControlKind::Static, t.rate, at(16, 26, 110, 20));
    add(IDC_QX_RATE, ControlKind::ComboDropList, "", at(128, 24, 212, 24));
    add(IDC_STATIC, ControlKind::GroupBox, t.thresholdGroup, at(8, 60, 340, 82));
    add(IDC_STATIC, ControlKind::Static, t.podA, at(16, 84, 110, 20));
    add(IDC_QX_THRESHOLD_A, ControlKind::Edit, "", at(128, 80, 120, 24));
    add(IDC_STATIC, ControlKind::Static, t.volts, at(256, 84, 30, 20));
    add(IDC_STATIC, ControlKind::Static, t.podB, at(16, 114, 110, 20));
    add(IDC_QX_THRESHOLD_B, ControlKind::Edit, "", at(128, 110, 120, 24));
    add(IDC_STATIC, ControlKind::Static, t.volts, at(256, 114, 30, 20));
    add(IDC_STATIC, ControlKind::GroupBox, t.captureGroup, at(8, 146, 340, 118));
    add(IDC_STATIC, ControlKind::Static, t.depth, at(16, 170, 110, 20));
    add(IDC_QX_DEPTH, ControlKind::ComboDropList, "", at(128, 166, 212, 24));
    add(IDC_STATIC, ControlKind::Static, t.startMode, at(16, 200, 110, 20));
    // WS_GROUP opens the radio group here and the next button leaves it out, so the two form one
    // group that DDX_Radio numbers 0 and 1.
    add(IDC_QX_START_MODE0, ControlKind::RadioButton, t.mode0, at(128, 200, 100, 20), WS_GROUP);
    add(IDC_QX_START_MODE1, ControlKind::RadioButton, t.mode1, at(232, 200, 100, 20));
    add(IDC_STATIC, ControlKind::Static, t.position, at(16, 234, 110, 20));
    add(IDC_QX_POSITION, ControlKind::Slider, "", at(128, 230, 150, 28));
    add(IDC_QX_POSITION_TEXT, ControlKind::Static, "10%", at(286, 234, 56, 20));
    return d;
}

// Integer division drops any fraction: 200000 reads "200 KHz", while 1500000 would read "1 MHz".
CString RateText(DWORD rate)
{
    CString text;
    if (rate >= 1000000)
        text.Format("%u MHz", unsigned(rate / 1000000));
    else if (rate >= 1000)
        text.Format("%u KHz", unsigned(rate / 1000));
    else
        text.Format("%u Hz", unsigned(rate));
    return text;
}

// Only whole multiples of 1024 are shortened: 2048 reads "2K", 1536 stays "1536".
CString DepthText(DWORD depth)
{
    CString text;
    if (depth >= 1024 && depth % 1024 == 0)
        text.Format("%uK", unsigned(depth / 1024));
    else
        text.Format("%u", unsigned(depth));
    return text;
}

}  // namespace

CSetupDlg::CSetupDlg(CWnd*)
{
    // The order matters, since a row of the rate box is used directly as an index into m_rates.
    for (DWORD rate : kDividedRates)
        m_rates.Add(rate);
}

CSetupDlg::~CSetupDlg()
{
    // The window goes while this object's controls and overrides still exist; in the base
    // destructor they would already be gone.
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CSetupDlg::SetLanguage(uint32_t codePage)
{
    // Any other code page selects English. The choice is read in CreateDlg, so a page already
    // created keeps its captions.
    m_chinese = codePage == kChineseCodePage;
    return TRUE;
}

BOOL CSetupDlg::CreateDlg() { return CreateIndirect(PageTemplate(m_chinese ? kChinese : kEnglish), nullptr); }

// The gate for both page input and loaded documents. The position may be 0 to 100 here, wider than
// the 1 to 99 of the slider.
bool CSetupDlg::Valid(float rate, float thresholdA, float thresholdB, int startMode, int position) const
{
    // The list is converted to float for the comparison, as the setting itself was, so equal rates
    // match exactly. An empty list offers nothing and fails the check.
    bool offered = false;
    for (INT_PTR i = 0; i < m_rates.GetSize(); ++i)
        offered = offered || float(m_rates[i]) == rate;
    // Both limits start at 0, so until they are set only a threshold of 0 V passes. Infinities and
    // NaN are refused.
    auto inRange = [&](float v) { return std::isfinite(v) && v >= m_fMinThreshold && v <= m_fMaxThreshold; };
    return offered && inRange(thresholdA) && inRange(thresholdB) && (startMode == 0 || startMode == 1) &&
           position >= 0 && position <= 100;
}

void CSetupDlg::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const Values v = GetValues();
        // This order is the document format and must match the reading order below. The depth is
        // not stored, because GetValues derives it from the list.
        ar << v.startMode << v.triggerPosition << v.rate << v.thresholdA << v.thresholdB;
        return;
    }
    // Everything is read into locals first, so a refused section leaves the current settings
    // untouched.
    int startMode = 0;
    int position = 0;
    float rate = 0;
    float thresholdA = 0;
    float thresholdB = 0;
    ar >> startMode >> position >> rate >> thresholdA >> thresholdB;
    m_loadedOutOfRange = !Valid(rate, thresholdA, thresholdB, startMode, position);
    if (!m_loadedOutOfRange) SetValues(startMode, position, rate, thresholdA, thresholdB);
}

void CSetupDlg::TakeSettings(const CSetupDlg& other)
{
    // GetValues releases the other dialog's lock before SetValues takes this one's, so the two
    // locks are never held together.
    const Values v = other.GetValues();
    SetValues(v.startMode, v.triggerPosition, v.rate, v.thresholdA, v.thresholdB);
}

// The two thresholds are neighbouring floats; swapping them at a call compiles without complaint.
void CSetupDlg::SetValues(int startMode, int position, float rate, float thresholdA, float thresholdB)
{
    std::lock_guard guard(m_valuesLock);
    m_nStartMode = startMode;
    m_nTriggerPosition = position;
    m_fSampleRate = rate;
    m_fThresholdA = thresholdA;
    m_fThresholdB = thresholdB;
}

CSetupDlg::Values CSetupDlg::GetValues() const
{
    std::lock_guard guard(m_valuesLock);
    const INT_PTR depths = m_depths.GetSize();
    // Filled by position, in the order the members of Values are declared.
    return {m_nStartMode,  m_nTriggerPosition, depths > 0 ? uint32_t(m_depths[depths - 1]) : 0,
            m_fSampleRate, m_fThresholdA,      m_fThresholdB};
}

BOOL CSetupDlg::OnInitDialog()
{
    // The page members are set before the base call, because the exchange it runs copies the
    // thresholds and the start mode into the controls.
    m_rateRow = 0;
    // An empty depth list gives -1, which means no selected row.
    m_depthRow = int(m_depths.GetSize()) - 1;
    m_startRadio = m_nStartMode ? 1 : 0;
    m_percent = m_nTriggerPosition;
    m_editA = m_fThresholdA;
    m_editB = m_fThresholdB;
    const BOOL result = CDialog::OnInitDialog();  // attaches the controls
    for (INT_PTR i = 0; i < m_rates.GetSize(); ++i) {
        m_rateBox.AddString(RateText(m_rates[i]));
        // A rate that is not in the list leaves row 0 selected.
        if (float(m_rates[i]) == m_fSampleRate) m_rateRow = int(i);
    }
    m_rateBox.SetCurSel(m_rateRow);
    for (INT_PTR i = 0; i < m_depths.GetSize(); ++i)
        m_depthBox.AddString(DepthText(m_depths[i]));
    m_depthBox.SetCurSel(m_depthRow);
    m_position.SetRange(kMinPercent, kMaxPercent);
    m_position.SetPos(m_percent);
    ShowPosition();
    return result;
}

// One function serves both directions: UpdateData(TRUE) reads the controls into the members,
// UpdateData(FALSE) writes them back. The combo rows and the slider position are handled
// separately.
void CSetupDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_QX_RATE, m_rateBox);
    DDX_Control(dx, IDC_QX_DEPTH, m_depthBox);
    DDX_Control(dx, IDC_QX_POSITION, m_position);
    DDX_Text(dx, IDC_QX_THRESHOLD_A, m_editA);
    DDX_Text(dx, IDC_QX_THRESHOLD_B, m_editB);
    DDX_Radio(dx, IDC_QX_START_MODE0, m_startRadio);
}

void CSetupDlg::OnHScroll(UINT, UINT, CScrollBar*)
{
    m_percent = m_position.GetPos();
    ShowPosition();
}

void CSetupDlg::ShowPosition()
{
    CString text;
    text.Format("%d%%", m_percent);
    SetDlgItemText(IDC_QX_POSITION_TEXT, text);
}

// The page's values become the settings when all are sound; otherwise nothing changes.
void CSetupDlg::OnOK()
{
    // A failed exchange ends here, before any setting is touched. The base OnOK is not called, so
    // the page stays open.
    if (!UpdateData(TRUE)) return;
    const int rateRow = m_rateBox.GetCurSel();
    // With no row selected the index is negative and the rate becomes 0, which Valid turns down
    // unless the list offers it.
    const float rate = rateRow >= 0 && rateRow < m_rates.GetSize() ? float(m_rates[rateRow]) : 0.0f;
    m_percent = m_position.GetPos();
    if (!Valid(rate, m_editA, m_editB, m_startRadio, m_percent)) return;
    SetValues(m_startRadio, m_percent, rate, m_editA, m_editB);
    m_nRateIndex = rateRow;
    m_nDepthIndex = m_depthBox.GetCurSel();
}

// Writes the thresholds and the start mode from the members over what the controls show; the base
// is not called, so the window stays.
void CSetupDlg::OnCancel() { UpdateData(FALSE); }
