/*
 * Connects the HDQ decoder to the host program: it takes settings from two dialogs or from named
 * fields, runs the decoder over the capture, and draws, lists and exports the resulting items. The
 * dialogs write straight into the settings record they are given. Decode hands the address names
 * to the address item and the settings to the decoder, whose timeline GetRows, Draw, ListItems and
 * CsvText then read. Those readers rely on the order in which the decoder emits a transaction:
 * frame, break, address, direction, data. The draw items hold pointers into one colour array,
 * which ApplySettings refreshes from the settings.
 */
#include "HdqPlug.h"

#include <cmath>

#include "DialogRows.h"
#include "framework/KitRows.h"
#include "framework/PlugDialogs.h"
#include "framework/PlugRows.h"
#include "framework/TimeText.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"

using namespace hdq_ids;
using namespace vyn::ui;

namespace {

constexpr ULONGLONG kMaxTableFileBytes = 1 << 20;  // an address table is a few kilobytes
constexpr int kAddressBits = 7;
constexpr int kDataBits = 8;

// Builds the main dialog in one language. Both languages share the control ids and the layout, so
// a single dialog class serves either template.
DialogTemplate SetupTemplate(bool chinese)
{
    auto t = [chinese](const char* zh, const char* en) { return chinese ? zh : en; };
    CDialogRows rows(t("HDQ设置", "HDQ Setup"), chinese);
    rows.Group(t("总线设置", "Bus Property"));
    rows.Field(t("数据总线", "Data Bus"), kBus, ControlKind::ComboDropList);
    rows.Group(t("虚拟总线设置", "Result Setup"));
    rows.Field(t("总线名称", "Bus Name"), kName, ControlKind::Edit);
    rows.Field(t("显示位置", "Outplace"), kPosition, ControlKind::ComboDropList);
    rows.Radios(t("显示方式", "Displaying Format"), {kHex, kDecimal, kAscii},
                {t("十六进制", "Hex"), t("十进制", "Decimal"), t("字符", "ASCII")});
    rows.Group(t("颜色设置", "Color Setup"));
    // This order of colours is repeated in DoDataExchange, OnInitDialog and OnOK, which match
    // button and setting by index. A change here does not move the others.
    const UINT colours[] = {kBreakColour, kAddressColour, kDirectionColour, kDataColour, kFrameColour};
    const char* labels[] = {t("复位", "Break"), t("地址", "Addr"), t("读/写", "R/W"), t("数据", "Data"),
                            t("颜色", "Color")};
    // Each label and button pair takes 112 units: the label spans 0 to 50, the button 52 to 100,
    // and 12 are left as a gap. The fifth pair starts 448 from the left edge.
    for (int i = 0; i < 5; ++i) {
        const int x = rows.Left() + i * 112;
        rows.Place(IDC_STATIC, ControlKind::Static, labels[i], x, 50, 20);
        rows.Place(colours[i], ControlKind::OwnerDrawButton, "", x + 52, 48, 24);
    }
    rows.NextLine(32);
    rows.Check(kUseTable, "use");
    rows.Place(kImportTable, ControlKind::PushButton, t("导入地址表", "Input Address Table"), rows.Left(), 200, 26);
    rows.Place(kMore, ControlKind::PushButton, t("高级", "More"), rows.Left() + 210, 90, 26);
    rows.NextLine(32);
    rows.Group(t("文件保存", "Save File"));
    rows.SavePath(kSaveCsv, t("保存为CSV文件", "Save to CSV File"), kCsvPath, kBrowse);
    return rows.Finish();
}

// The 50, 145 and 190 us written as plain text here are the fixed bounds that ComputeHdqLimits
// uses. They are not read from there, so a change to one needs the same change to the other.
DialogTemplate MoreTemplate(bool chinese)
{
    auto t = [chinese](const char* zh, const char* en) { return chinese ? zh : en; };
    CDialogRows rows(t("高级设置", "Setup More"), chinese, 460);
    rows.Group(t("主机传输设置", "Host Transmit"));
    const int left = rows.Left();
    rows.Place(IDC_STATIC, ControlKind::Static, "HW1", left, 60, 20);
    rows.Place(kHostOne, ControlKind::ComboEditable, "", left + 70, 120, 24);
    rows.Place(IDC_STATIC, ControlKind::Static, "us  ~   50 us", left + 200, 200, 20);
    rows.NextLine(32);
    rows.Place(IDC_STATIC, ControlKind::Static, "HW0", left, 60, 20);
    rows.Place(kHostZero, ControlKind::ComboEditable, "", left + 70, 120, 24);
    rows.Place(IDC_STATIC, ControlKind::Static, "us  ~   145us", left + 200, 200, 20);
    rows.NextLine(32);
    rows.Check(kStartDetect, "start-detect");
    rows.Group(t("从机传输设置", "Slave Transmit"));
    rows.Place(IDC_STATIC, ControlKind::Static, "CYCD", left, 60, 20);
    rows.Place(IDC_STATIC, ControlKind::Static, "190us   ~", left + 70, 90, 20);
    rows.Place(kDeviceCycle, ControlKind::ComboEditable, "", left + 170, 120, 24);
    rows.Place(IDC_STATIC, ControlKind::Static, "us", left + 300, 40, 20);
    rows.NextLine(32);
    return rows.Finish();
}

const PlugDescriptor kHdqDescriptor{
    "HDQ",
    "1.05",
    SameText("HDQ"),
    {"HDQ是一种单总线串行传输接口。双相的输入输出与主机之间进行寄存器信息的交换。",
     "HDQ is a single-wire serial communications interface port.This bidirectional input/output communicates the "
     "register information to the host."},
};

int Answer(char* text, const char* value)
{
    CopyText(text, kPlugTextSize, value);
    return 1;
}

}  // namespace

