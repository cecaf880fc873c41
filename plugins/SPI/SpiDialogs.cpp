/*
 * Two dialogs edit one settings record in place. In both, DoDataExchange ties the controls to
 * fields of the record, so a handler calls UpdateData(TRUE) before it reads the record and
 * UpdateData(FALSE) after it changes it. The setup dialog fills its lists from the capture's
 * buses, and OnOK adds what the exchange does not carry: the row positions and the colours. The
 * trigger page keeps the word as typed text, and SaveTriggerSettings turns it into the trigger
 * value.
 */
#include "SpiDialogs.h"

#include "SpiResources.h"
#include "SpiTrigger.h"
#include "platform/ui/Services.h"

using namespace spi_ids;

namespace {
// The list index is what the exchange stores as the mode, so the order is fixed: the third entry,
// CPOL=1 CPHA=0, is mode 2.
const char* const kModeNames[] = {"CPOL=0 CPHA=0", "CPOL=0 CPHA=1", "CPOL=1 CPHA=0", "CPOL=1 CPHA=1"};
// The lengths offered in the list. The field is exchanged as text, so picking the first entry
// stores 4 and not the index 0.
constexpr int kMinListedFrame = 4, kMaxListedFrame = 32;
constexpr char kDefaultCsvPath[] = "E:\\SPI.csv";
}  // namespace

CSpiSetupDlg::CSpiSetupDlg(const PlugCaptureInfo* info, CSpiSettings* settings, int language, UINT templateId,
                           CWnd* parent)
    : CDialog(templateId, parent),
      m_info(info),
      m_settings(settings),
      m_language(language)
{
    // A stored row position other than its bus index means "after" that bus.
    m_mosiAfter = settings->mosiPosition != settings->mosiBus ? 1 : 0;
    m_misoAfter = settings->misoPosition != settings->misoBus ? 1 : 0;
}

// An index can be -1, which DDX_CBIndex stores for a combo box with nothing selected, or can lie
// past the end when the capture has fewer buses than the settings name.
bool CSpiSetupDlg::HasBus(int index) const
{
    return m_info != nullptr && m_info->Buses != nullptr && index >= 0 &&
           static_cast<size_t>(index) < m_info->Buses->size();
}

void CSpiSetupDlg::FillBusLists()
{
    if (m_info == nullptr || m_info->Buses == nullptr) return;
    m_chipSelect.InsertString(0, "No CS");
    int index = 0;
    for (const PlugBusEntry& bus : *m_info->Buses) {
        // "No CS" takes entry 0, so a bus sits one place further down here than in the other
        // lists: bus 0 is choice 1. The decoder subtracts that 1 again.
        m_chipSelect.InsertString(index + 1, bus.Name);
        for (CComboBox* list : {&m_clock, &m_mosiBus, &m_misoBus})
            list->InsertString(index, bus.Name);
        ++index;
    }
}

// The entries are made from the bus name, so they are rebuilt whenever the bus changes. Emptying
// the list also loses its selection, which is why the choice is passed in and set again. Without a
// valid bus the list stays empty.
void CSpiSetupDlg::FillPositions(CComboBox& positions, int busIndex, int choice)
{
    positions.ResetContent();
    if (!HasBus(busIndex)) return;
    FillRowPositions(positions, (*m_info->Buses)[static_cast<size_t>(busIndex)].Name, m_language);
    positions.SetCurSel(choice);
}

// Works from the record and not from the check boxes, so a click has to be exchanged into the
// record first. The check boxes themselves are left out, or a row switched off could not be
// switched on again.
void CSpiSetupDlg::EnableRows()
{
    for (UINT id : {kMosiBus, kMosiName, kMosiPosition, kMosiColour})
        GetDlgItem(static_cast<int>(id))->EnableWindow(m_settings->mosiUsed);
    for (UINT id : {kMisoBus, kMisoName, kMisoPosition, kMisoColour})
        GetDlgItem(static_cast<int>(id))->EnableWindow(m_settings->misoUsed);
    GetDlgItem(static_cast<int>(kCsvPath))->EnableWindow(m_settings->saveCsv);
    GetDlgItem(static_cast<int>(kBrowse))->EnableWindow(m_settings->saveCsv);
}

