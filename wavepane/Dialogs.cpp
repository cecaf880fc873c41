/*
 * Moves values between the public members of four dialogs and their controls. Each OnInitDialog
 * attaches the colour buttons and shows the members, and accepting the dialog reads the controls
 * back. The mark and bus dialogs check the input first and stay open with a message when it is
 * refused. The window properties go straight to the display control on OK, while the other dialogs
 * leave it to their caller to use the members. The position mode of the mark dialog lives outside
 * the dialog, so it carries over from one to the next.
 */
#include "wavepane/Dialogs.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "wavepane/TimeText.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace wavepane;
using namespace wavepane::dlg;

namespace {

// Outlives each dialog, so the next mark dialog opens with the mode last chosen. Atomic because
// the two exported accessors may be called from different threads.
std::atomic<int> g_markPositionMode{kPlaceAtTime};

// Null when the control is missing or isn't a combo box, which is why callers test the result.
CComboBox* Combo(CWnd& dialog, UINT id) { return dynamic_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id))); }

// A whole signed 64-bit number, nothing else; false for anything else.
bool ParseSamples(const CString& text, LONGLONG& value)
{
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty()) return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(trimmed.GetString(), &end, 10);
    // "12a" leaves `end` on the a, and a number beyond 64 bits sets errno. `value` is written only
    // after both tests.
    if (errno != 0 || !end || *end != '\0') return false;
    value = parsed;
    return true;
}