// ---- dialogs

CHDQSetupDlg::CHDQSetupDlg(const PlugCaptureInfo* info, CHDQSettings* settings, int language, UINT templateId,
                           CWnd* parent)
    : COneBusSetupDlg(info, &settings->busIndex, &settings->rowPosition, language, templateId, parent),
      m_info(info),
      m_settings(settings)
{}

// The Chinese template takes the base id and the English one the id after it. OnMore picks its
// template by the same rule, so the pairs must stay adjacent.
void CHDQSetupDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kPlugSetupDialog, SetupTemplate(true));
    RegisterDialog(module, kPlugSetupDialog + 1, SetupTemplate(false));
    RegisterDialog(module, kMoreDialog, MoreTemplate(true));
    RegisterDialog(module, kMoreDialog + 1, MoreTemplate(false));
}

// The settings change only when every step has succeeded: the file is read into a buffer, parsed
// into a copy, and the copy is assigned last. On each failure the caller gets the reason and keeps
// its old table.
BOOL CHDQSetupDlg::ImportAddressTable(const CString& path, CHDQSettings* settings, CString* why)
{
    try {
        CFile file(path, CFile::modeRead);
        const ULONGLONG size = file.GetLength();
        // The size is checked before the buffer is allocated, so an unrelated huge file costs no
        // memory.
        if (size > kMaxTableFileBytes) {
            why->Format("\"%s\" is %llu bytes; an address table may have %llu at most.", path.GetString(),
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxTableFileBytes));
            return FALSE;
        }
        std::string text(static_cast<size_t>(size), '\0');
        if (file.Read(text.data(), static_cast<UINT>(size)) != size) {
            why->Format("\"%s\" could not be read whole.", path.GetString());
            return FALSE;
        }
        CHDQSettings edited = *settings;
        // The text is taken as a C string, so a zero byte in the file would end it there.
        edited.addressText = text.c_str();
        if (!edited.LoadAddressTable(edited.addressText)) {
            why->Format("\"%s\" is no address table (no XML document).", path.GetString());
            return FALSE;
        }
        *settings = edited;
        return TRUE;
    } catch (const CException& e) {
        // A file that cannot be opened arrives here as an exception, not as a return value.
        why->Format("\"%s\" could not be opened: %s", path.GetString(), e.what());
        return FALSE;
    }
}

// Serves both directions: UpdateData(FALSE) fills the controls and UpdateData(TRUE) writes into
// the settings. For the colour buttons only the controls are attached here; their values are
// copied by OnInitDialog and OnOK.
void CHDQSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    ExchangeBus(dx, kBus, kPosition);
    DDX_Control(dx, kName, m_name);
    DDX_Control(dx, kCsvPath, m_csvPath);
    const UINT colours[] = {kBreakColour, kAddressColour, kDirectionColour, kDataColour, kFrameColour};
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, static_cast<int>(colours[i]), m_colours[i]);
    DDX_Text(dx, kName, m_settings->rowName);
    DDX_Radio(dx, kHex, m_settings->displayFormat);
    DDX_Check(dx, kUseTable, m_settings->useAddressTable);
    DDX_Check(dx, kSaveCsv, m_settings->saveCsv);
    DDX_Text(dx, kCsvPath, m_settings->csvPath);
}