BOOL CSpiSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    // The colours are not part of the exchange: they are set here once the buttons are attached,
    // and OnOK reads them back.
    m_mosiColour.SetColor(static_cast<COLORREF>(m_settings->mosiColour));
    m_misoColour.SetColor(static_cast<COLORREF>(m_settings->misoColour));
    for (const char* mode : kModeNames)
        m_mode.AddString(mode);
    for (int bits = kMinListedFrame; bits <= kMaxListedFrame; ++bits) {
        CString text;
        text.Format("%d", bits);
        m_frameLength.AddString(text);
    }
    FillBusLists();
    FillPositions(m_mosiPosition, m_settings->mosiBus, m_mosiAfter);
    FillPositions(m_misoPosition, m_settings->misoBus, m_misoAfter);
    EnableRows();
    // The first exchange ran while the lists were empty and could select nothing in them. Now that
    // they are filled, the stored indices find their entries.
    UpdateData(FALSE);
    return TRUE;
}

void CSpiSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kChipSelect, m_chipSelect);
    DDX_Control(dx, kClock, m_clock);
    DDX_Control(dx, kMode, m_mode);
    DDX_Control(dx, kFrameLength, m_frameLength);
    DDX_Control(dx, kMosiBus, m_mosiBus);
    DDX_Control(dx, kMisoBus, m_misoBus);
    DDX_Control(dx, kMosiPosition, m_mosiPosition);
    DDX_Control(dx, kMisoPosition, m_misoPosition);
    DDX_Control(dx, kMosiName, m_mosiName);
    DDX_Control(dx, kMisoName, m_misoName);
    DDX_Control(dx, kCsvPath, m_csvPath);
    DDX_Control(dx, kMosiColour, m_mosiColour);
    DDX_Control(dx, kMisoColour, m_misoColour);
    CSpiSettings& s = *m_settings;
    DDX_CBIndex(dx, kChipSelect, s.chipSelectChoice);
    DDX_CBIndex(dx, kClock, s.clockBus);
    DDX_CBIndex(dx, kMode, s.mode);
    DDX_Text(dx, kFrameLength, s.frameLength);
    // A radio field holds the button's place in its group, counted from 0, so LSB is 0 and MSB is
    // 1. The display format works the same way, starting at kHex.
    DDX_Radio(dx, kLsb, s.bitOrder);
    DDX_Check(dx, kMosiUsed, s.mosiUsed);
    DDX_CBIndex(dx, kMosiBus, s.mosiBus);
    DDX_Text(dx, kMosiName, s.mosiName);
    DDX_CBIndex(dx, kMosiPosition, m_mosiAfter);
    DDX_Check(dx, kMisoUsed, s.misoUsed);
    DDX_CBIndex(dx, kMisoBus, s.misoBus);
    DDX_Text(dx, kMisoName, s.misoName);
    DDX_CBIndex(dx, kMisoPosition, m_misoAfter);
    DDX_Check(dx, kClearData, s.clearDataWhenCsInvalid);
    DDX_Check(dx, kSaveCsv, s.saveCsv);
    DDX_Text(dx, kCsvPath, s.csvPath);
    DDX_Radio(dx, kHex, s.displayFormat);
}

BOOL CSpiSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED && (id == kMosiUsed || id == kMisoUsed || id == kSaveCsv)) {
        // EnableRows reads the record, which still holds the state from before the click until
        // this exchange.
        UpdateData(TRUE);
        EnableRows();
        return TRUE;
    }
    // The position texts name the bus, so only the row whose bus changed gets a new list. Its
    // before or after choice is kept.
    if (code == CBN_SELCHANGE && (id == kMosiBus || id == kMisoBus)) {
        UpdateData(TRUE);
        if (id == kMosiBus)
            FillPositions(m_mosiPosition, m_settings->mosiBus, m_mosiAfter);
        else
            FillPositions(m_misoPosition, m_settings->misoBus, m_misoAfter);
        return TRUE;
    }
    if (code == BN_CLICKED && id == kBrowse) {
        OnBrowse();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSpiSetupDlg::OnBrowse()
{
    // Brings in edits not yet in the record, since the exchange at the end writes the record back
    // over the controls and would undo them.
    UpdateData(TRUE);
    CFileDialog chooser(FALSE, "csv", m_settings->csvPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "CSV Files (*.csv)|*.csv||", this);
    if (chooser.DoModal() == IDOK) m_settings->csvPath = chooser.GetPathName();
    // Reached after a cancel too: a path already there stays, and an empty one becomes the
    // default.
    if (m_settings->csvPath.IsEmpty()) m_settings->csvPath = kDefaultCsvPath;
    UpdateData(FALSE);
}

void CSpiSetupDlg::OnOK()
{
    // A failed exchange keeps the dialog open, before the positions and colours are stored.
    if (!UpdateData(TRUE)) return;
    CSpiSettings& s = *m_settings;
    // The reverse of the constructor's test: bus 2 with "after" is stored as position 3, and 3
    // differs from 2, so it opens as "after" again. "Before" stores 2.
    s.mosiPosition = s.mosiBus + (m_mosiAfter == 1 ? 1 : 0);
    s.misoPosition = s.misoBus + (m_misoAfter == 1 ? 1 : 0);
    s.mosiColour = static_cast<int>(m_mosiColour.GetColor());
    s.misoColour = static_cast<int>(m_misoColour.GetColor());
    EndDialog(IDOK);
}

CSpiTriggerDlg::CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent)
    : CPlugTriggerDlg(templateId, parent),
      m_settings(settings)
{}