void ShowDisplayMessage(CWnd* owner, UINT id)
{
    MessageBox(owner ? owner->m_hWnd : nullptr, LoadText(id), "", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int GetMarkPositionMode() { return g_markPositionMode.load(); }
void SetMarkPositionMode(int mode) { g_markPositionMode.store(mode); }

// ---- mark dialog

CAddMarkDlg::CAddMarkDlg(CWavePaneCtrl* ctrl) : CDialog(kDlgMark, ctrl, Module()), m_ctrl(ctrl) {}

BOOL CAddMarkDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_colourButton.SubclassDlgItem(kColour, this);
    if (CComboBox* groups = Combo(*this, kGroup)) {
        // The ungrouped entry takes index 0, so that the index of each further entry equals its
        // group number and OnOK can use the selection as the group.
        groups->AddString(LoadText(kStrUngrouped));
        for (int g = 1; g <= kGroups; ++g) {
            CString text;
            text.Format("%d", g);
            groups->AddString(text);
        }
        groups->SetCurSel(m_group);
    }
    const int mode = GetMarkPositionMode();
    // Works because the three button ids follow each other in the order of the modes: mode 2 gives
    // 3001 + 2 = 3003, the sample button.
    CheckRadioButton(dlg::kModeCentre, dlg::kModeSample, dlg::kModeCentre + static_cast<UINT>(mode));
    m_colourButton.SetColor(m_colour);
    // Samples divided by samples per second: position 5000 at a rate of 1000 shows as 5 seconds.
    // If no text can be made, the edit is left alone.
    if (FormatTimeText(static_cast<double>(m_position) / m_ctrl->GetSampleRate(), m_timeText))
        SetDlgItemText(kTimeEdit, m_timeText);
    CString samples;
    samples.Format("%lld", static_cast<long long>(m_position));
    SetDlgItemText(kSampleEdit, samples);
    SetDlgItemText(kName, m_name);
    // A click stores the mode at once, because EnableEdits reads it from there. The choice
    // therefore stays even when the dialog is cancelled.
    for (UINT id : {dlg::kModeCentre, dlg::kModeTime, dlg::kModeSample})
        MapControlNotify(BN_CLICKED, id, [this, id] {
            SetMarkPositionMode(static_cast<int>(id - dlg::kModeCentre));
            EnableEdits();
        });
    EnableEdits();
    return TRUE;
}

void CAddMarkDlg::EnableEdits()
{
    const int mode = GetMarkPositionMode();
    if (CWnd* time = GetDlgItem(kTimeEdit)) time->EnableWindow(mode == kPlaceAtTime);
    if (CWnd* sample = GetDlgItem(kSampleEdit)) sample->EnableWindow(mode == kPlaceAtSample);
}

// Checks everything before it changes a member, so a refused OK leaves the mark's values as they
// were. Only the edit that belongs to the chosen mode is parsed.
void CAddMarkDlg::OnOK()
{
    CString name;
    GetDlgItemText(kName, name);
    if (name.IsEmpty()) {
        ShowDisplayMessage(this, kStrNameEmpty);
        if (CWnd* edit = GetDlgItem(kName)) GotoDlgCtrl(edit);
        return;
    }
    const int mode = GetCheckedRadioButton(dlg::kModeCentre, dlg::kModeSample) - static_cast<int>(dlg::kModeCentre);
    CString timeText;
    GetDlgItemText(kTimeEdit, timeText);
    CString sampleText;
    GetDlgItemText(kSampleEdit, sampleText);
    double seconds = 0;
    LONGLONG samples = 0;
    if (mode == kPlaceAtTime && !ParseTimeText(timeText, seconds)) {
        // A time that cannot be read would put the mark at sample 0: say so instead.
        ShowDisplayMessage(this, kStrBadTime);
        if (CWnd* edit = GetDlgItem(kTimeEdit)) GotoDlgCtrl(edit);
        return;
    }
    if (mode == kPlaceAtSample && !ParseSamples(sampleText, samples)) {
        AfxMessageBox("Please enter an integer.");
        if (CWnd* edit = GetDlgItem(kSampleEdit)) GotoDlgCtrl(edit);
        return;
    }
    SetMarkPositionMode(mode);
    m_colour = m_colourButton.GetColor();
    m_timeText = timeText;
    m_name = name;
    // GetCurSel gives -1 without a selection, which becomes group 0, ungrouped.
    if (CComboBox* groups = Combo(*this, kGroup)) m_group = std::max(groups->GetCurSel(), 0);
    switch (mode) {
    case kPlaceAtCentre:
        // The scroll position plus half the visible width is the pixel at the centre: scrolled to
        // 400 in an area 800 wide, that is pixel 800, which is then turned into a sample.
        m_position = m_ctrl->PixelsToSamples(m_ctrl->Wave().HorzPos() + m_ctrl->Geometry().WaveRect().Width() / 2);
        break;
    case kPlaceAtTime:
        // The cast drops the fraction: 0.0019 seconds at a rate of 1000 is 1.9 and gives sample 1.
        m_position = static_cast<LONGLONG>(static_cast<double>(m_ctrl->GetSampleRate()) * seconds);
        break;
    default: m_position = samples; break;
    }
    EndDialog(IDOK);
}

// ---- bus dialog

CBusPropertyDlg::CBusPropertyDlg(int channelCount, BOOL enableBoxes)
    : CDialog(kDlgBus, nullptr, Module()),
      m_channelCount(channelCount),
      m_enableBoxes(enableBoxes)
{}

BOOL CBusPropertyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_colourButton.SubclassDlgItem(kColour, this);
    m_tips.Create(this);
    for (int i = 0; i < kChannelBoxes; ++i) {
        CWnd* box = GetDlgItem(static_cast<int>(kFirstChannelBox) + i);
        if (!box) continue;
        CString tip;
        tip.Format("D%d", i);
        m_tips.AddTool(box, tip);
        box->EnableWindow(m_enableBoxes);
        // Boxes past the channel count still get a tip and the enabled state, but are never ticked
        // from m_channels, and OnOK doesn't read them.
        if (i < m_channelCount)
            CheckDlgButton(static_cast<int>(kFirstChannelBox) + i, m_channels.test(static_cast<size_t>(i)));
    }
    m_tips.Activate(TRUE);
    m_colourButton.SetColor(m_colour);
    SetDlgItemText(kName, m_name);
    return TRUE;
}