BOOL CHDQSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // This has to come before the lists, colours and tips are set, as those calls need controls
    // that are already attached.
    UpdateData(FALSE);  // subclasses the controls
    FillBusLists();
    const int* colours[] = {&m_settings->breakColour, &m_settings->addressColour, &m_settings->directionColour,
                            &m_settings->dataColour, &m_settings->frameColour};
    for (int i = 0; i < 5; ++i)
        m_colours[i].SetColor(static_cast<COLORREF>(*colours[i]));
    const bool chinese = Language() == kPlugLanguageChinese;
    BusList().SetTipText(chinese ? "请选择需要分析的总线名称" : "please select bus name");
    m_name.SetTipText(chinese ? "请输入虚拟总线名称" : "please input the virtual bus name");
    PositionList().SetTipText(chinese ? "请选择虚拟总线输出位置" : "please select the show place of the virtual bus");
    EnableControls();
    // The second transfer runs after FillBusLists, so the bus and position exchange now meets
    // lists that have entries.
    UpdateData(FALSE);
    return TRUE;
}

// Decides from the settings and not from the check boxes, so a caller must have run
// UpdateData(TRUE) after a click, or the old state is applied again.
void CHDQSetupDlg::EnableControls()
{
    m_csvPath.EnableWindow(m_settings->saveCsv != 0);
    if (CWnd* browse = GetDlgItem(static_cast<int>(kBrowse))) browse->EnableWindow(m_settings->saveCsv != 0);
    if (CWnd* import = GetDlgItem(static_cast<int>(kImportTable))) import->EnableWindow(m_settings->useAddressTable);
}

BOOL CHDQSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // The base class sees the command first; what it handles does not reach the switch below.
    if (OnBusCommand(id, code)) return TRUE;
    if (code == BN_CLICKED) {
        switch (id) {
        case kUseTable:
        case kSaveCsv:
            UpdateData(TRUE);
            EnableControls();
            return TRUE;
        case kImportTable: OnImportTable(); return TRUE;
        case kMore: OnMore(); return TRUE;
        case kBrowse: OnBrowse(); return TRUE;
        default: break;
        }
    }
    // Everything not handled above goes on to the base dialog, including the OK and Cancel
    // buttons.
    return CDialog::OnCommand(wParam, lParam);
}

