/*
 * Runs the find dialog, which turns the user's choices into a FindRequest and hands it to a search
 * callback. FillFromDocument builds the lists from the buses and marks, small handlers track the
 * bus, kind and radio choice, and ReadRequest gathers the rest when next or previous is pressed.
 * List indexes double as enum values, so the order of entries matters throughout. A request
 * Position of -1 means the search starts anew from the chosen start; another value lets it go on
 * from there, which is why refilling the lists or picking a start resets it.
 */
#include "search/FindDlg.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "ISampleSource.h"
#include "platform/core/Trace.h"
#include "platform/ui/DialogRegistration.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"

namespace {

// The start choices before the marks, in FindStart order.
constexpr UINT kStartTexts[] = {IDS_FIND_DATA_START, IDS_FIND_DATA_END, IDS_FIND_SCREEN, IDS_FIND_TRIGGER};
// A one-channel bus is searched for an edge or a level, in LevelKind order.
constexpr UINT kLevelKinds[] = {IDS_FIND_RISING_EDGE, IDS_FIND_FALLING_EDGE, IDS_FIND_HIGH_LEVEL, IDS_FIND_LOW_LEVEL};
// The values are list indexes: m_kind holds the selected entry of the kind list, and for a
// one-channel bus ReadRequest compares it with these.
enum LevelKind { kRising = 0, kFalling = 1, kHigh = 2, kLow = 3 };
// A wider bus: the two ranges, then the comparisons, which read the same in every language.
constexpr UINT kRangeKinds[] = {IDS_FIND_IN_RANGE, IDS_FIND_OUT_OF_RANGE};
// These follow the two ranges, so they are entries 2 to 5 and must keep the order of kFindEqual,
// kFindGreater, kFindLess and kFindNotEqual; ReadRequest stores the entry's index as the request's
// Kind unchanged.
constexpr const char* kComparisonKinds[] = {"=", ">", "<", "!="};

CString FindString(UINT id) { return LoadModuleString(id); }

// Moves a number as typed, counted from bit 0, onto the channels of the bus, the form in which a
// request carries its Values.
ChannelMask Deposit(const ChannelMask& value, const ChannelMask& mask)
{
    return UnpackMaskedBits(value, mask, static_cast<int>(ChannelMask::kChannels));
}

}  // namespace

// Reads up to 64 hex digits, with or without a 0x prefix and surrounding blanks. On empty,
// overlong or non-hex text it returns FALSE and leaves value as it was, which ReadChoices relies
// on to keep the last good number.
BOOL ParseHexValue(const CString& text, ChannelMask& value)
{
    CString digits = text;
    digits.Trim();
    // A bare "0x" is too short to lose its prefix, so it fails below at the x.
    if (digits.GetLength() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.Mid(2);
    if (digits.IsEmpty() || digits.GetLength() > 64) return FALSE;
    ChannelMask parsed;
    // Goes from the last digit to the first, so i is the digit's place: in "1A2" the 2 fills bits
    // 0 to 3, the A bits 4 to 7 and the 1 bits 8 to 11. Eight digits fill a word, so the ninth
    // from the right starts Words[1].
    for (int i = 0; i < digits.GetLength(); ++i) {
        const char c = digits[digits.GetLength() - 1 - i];
        int nibble = 0;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            return FALSE;
        parsed.Words[i / 8] |= static_cast<DWORD>(nibble) << (4 * (i % 8));
    }
    value = parsed;
    return TRUE;
}

// The highest nonzero word is written without leading zeros and those below it padded to eight
// digits, or their places would shift: Words[1] = 1 with Words[0] = 0x2A gives "10000002A". The
// search for the top word stops at word 0, so zero reads "0".
CString HexValueText(const ChannelMask& value)
{
    CString text;
    int top = ChannelMask::kWords - 1;
    while (top > 0 && value.Words[top] == 0)
        --top;
    text.Format("%X", static_cast<unsigned>(value.Words[top]));
    for (int w = top - 1; w >= 0; --w)
        text.AppendFormat("%08X", static_cast<unsigned>(value.Words[w]));
    return text;
}

void RegisterFindDialog()
{
    using vyn::ui::ControlKind;
    vyn::ui::RegisterDialogOnce(
        AfxGetInstanceHandle(), IDD_FIND, "查找", 360, 0,  // as tall as its controls need
        {
            {IDC_STATIC, ControlKind::Static, "总线/信号名称(&B)"},
            {IDC_FIND_BUS, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "开始于(&F)"},
            {IDC_FIND_START, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "查找(&S)"},
            {IDC_FIND_KIND, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "最小值(&A)"},
            {IDC_FIND_LOWER, ControlKind::Edit, "", WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "最大值(&I)"},
            {IDC_FIND_UPPER, ControlKind::Edit, "", WS_TABSTOP},
            {IDC_STATIC, ControlKind::GroupBox, "当找到时"},
            {IDC_FIND_PLACE_MARK, ControlKind::RadioButton, "放置标签(&L)", WS_GROUP | WS_TABSTOP},
            {IDC_FIND_MARK, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
            {IDC_FIND_NEW_MARK, ControlKind::RadioButton, "新建标签(&N)"},
            {IDC_FIND_MARK_NAME, ControlKind::Edit, "", WS_TABSTOP},
            {IDC_FIND_PREV, ControlKind::PushButton, "上一个(&P)"},
            {IDC_FIND_NEXT, ControlKind::DefPushButton, "下一个(&N)"},
            {static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "退出"},
            {kHelpButton, ControlKind::PushButton, "帮助(&H)..."},
        });
    // The constructor calls this function for each dialog object, but the strings need registering
    // just once.
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {
                                     {IDS_FIND_RISING_EDGE, "上升沿"},
                                     {IDS_FIND_FALLING_EDGE, "下降沿"},
                                     {IDS_FIND_DATA_START, "数据开始处"},
                                     {IDS_FIND_DATA_END, "数据结束处"},
                                     {IDS_FIND_SCREEN, "当前屏幕"},
                                     {IDS_FIND_TRIGGER, "触发点"},
                                     {IDS_FIND_IN_RANGE, "在范围内"},
                                     {IDS_FIND_OUT_OF_RANGE, "在范围外"},
                                     {IDS_FIND_HIGH_LEVEL, "高电平"},
                                     {IDS_FIND_LOW_LEVEL, "低电平"},
                                 });
    });
}