void CSpiTriggerDlg::DoDataExchange(CDataExchange* dx)
{
    CPlugTriggerDlg::DoDataExchange(dx);
    DDX_Control(dx, kTriggerMosi, m_mosi);
    DDX_Control(dx, kTriggerMiso, m_miso);
    DDX_Control(dx, kFrameTrigger, m_frameTrigger);
    DDX_Control(dx, kTriggerLabel, m_label);
    DDX_Control(dx, kFrameNumber, m_frameNumber);
    // Counted from the MISO button, so 0 is MISO and 1 is MOSI, the opposite of the order in which
    // the output rows stand.
    DDX_Radio(dx, kTriggerMiso, m_settings->triggerSignal);
    DDX_Check(dx, kFrameTrigger, m_settings->frameTriggerOn);
    DDX_Text(dx, kTriggerData, m_settings->triggerText);
    DDX_Text(dx, kFrameNumber, m_settings->frameNumber);
}

BOOL CSpiTriggerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    const bool chinese = m_language == kPlugLanguageChinese;
    const char* signalTip =
        chinese ? "选择SPI总线中的MOSI或MISO信号输入作为触发总线" : "Select MOSI or MISO as the trigger bus ";
    m_mosi.SetTipText(signalTip);
    m_miso.SetTipText(signalTip);
    m_frameTrigger.SetTipText(
        "帧触发：从CS下降沿开始起，第X个数据帧与触发数据相同时触发。\r\n"
        "      触发帧数：以SS信号变低为起始，变高为结束，SPI数据流可以为单帧，也可以是多帧（如8位的SPI，在一个低电平"
        "SS期间传输了32位，即是4帧）设置指定帧数据，可以更准确定位SPI数据的触发位置。");
    m_frameNumber.EnableWindow(m_settings->frameTriggerOn);
    // An empty text is not passed on, so the label keeps what it shows.
    if (!m_settings->triggerText.IsEmpty()) m_label.SetText(m_settings->triggerText);
    m_mosi.EnableWindow(m_settings->mosiUsed);
    m_miso.EnableWindow(m_settings->misoUsed);
    UpdateData(FALSE);
    // FALSE tells Windows not to put the keyboard focus on the first control.
    return FALSE;
}

BOOL CSpiTriggerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (id == kFrameTrigger && code == BN_CLICKED) {
        UpdateData(TRUE);
        m_frameNumber.EnableWindow(m_settings->frameTriggerOn);
        UpdateData(FALSE);
        return TRUE;
    }
    if (id == kTriggerData && code == EN_CHANGE) {
        // Only the typed text: the other fields may still be half-filled while the page opens.
        GetDlgItemText(static_cast<int>(kTriggerData), m_settings->triggerText);
        m_label.SetText(m_settings->triggerText);
        return TRUE;
    }
    return CPlugTriggerDlg::OnCommand(wParam, lParam);
}

// The text is checked against the current frame length. Only kValue goes on to store anything;
// kKeep succeeds and leaves the earlier trigger value, line and frame as they are.
BOOL CSpiTriggerDlg::SaveTriggerSettings()
{
    int value = 0;
    switch (ParseTriggerText(m_settings->triggerText, m_settings->frameLength, &value)) {
    case TriggerTextResult::kRefused: return FALSE;
    case TriggerTextResult::kKeep: return TRUE;
    case TriggerTextResult::kValue: break;
    }
    m_settings->triggerValue = value;
    // The line and the frame come from the page as shown, when it is.
    if (GetSafeHwnd() != nullptr) {
        m_settings->triggerSignal =
            IsDlgButtonChecked(static_cast<int>(kTriggerMosi)) ? kSpiTriggerMosi : kSpiTriggerMiso;
        // The number counts only with the frame trigger ticked; otherwise the stored one is kept.
        if (IsDlgButtonChecked(static_cast<int>(kFrameTrigger)))
            m_settings->frameNumber = static_cast<int>(GetDlgItemInt(static_cast<int>(kFrameNumber)));
    }
    return TRUE;
}