void CHDQSetupDlg::OnImportTable()
{
    CFileDialog chooser(TRUE, ".hdq", nullptr, OFN_HIDEREADONLY, "HDQ file|*.hdq||", this);
    chooser.SetInitialDir(vyn::DefaultDocumentPath("D:\\Alias"));
    // Leaving the file chooser without a choice keeps the present table and shows no message.
    if (chooser.DoModal() != IDOK) return;
    CString why;
    if (!ImportAddressTable(chooser.GetPathName(), m_settings, &why)) {
        VYN_TRACE("hdq", "address table: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    }
}

void CHDQSetupDlg::OnMore()
{
    // Edits made so far are stored first, because the second dialog works on the same settings
    // record. Nothing is read back afterwards, since none of its fields is shown in this dialog.
    UpdateData(TRUE);
    const UINT id = Language() == kPlugLanguageChinese ? kMoreDialog : kMoreDialog + 1;
    CSetupMoreDlg dialog(m_settings, Language(), id, this);
    dialog.DoModal();
}

// A freshly constructed settings record supplies the default path as the second argument.
void CHDQSetupDlg::OnBrowse() { BrowseCsvPath(&m_settings->csvPath, CHDQSettings().csvPath); }

void CHDQSetupDlg::OnOK()
{
    // Returning without EndDialog keeps the dialog open, so the user can correct the entry or the
    // bus.
    if (!UpdateData(TRUE) || !ConfirmBus()) return;
    int* colours[] = {&m_settings->breakColour, &m_settings->addressColour, &m_settings->directionColour,
                      &m_settings->dataColour, &m_settings->frameColour};
    // The mask keeps the three colour bytes and drops the top one: 0x020000FF is stored as
    // 0x0000FF.
    for (int i = 0; i < 5; ++i)
        *colours[i] = static_cast<int>(m_colours[i].GetColor() & 0xFFFFFF);
    // The rate the time limits are converted at when a capture has none of its own.
    if (m_info != nullptr && m_info->SampleRate > 0) m_settings->SetSampleRate(m_info->SampleRate);
    // The values were transferred at the top, so all that is left is to close the dialog.
    EndDialog(IDOK);
}

CSetupMoreDlg::CSetupMoreDlg(CHDQSettings* settings, int language, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_settings(settings),
      m_language(language)
{}

// The three limits stay text and are not checked here. ComputeHdqLimits converts them at decode
// time and replaces values out of range: "-3" for the host's 1 falls back to 0.5 us.
void CSetupMoreDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kHostOne, m_hostOne);
    DDX_Control(dx, kHostZero, m_hostZero);
    DDX_Control(dx, kDeviceCycle, m_deviceCycle);
    DDX_CBString(dx, kHostOne, m_settings->hostOneText);
    DDX_CBString(dx, kHostZero, m_settings->hostZeroText);
    DDX_CBString(dx, kDeviceCycle, m_settings->deviceCycleText);
    DDX_Check(dx, kStartDetect, m_settings->startDetect);
}

BOOL CSetupMoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    // The entries are only suggestions, as the template makes these boxes editable and another
    // number can be typed.
    for (const char* item : {"0.5", "17", "32"})
        m_hostOne.AddString(item);
    for (const char* item : {"80", "100"})
        m_hostZero.AddString(item);
    for (const char* item : {"250", "260"})
        m_deviceCycle.AddString(item);
    const bool chinese = m_language == kPlugLanguageChinese;
    m_hostOne.SetTipText(chinese ? "请选择主机写1时低电平时间下限"
                                 : "please select the lower limit of the low level when the host write 1");
    m_hostZero.SetTipText(chinese ? "请选择主机写0时低电平时间下限"
                                  : "please select the lower limit of the low level when the host write 0");
    m_deviceCycle.SetTipText(chinese ? "请选择从机信号周期时间上限"
                                     : "please select the higher limit of the signal cycle when the slave reads");
    UpdateData(FALSE);
    return TRUE;
}

// ---- drawing

CString CAddressItem::Label(int address, int format) const
{
    // The first matching entry wins if the table names an address twice. The search is linear, and
    // an empty table falls through to the number.
    for (const HdqAddressEntry& entry : m_table)
        if (entry.value == static_cast<DWORD>(address)) return entry.name;
    return "Address:" + FormatItemValueAs(address, kAddressBits, format);
}

// The bit count passed in goes unused because Label applies the fixed address width. The colour is
// read through its pointer at each draw, so a changed setting shows without rebuilding the item.
BOOL CAddressItem::Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int)
{
    return DrawLabelledItem(view, start, end, *m_colour, Label(value, view.format));
}

// ---- the plug-in

CHDQPlug::CHDQPlug()
    : m_frameItem(&m_colours[4]),
      m_breakItem("Break", &m_colours[0]),
      m_dataItem("DATA", &m_colours[3]),
      m_directionItem(&m_colours[2], {{0, "Read"}, {1, "Write"}}),
      m_addressItem(&m_colours[1])
{
    // The draw items were given addresses inside m_colours, which is still all zero at this point.
    // This call fills in the colours and the decoder's bus before anything is decoded or drawn.
    ApplySettings();
}

void CHDQPlug::RegisterResources(HINSTANCE module)
{
    CHDQSetupDlg::RegisterTemplates(module);
    RegisterEmptyTriggerTemplates(module);
}

int CHDQPlug::GetName(char* text) { return Answer(text, kHdqDescriptor.name.For(m_language)); }
int CHDQPlug::GetDescription(char* text) { return Answer(text, kHdqDescriptor.description.For(m_language)); }
int CHDQPlug::GetVersion(char* text) { return Answer(text, kHdqDescriptor.version); }
int CHDQPlug::GetId(char* text) { return Answer(text, kHdqDescriptor.id); }