CFindDlg::CFindDlg(const BusArray& buses, const WaveMarkArray& marks, ISampleSource& source, FindRequest& request,
                   Search search)
    : m_buses(buses),
      m_marks(marks),
      m_source(source),
      m_request(request),
      m_search(std::move(search))
{
    // Comes before Create can run, since Create looks up the template by IDD_FIND.
    RegisterFindDialog();
    MapControlNotify(CBN_SELCHANGE, IDC_FIND_BUS, [this] {
        m_bus = m_busList.GetCurSel();
        // One-channel and wider buses have different kind lists, so an index kept from the old bus
        // could mean something else: entry 3 is a low level in one and ">" in the other.
        m_kind = 0;
        FillKinds();
        UpdateEnabling();
    });
    MapControlNotify(CBN_SELCHANGE, IDC_FIND_KIND, [this] {
        m_kind = m_kindList.GetCurSel();
        UpdateEnabling();
    });
    // ReadRequest looks at the start list only while Position is -1, so without this reset a newly
    // picked start would have no effect.
    MapControlNotify(CBN_SELCHANGE, IDC_FIND_START, [this] { m_request.Position = -1; });
    MapCommand(IDC_FIND_PLACE_MARK, [this] {
        // 0 stands for placing a mark from the list and 1 for naming a new one; UpdateEnabling,
        // FillFromDocument and ReadRequest all read it in this sense.
        m_placeExisting = 0;
        UpdateEnabling();
    });
    MapCommand(IDC_FIND_NEW_MARK, [this] {
        m_placeExisting = 1;
        UpdateEnabling();
    });
    MapCommand(kHelpButton, [this] { vyn::ui::ShowApplicationHelpTopic(m_hWnd, "xiangxishuom/lookupparticular.htm"); });
    MapCommand(IDC_FIND_NEXT, [this] { ReadRequest(TRUE); });
    MapCommand(IDC_FIND_PREV, [this] { ReadRequest(FALSE); });
}

BOOL CFindDlg::Create(CWnd* parent) { return CDialog::Create(IDD_FIND, parent, AfxGetInstanceHandle()); }

BOOL CFindDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The list members must be attached to their controls before FillFromDocument fills them. This
    // runs again each time ApplyLanguage makes the window anew.
    m_busList.SubclassDlgItem(IDC_FIND_BUS, this);
    m_startList.SubclassDlgItem(IDC_FIND_START, this);
    m_kindList.SubclassDlgItem(IDC_FIND_KIND, this);
    m_markList.SubclassDlgItem(IDC_FIND_MARK, this);
    FillFromDocument();
    return TRUE;
}

