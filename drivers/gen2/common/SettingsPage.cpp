/*
 * Works out page templates from rows and columns, turns them into dialogs and serves the controls
 * the pages share. A layout is built by calling Group and then adding controls, since Add places
 * them relative to the group started last; Finish then sets the size. Module has the builder make
 * both language versions when the driver library has none registered, and CreatePage picks one by
 * code page. The template id chosen there also decides the language of the tips.
 */
#include "SettingsPage.h"

#include <algorithm>

namespace gen2 {

namespace {

constexpr int kMargin = 8;      // around the page and between columns and groups
constexpr int kTitle = 22;      // a group's title above its first row
constexpr int kRow = 30;        // a slider's height, the tallest control of a row
constexpr int kGroupFoot = 6;   // below a group's last row
constexpr int kBoxHeight = 24;  // lists, edit boxes and buttons
constexpr int kTextHeight = 20;

// Check boxes, radio buttons and texts take the default. No height may exceed kRow, or the
// centring in Add would push the control into the row above.
int ControlHeight(vyn::ui::ControlKind kind)
{
    using vyn::ui::ControlKind;
    switch (kind) {
    case ControlKind::Slider: return kRow;
    case ControlKind::ComboDropList:
    case ControlKind::ComboEditable:
    case ControlKind::Edit:
    case ControlKind::PushButton: return kBoxHeight;
    default: return kTextHeight;
    }
}

}  // namespace

// The column must be 0 to 2, since it indexes m_bottom unchecked.
void CPageLayout::Group(int column, const char* title, int rows)
{
    // m_bottom starts at 0, so the first group of a column stands 8 pixels from the top. With two
    // rows it is 22 + 60 + 6 = 88 high and ends at 96, and the next one starts at 104.
    const int top = m_bottom[column] + kMargin;
    m_left = kMargin + column * (kColumnWidth + kMargin);
    const int height = kTitle + rows * kRow + kGroupFoot;
    m_template.controls.push_back(vyn::ui::DialogControl{IDC_STATIC, vyn::ui::ControlKind::GroupBox, title, 0,
                                                         RECT{m_left, top, m_left + kColumnWidth, top + height}});
    m_firstRow = top + kTitle;
    m_bottom[column] = top + height;
}

void CPageLayout::Add(UINT id, vyn::ui::ControlKind kind, const char* text, int row, int x, int width, DWORD style)
{
    const int height = ControlHeight(kind);
    const int left = m_left + kMargin + x;
    // Centres the control in its row: a 24 pixel box gets 3 pixels above it, a 20 pixel text 5,
    // and a slider fills the row.
    const int top = m_firstRow + row * kRow + (kRow - height) / 2;
    m_template.controls.push_back(
        vyn::ui::DialogControl{id, kind, text, style, RECT{left, top, left + width, top + height}});
}

void CPageLayout::Labelled(const char* label, UINT id, vyn::ui::ControlKind kind, int row, int fieldWidth)
{
    Add(IDC_STATIC, vyn::ui::ControlKind::Static, label, row, 0, kLabelWidth);
    Add(id, kind, "", row, kFieldX, fieldWidth);
}

void CPageLayout::RateThresholdAndDepthColumn(UINT autoAdjustA, UINT autoAdjustB)
{
    using vyn::ui::ControlKind;
    constexpr int kPodLabelWidth = 50;
    Group(0, Text("采样频率", "Sampling Frequency"), 2);
    Labelled(Text("频率", "Frequency"), IDC_RATE, ControlKind::ComboEditable, 0, kFieldBesideEnd);
    Add(IDC_UNIT, ControlKind::ComboDropList, "", 0, kEndX, kEndWidth);
    Labelled(Text("周期", "Period"), IDC_PERIOD, ControlKind::Static, 1);

    // The probes' names are short: their lists get the room the threshold texts need.
    Group(0, Text("门限电压", "Threshold Setting"), 2);
    const struct {
        const char* pod;
        UINT box;
        UINT button;
    } pods[] = {{"POD A", IDC_THRESHOLD_A, autoAdjustA}, {"POD B", IDC_THRESHOLD_B, autoAdjustB}};
    int row = 0;
    for (const auto& pod : pods) {
        Add(IDC_STATIC, ControlKind::Static, pod.pod, row, 0, kPodLabelWidth);
        // Runs from 54 to 200 (204 - 8 - 50 = 146 wide), which leaves 4 pixels before the button
        // at kEndX.
        Add(pod.box, ControlKind::ComboEditable, "", row, kPodLabelWidth + 4, kEndX - 8 - kPodLabelWidth);
        Add(pod.button, ControlKind::PushButton, Text("自动调节", "Auto Adjust"), row, kEndX, kEndWidth);
        ++row;
    }

    Group(0, Text("采集设置", "Acquisition"), 2);
    Labelled(Text("存储深度", "Memory depth"), IDC_DEPTH, ControlKind::ComboDropList, 0, kFieldBesideEnd);
    Labelled(Text("触发位置", "Trigger position"), IDC_TRIGGER_POSITION, ControlKind::Slider, 1, kFieldBesideEnd);
    Add(IDC_DEPTH_TEXT, ControlKind::Static, "", 1, kEndX, kEndWidth);
}

void CPageLayout::FilterGroup(int column, UINT busFilter, UINT channelFilter, UINT softFilter)
{
    using vyn::ui::ControlKind;
    constexpr int kHalf = kInnerWidth / 2, kSoftFilterWidth = 110;
    Group(column, Text("滤波", "Filter"), 2);
    Add(busFilter, ControlKind::CheckBox, Text("总线滤波", "Bus Filter"), 0, 0, kHalf);
    Add(channelFilter, ControlKind::CheckBox, Text("通道滤波", "Channel Filter"), 0, kHalf, kHalf);
    Labelled(Text("软件滤波", "Soft filter"), softFilter, ControlKind::ComboEditable, 1, kSoftFilterWidth);
}

void CPageLayout::PriorityRow(int row)
{
    using vyn::ui::ControlKind;
    constexpr int kHalf = kInnerWidth / 2;
    // WS_GROUP opens a radio group, so the second button must follow directly and without the
    // style for the two to exclude each other.
    Add(IDC_POSITION_PRIORITY, ControlKind::RadioButton, Text("触发位置优先", "Postion Priority"), row, 0, kHalf,
        WS_GROUP);
    Add(IDC_STATE_PRIORITY, ControlKind::RadioButton, Text("触发状态优先", "State Priority"), row, kHalf, kHalf);
}

vyn::ui::DialogTemplate CPageLayout::Finish()
{
    int bottom = 0;
    for (int b : m_bottom)
        bottom = std::max(bottom, b);
    m_template.style = WS_CHILD;
    // Room for three columns is reserved even if one stays empty: 8 + 3 * 308 = 932 pixels.
    m_template.width = kMargin + kColumns * (kColumnWidth + kMargin);
    m_template.height = bottom + kMargin;
    return m_template;
}

CSettingsPage::CSettingsPage(TemplateBuilder builder) : m_builder(builder) {}

HINSTANCE CSettingsPage::Module() const
{
    // The templates belong to the module that builds them: the driver library.
    const HINSTANCE module = vyn::ui::ModuleFromAddress(reinterpret_cast<const void*>(m_builder));
    vyn::ui::DialogTemplate existing;
    // Both templates are registered together, so finding the Chinese one stands for both. A later
    // page in the same module reuses them and its own builder is not called.
    if (!vyn::ui::FindDialog(module, kChineseTemplate, existing)) {
        vyn::ui::RegisterDialog(module, kChineseTemplate, m_builder(true));
        vyn::ui::RegisterDialog(module, kEnglishTemplate, m_builder(false));
    }
    return module;
}

BOOL CSettingsPage::CreatePage(CWnd* parent, int codePage)
{
    const UINT id = codePage == 936 ? kChineseTemplate : kEnglishTemplate;
    // Set before the window is created, because Chinese() reads it and AttachTips already chooses
    // its texts by it during WM_INITDIALOG.
    m_nIDTemplate = id;
    if (parent) return Create(id, parent, Module());
    vyn::ui::DialogTemplate page;
    if (!vyn::ui::FindDialog(Module(), id, page)) return FALSE;
    // Finish marks every template as a child, and Windows cannot create a child window without a
    // parent. The style is dropped in this local copy, which also gets a title for its own window.
    page.style &= ~WS_CHILD;
    page.caption = codePage == 936 ? "采样设置" : "Sampling";
    SetResourceModule(Module());
    return CreateIndirect(page, nullptr);
}

void CSettingsPage::AttachTips(std::span<const PageTip> tips)
{
    // Stored ahead of the early return, so ShowHelpTip has its texts even when the tip window
    // cannot be created. The span does not own the table, which must outlive the page.
    m_tipTexts = tips;
    if (!m_tips.GetSafeHwnd() && !m_tips.Create(this)) return;
    m_tips.SetMaxTipWidth(1000);
    for (const PageTip& tip : tips) {
        // Entries for controls this page does not have are skipped.
        if (CWnd* control = GetDlgItem(int(tip.control)))
            m_tips.AddTool(control, Chinese() ? tip.chinese : tip.english);
    }
    m_tips.Activate(TRUE);
}

void CSettingsPage::ShowHelpTip(UINT control)
{
    constexpr UINT kHelpTipMs = 5000;
    CWnd* box = GetDlgItem(int(control));
    for (const PageTip& tip : m_tipTexts) {
        // A control without an entry, or one missing from the page, shows nothing.
        if (tip.control != control || !box) continue;
        CRect rect;
        box->GetWindowRect(&rect);
        m_helpTip.ShowTipWindow(this, CPoint(rect.right, rect.top), Chinese() ? tip.chinese : tip.english, kHelpTipMs);
        return;
    }
}

BOOL CSettingsPage::PreTranslateMessage(MSG* msg)
{
    // Messages for the page itself are not relayed, only those for other windows such as its
    // controls. The handle test covers messages that come before AttachTips has made the tip
    // window.
    if (msg && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST && msg->hwnd != m_hWnd &&
        m_tips.GetSafeHwnd())
        m_tips.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

void CSettingsPage::FillDepthBox(std::span<const char* const> texts, uint64_t smallest, uint64_t largest,
                                 uint64_t wanted)
{
    CComboBox& box = Combo(IDC_DEPTH);
    box.ResetContent();
    int selected = -1;
    // The text at index i stands for 512 * 2^i samples, so the texts must be in that order with no
    // gaps. With limits 1024 and 4096, the text at index 0 is passed over and those at 1 to 3 are
    // added.
    uint64_t value = 512;
    for (const char* text : texts) {
        if (value > largest) break;
        if (value >= smallest) {
            const int index = box.AddString(text);
            box.SetItemData(index, static_cast<DWORD_PTR>(value));
            if (value == wanted) selected = index;
        }
        // Doubles for skipped texts too, which keeps value in step with the text.
        value *= 2;
    }
    // If no depth was within the limits the count is 0, and selecting -1 leaves the box without a
    // choice.
    box.SetCurSel(selected >= 0 ? selected : box.GetCount() - 1);
}

CString CSettingsPage::SelectedDepthText()
{
    CString depth;
    CComboBox& box = Combo(IDC_DEPTH);
    if (box.GetCurSel() >= 0) box.GetLBText(box.GetCurSel(), depth);
    return depth;
}

}  // namespace gen2