// Copies the bus index and the colours to where the decoder and the draw items read them. It does
// not decode, so items already found stay as they are, and it is cheap enough for Draw to call
// each time.
BOOL CHDQPlug::ApplySettings()
{
    m_decoder.data.busIndex = m_settings.busIndex;
    // The order must match the indexes handed out in the constructor: 0 break, 1 address, 2 R/W, 3
    // data, 4 frame.
    const int colours[] = {m_settings.breakColour, m_settings.addressColour, m_settings.directionColour,
                           m_settings.dataColour, m_settings.frameColour};
    for (int i = 0; i < 5; ++i)
        m_colours[i] = static_cast<COLORREF>(colours[i]);
    return TRUE;
}

// HDQ uses a single wire, so a bus that is not exactly one channel wide is refused before
// decoding.
BOOL CHDQPlug::CheckBuses()
{
    if (CheckBusWidth(m_decoder.data, 1, m_context)) return TRUE;
    VYN_TRACE("hdq", "analysis refused: bus %d is no one-channel bus of the capture", m_settings.busIndex);
    return FALSE;
}

// The capture's own rate comes first, then the stored one if it passes the check for plug-ins that
// measure time. A result of 0 means no usable rate: the time limits then all come out as 0
// samples, and CsvText has no time to give.
double CHDQPlug::DecodeRate() const
{
    if (m_context.sampleRate > 0) return m_context.sampleRate;
    const float stored = m_settings.SampleRate();
    return SampleRateProblem(stored, PlugTiming::kMeasuresTime).IsEmpty() ? stored : 0;
}

BOOL CHDQPlug::Decode()
{
    // Only the parsed entries are dropped, not the address text. With an empty table the labels
    // fall back to "Address:" and the number.
    if (!m_settings.useAddressTable) m_settings.addresses.clear();
    // The address item keeps its own copy, so the table must be handed over again whenever the
    // entries change; this happens once for each decode.
    m_addressItem.SetTable(m_settings.addresses);
    m_decoder.Decode(m_settings, m_context, DecodeRate());
    return TRUE;
}

// The export runs each time the rows are fetched, but only after the row was added. A failed
// export is reported to the user and does not make this call fail.
BOOL CHDQPlug::GetRows(PlugRowList* rows)
{
    if (!AddTimelineRow(rows, m_decoder.items, m_settings.rowPosition, m_settings.rowName)) return FALSE;
    Export();
    return TRUE;
}

void CHDQPlug::DrawItem(const DrawContext& view, const ResultItem& item)
{
    switch (item.type) {
    case kHdqFrame: m_frameItem.Draw(view, item.start, item.end, 0, 0); break;
    case kHdqBreak: m_breakItem.DrawName(view, item.start, item.end); break;
    case kHdqAddress: m_addressItem.Draw(view, item.start, item.end, item.value, kAddressBits); break;
    case kHdqDirection: m_directionItem.Draw(view, item.start, item.end, item.value, 1); break;
    case kHdqData: m_dataItem.Draw(view, item.start, item.end, item.value, kDataBits); break;
    default: m_idle.Draw(view, item.start, item.end, 0, 0); break;
    }
}

// There is one row, number 0. A range under 10 samples or an empty timeline draws nothing but
// still returns 1, as the row exists; the early return also keeps the index lookups below away
// from an empty timeline.
int CHDQPlug::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    if (row != 0) return 0;
    const ResultTimeline& items = m_decoder.items;
    if (last - first < 10 || items.IsEmpty()) return 1;
    ApplySettings();  // the colours as the record has them now
    const DrawContext view = MakeDrawContext({dc, width, height, top, first, last}, m_settings.displayFormat);
    // Back to the frame of a field that began before the range, so the frame is drawn whole.
    size_t from = items.FindAt(first);
    // Field types are 2 to 5 and the frame is 1, so a range that starts inside a data item at
    // index k steps over R/W, address and break and stops at the frame, k - 4.
    while (from > 0 && items[from].type > kHdqFrame)
        --from;
    // The item at the last sample is included, hence the + 1, and the size caps the result so the
    // loop cannot run past the end.
    const size_t to = std::min(items.FindAt(last) + 1, items.Size());
    // Drawing in timeline order puts the frame's box down first and its fields on top of it.
    for (size_t i = from; i < to; ++i)
        DrawItem(view, items[i]);
    return 1;
}