// The buses and marks may have changed since the dialog was last shown: the lists are made anew,
// so that an entry always names the bus or mark it stands for.
void CFindDlg::FillFromDocument()
{
    m_busList.ResetContent();
    m_startList.ResetContent();
    m_markList.ResetContent();
    // The remembered bus may be gone; the first one takes its place, and the kind goes back to 0
    // with it.
    if (m_bus >= static_cast<int>(m_buses.size())) {
        m_bus = 0;
        m_kind = 0;
    }
    // m_mark counts from the mark after the trigger mark, so it stands for m_marks[m_mark + 1].
    // With three marks, 0 and 1 are valid and 2 falls back to 0.
    if (m_mark + 1 >= static_cast<int>(m_marks.size())) m_mark = 0;
    for (const BusDef& bus : m_buses)
        m_busList.InsertString(-1, bus.Name);
    m_busList.SetCurSel(m_bus);
    // The start choices: the fixed ones, then the marks (the trigger mark first) that mark a sample.
    m_startOfEntry = {kFindFromDataStart, kFindFromDataEnd, kFindFromScreen};
    // A mark's start value is kFindFromTrigger plus its index, so mark 0 becomes the trigger
    // choice itself. Marks can be left out here, so a list entry is turned back into a start
    // through m_startOfEntry, not by arithmetic.
    for (const size_t i : MarksOnSamples(m_marks))
        m_startOfEntry.push_back(kFindFromTrigger + static_cast<int>(i));
    // Values up to kFindFromTrigger have fixed texts; a higher one is a mark and shows its name.
    for (const int start : m_startOfEntry)
        m_startList.InsertString(-1, start <= kFindFromTrigger
                                         ? FindString(kStartTexts[start])
                                         : m_marks[static_cast<size_t>(start - kFindFromTrigger)].name);
    for (size_t i = 1; i < m_marks.size(); ++i)  // the marks after the trigger mark
        m_markList.InsertString(-1, m_marks[i].name);
    // A start no longer offered (a mark gone, or a capture without a trigger) goes back to the data start.
    const auto chosen = std::find(m_startOfEntry.begin(), m_startOfEntry.end(), m_start);
    if (chosen == m_startOfEntry.end()) m_start = kFindFromDataStart;
    m_startList.SetCurSel(chosen == m_startOfEntry.end() ? 0 : static_cast<int>(chosen - m_startOfEntry.begin()));
    m_markList.SetCurSel(m_mark);
    FillKinds();
    // Writes the last numbers that parsed, in normal form, over whatever was typed; ApplyLanguage
    // therefore saves and restores the raw texts itself.
    SetDlgItemText(IDC_FIND_LOWER, HexValueText(m_lower));
    SetDlgItemText(IDC_FIND_UPPER, HexValueText(m_upper));
    SetDlgItemText(IDC_FIND_MARK_NAME, m_markName);
    CheckRadioButton(IDC_FIND_PLACE_MARK, IDC_FIND_NEW_MARK, m_placeExisting ? IDC_FIND_NEW_MARK : IDC_FIND_PLACE_MARK);
    UpdateEnabling();
    // A position reached earlier may not suit the changed buses or marks, so the next search
    // begins at the chosen start.
    m_request.Position = -1;
}

// Decides which kinds are listed, which fields are enabled and how ReadRequest builds the values,
// so the three agree. The range check covers a list without a selection, where the index is -1.
bool CFindDlg::OneChannelBus() const
{
    return m_bus >= 0 && m_bus < static_cast<int>(m_buses.size()) &&
           m_buses[static_cast<size_t>(m_bus)].Mask.count() == 1;
}

void CFindDlg::FillKinds()
{
    m_kindList.ResetContent();
    if (OneChannelBus()) {
        for (UINT text : kLevelKinds)
            m_kindList.InsertString(-1, FindString(text));
    } else {
        for (UINT text : kRangeKinds)
            m_kindList.InsertString(-1, FindString(text));
        for (const char* comparison : kComparisonKinds)
            m_kindList.InsertString(-1, comparison);
    }
    m_kindList.SetCurSel(m_kind);
}

void CFindDlg::UpdateEnabling()
{
    const bool one = OneChannelBus();
    GetDlgItem(IDC_FIND_LOWER)->EnableWindow(!one);
    // The upper value counts only for the two ranges, which are kinds 0 and 1.
    GetDlgItem(IDC_FIND_UPPER)->EnableWindow(!one && m_kind <= kFindOutOfRange);
    GetDlgItem(IDC_FIND_MARK_NAME)->EnableWindow(m_placeExisting);
    GetDlgItem(IDC_FIND_MARK)->EnableWindow(!m_placeExisting);
}