void CBusPropertyDlg::OnOK()
{
    // Built afresh so that unticked boxes drop out. m_channels is replaced only once at least one
    // channel is set; the colour and name are taken before that test.
    ChannelMask channels;
    for (int i = 0; i < m_channelCount && i < kChannelBoxes; ++i)
        if (IsDlgButtonChecked(static_cast<int>(kFirstChannelBox) + i)) channels.set(static_cast<size_t>(i));
    m_colour = m_colourButton.GetColor();
    GetDlgItemText(kName, m_name);
    if (channels.none()) {
        AfxMessageBox(LoadText(kStrBusNeedsChannel));
        return;
    }
    m_channels = channels;
    EndDialog(IDOK);
}

BOOL CBusPropertyDlg::PreTranslateMessage(MSG* msg)
{
    // Messages can arrive before OnInitDialog has created the tip window, hence the test. The tips
    // see the mouse only through this relay.
    if (m_tips.m_hWnd) m_tips.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

// ---- display settings

CShowSetupDlg::CShowSetupDlg() : CDialog(kDlgDisplaySettings, nullptr, Module()) {}

BOOL CShowSetupDlg::OnInitDialog()
{
    m_colourButton.SubclassDlgItem(kColour, this);
    // The list must be filled before CDialog::OnInitDialog, whose data exchange selects entry
    // m_format; an empty list would have nothing to select.
    if (CComboBox* formats = Combo(*this, kFormat))
        for (const char* format : {"Hex", "Binary", "Decimal", "Character"})
            formats->AddString(format);
    m_colourButton.SetColor(m_colour);
    return CDialog::OnInitDialog();
}

void CShowSetupDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, kBusName, m_name);
    DDX_CBIndex(dx, kFormat, m_format);
    // The exchange handles the colour only on the way out; OnInitDialog puts it on the button.
    if (dx->m_bSaveAndValidate) m_colour = m_colourButton.GetColor();
}

// ---- window properties

CWavePropertyDlg::CWavePropertyDlg(CWavePaneCtrl* ctrl) : CDialog(kDlgWaveProperties, ctrl, Module()), m_ctrl(ctrl)
{
    m_background = ctrl->Colours().Background();
    m_grid = ctrl->Colours().Grid();
    // Reduces the flag bits to 0 or 1, the form in which CheckDlgButton takes them.
    m_horizontal = (ctrl->GetGridFlags() & kGridHorizontal) ? 1 : 0;
    m_vertical = (ctrl->GetGridFlags() & kGridVertical) ? 1 : 0;
    m_inverse = ctrl->Colours().IsInverse() ? 1 : 0;
}

BOOL CWavePropertyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_backButton.SubclassDlgItem(kBackColour, this);
    m_gridButton.SubclassDlgItem(kGridColour, this);
    m_backButton.SetColor(m_background);
    m_gridButton.SetColor(m_grid);
    // The range 3001 to 3016 also spans the ids of both grid boxes, 3008 and 3009, so these are
    // set after this call, where it can't disturb them.
    CheckRadioButton(kInverseYes, kInverseNo, m_inverse ? kInverseYes : kInverseNo);
    CheckDlgButton(kHorizontalGrid, m_horizontal);
    CheckDlgButton(kVerticalGrid, m_vertical);
    return TRUE;
}

void CWavePropertyDlg::OnOK()
{
    m_background = m_backButton.GetColor();
    m_grid = m_gridButton.GetColor();
    m_inverse = IsDlgButtonChecked(kInverseYes) ? 1 : 0;
    m_horizontal = IsDlgButtonChecked(kHorizontalGrid) ? 1 : 0;
    m_vertical = IsDlgButtonChecked(kVerticalGrid) ? 1 : 0;
    // Joins the two ticks into one flag word again and applies all four properties in a single
    // call.
    m_ctrl->SetWindowProperties(
        m_background, m_grid, (m_vertical ? kGridVertical : 0) | (m_horizontal ? kGridHorizontal : 0), m_inverse != 0);
    EndDialog(IDOK);
}