// Frames and idle stretches get an empty label. An address is shown by its table name when it has
// one.
CString CHDQPlug::Label(const ResultItem& item) const
{
    switch (item.type) {
    case kHdqBreak: return "Break";
    case kHdqAddress: return m_addressItem.Label(item.value, LastDrawnFormat());
    case kHdqDirection: return item.value == 1 ? "Write" : "Read";
    case kHdqData: return "DATA:" + FormatItemValueAs(item.value, kDataBits, m_settings.displayFormat);
    default: return CString();
    }
}

CString CHDQPlug::ListSettings() { return CHDQSettings::Fields().Listing(&m_settings); }

// The value is set on a copy, so a refused field or value leaves the settings untouched. Colours
// take effect at the next draw, while changes to the bus or the time limits need another Decode
// before the items reflect them.
BOOL CHDQPlug::SetSetting(const char* field, const char* value, CString* why)
{
    CHDQSettings edited = m_settings;
    if (!CHDQSettings::Fields().SetFromText(field, value, &edited, why)) return FALSE;
    // The address entries are derived from this text, so they are parsed again only when the text
    // itself has changed.
    if (edited.addressText != m_settings.addressText) edited.LoadAddressTable(edited.addressText);
    m_settings = edited;
    ApplySettings();
    m_exportConfirmed = true;  // the caller chose the value
    return TRUE;
}

LONGLONG CHDQPlug::ListItems(PlugItemSink sink, void* context)
{
    // A label depends only on the item's type and value: each is formed once.
    CItemLabelCache labels([this](const ResultItem& item) { return Label(item).Trim(); });
    LONGLONG count = 0;
    for (const ResultItem& item : m_decoder.items) {
        // Idle items are neither passed on nor counted. A transaction gives five calls, one for
        // the frame and one for each of its four fields.
        if (item.type == kIdleItemType) continue;
        sink(context, 0, item.type, item.value, item.start, item.end, labels.Label(item));
        ++count;
    }
    return count;
}

// Writes one line for each transaction, taking its fields by their distance from the frame:
// address at + 2, direction at + 3, data at + 4. This depends on the order in EmitFrame, so a
// field added there must be reflected here. The address is written as a number, not by its table
// name.
CString CHDQPlug::CsvText() const
{
    CString text = "Time,Type,Address,Data\r\n";
    const double rate = DecodeRate();
    const ResultTimeline& items = m_decoder.items;
    // The bound adds 4 to the index instead of subtracting it from the size. Sizes are unsigned,
    // so with 3 items a subtraction would wrap to a huge number, while 0 + 4 < 3 simply ends the
    // loop.
    for (size_t i = 0; i + 4 < items.Size(); ++i) {
        if (items[i].type != kHdqFrame) continue;
        CString time;
        // Sample number divided by rate gives seconds: sample 24000 at 24 MHz is 0.001. Without a
        // rate, -1 stands for the missing time and the division by zero is avoided.
        FormatTime(rate > 0 ? static_cast<double>(items[i].start) / rate : -1, &time);
        text += time + (items[i + 3].value == 1 ? ",Write" : ",Read") + "," +
                FormatItemValue(items[i + 2].value, kAddressBits) + "," +
                FormatItemValue(items[i + 4].value, kDataBits) + "\r\n";
        // Skips the four fields just used; the loop's own step then lands on the item after the
        // transaction.
        i += 4;
    }
    return text;
}

// Writes the CSV file only if saving is switched on and the settings are confirmed. Loading stored
// settings withdraws the confirmation, and accepting them or setting a field gives it back, so a
// path that was merely loaded does not overwrite a file unasked.
void CHDQPlug::Export()
{
    if (!m_settings.saveCsv) return;
    if (!m_exportConfirmed) {
        // A waiting export is announced by a status notice, which unlike the message box below
        // does not stop the user.
        vyn::ui::ShowStatusNotice(
            ExportWaitNotice(kHdqDescriptor.name.For(m_language), m_settings.csvPath, m_language));
        return;
    }
    CString why;
    if (WriteExportFile(m_settings.csvPath, CsvText(), &why)) return;
    VYN_TRACE("hdq", "CSV file %s", why.GetString());
    AfxMessageBox(kExportFailedBox, MB_OK | MB_ICONWARNING);
}

VYN_PLUG_ENTRY(CHDQPlug)