// The lists and fields into the members (the bus, kind and radio are there from their own handlers).
void CFindDlg::ReadChoices()
{
    const int entry = m_startList.GetCurSel();
    // Without a selected entry the data start is used.
    m_start = entry >= 0 && entry < static_cast<int>(m_startOfEntry.size()) ? m_startOfEntry[static_cast<size_t>(entry)]
                                                                            : kFindFromDataStart;
    m_mark = m_markList.GetCurSel();
    CString text;
    GetDlgItemText(IDC_FIND_LOWER, text);
    // The result is not needed: text that is no hex number leaves m_lower at its former value, and
    // the search runs with that.
    ParseHexValue(text, m_lower);
    GetDlgItemText(IDC_FIND_UPPER, text);
    ParseHexValue(text, m_upper);
    GetDlgItemText(IDC_FIND_MARK_NAME, m_markName);
}

// The template's texts, and a language file's places and sizes, are laid when the window is made:
// the window is made again. The fields keep their texts as typed, even those not (yet) a value.
void CFindDlg::ApplyLanguage()
{
    if (!m_hWnd) return;
    // Must come before DestroyWindow, because the new window's lists are set from the members.
    ReadChoices();
    std::vector<std::pair<UINT, CString>> typed;
    for (UINT id : {IDC_FIND_LOWER, IDC_FIND_UPPER, IDC_FIND_MARK_NAME}) {
        CString text;
        GetDlgItemText(static_cast<int>(id), text);
        typed.emplace_back(id, text);
    }
    CRect place;
    GetWindowRect(&place);
    const bool shown = IsWindowVisible() != FALSE;
    // Create leads through OnInitDialog to FillFromDocument, which sets Position to -1; the copy
    // lets a search under way go on after the switch.
    const LONGLONG position = m_request.Position;
    CWnd* parent = m_pParentWnd;
    DestroyWindow();
    if (!Create(parent)) {
        VYN_TRACE("find", "the find dialog could not be made again in the new language");
        return;
    }
    m_request.Position = position;  // filling the lists starts the search anew; the switch does not
    for (const auto& [id, text] : typed)
        SetDlgItemText(static_cast<int>(id), text);
    CRect now;
    GetWindowRect(&now);
    // Keeps the old top left corner but takes the new window's size, which can differ between
    // languages.
    MoveWindow(place.left, place.top, now.Width(), now.Height());
    // Shows the window without activating it, so the language switch does not take the focus from
    // where the user is.
    if (shown) ShowWindow(SW_SHOWNA);
}

// Both buttons end here and differ only in direction. The request is rebuilt from the current
// choices each time, except for Position, which is set only when it is -1.
void CFindDlg::ReadRequest(BOOL forward)
{
    if (m_bus < 0 || m_bus >= static_cast<int>(m_buses.size())) return;
    ReadChoices();

    const ChannelMask& mask = m_buses[static_cast<size_t>(m_bus)].Mask;
    m_request.Values.clear();
    m_request.Defined = TRUE;
    m_request.Mask = mask;
    if (!OneChannelBus()) {
        // Both fields are passed on for a comparison too; FindData then uses only the first.
        m_request.Values = {Deposit(m_lower, mask), Deposit(m_upper, mask)};
        m_request.Kind = m_kind;
    } else if (m_kind == kRising || m_kind == kFalling) {
        // An edge is a transition between two patterns on the single channel: low to high for
        // rising, high to low for falling. For a bus on channel 3 the mask is 8, so rising
        // searches from 0 to 8.
        m_request.Values = m_kind == kRising ? std::vector<ChannelMask>{ChannelMask{}, mask}
                                             : std::vector<ChannelMask>{mask, ChannelMask{}};
        m_request.Kind = kFindTransition;
    } else {
        // A level is an equality search: the mask itself means the channel is high, an empty
        // pattern that it is low.
        m_request.Values = {m_kind == kHigh ? mask : ChannelMask{}};
        m_request.Kind = kFindEqual;
    }
    if (m_request.Position == -1) {
        if (m_start == kFindFromDataEnd)
            m_request.Position = m_source.GetEnd();  // past the last sample: the last one is tested too
        else if (m_start >= kFindFromTrigger && m_start - kFindFromTrigger < static_cast<int>(m_marks.size()))
            m_request.Position = m_marks[static_cast<size_t>(m_start - kFindFromTrigger)].position;
        else
            m_request.Position = -1;  // before the first sample (data start, current screen): it is tested too
    }
    // The + 1 skips the trigger mark, which the mark list does not offer. With no mark selected,
    // m_mark is -1 and the typed name is used.
    m_request.MarkName = m_placeExisting || m_mark < 0 ? m_markName : m_marks[static_cast<size_t>(m_mark) + 1].name;
    m_request.Forward = forward;
    if (m_search) m_search(m_request);
}
