#include "SettingsPage.h"

namespace gen2 {

CSettingsPage::CSettingsPage(TemplateBuilder builder) : m_builder(builder) {}

HINSTANCE CSettingsPage::Module() const
{
    // The templates belong to the module that builds them: the driver library.
    const HINSTANCE module = vyn::ui::ModuleFromAddress(reinterpret_cast<const void*>(m_builder));
    vyn::ui::DialogTemplate existing;
    if (!vyn::ui::FindDialog(module, kChineseTemplate, existing)) {
        vyn::ui::RegisterDialog(module, kChineseTemplate, m_builder(true));
        vyn::ui::RegisterDialog(module, kEnglishTemplate, m_builder(false));
    }
    return module;
}

BOOL CSettingsPage::CreatePage(CWnd* parent, int codePage)
{
    const UINT id = codePage == 936 ? kChineseTemplate : kEnglishTemplate;
    m_nIDTemplate = id;
    if (parent) return Create(id, parent, Module());
    vyn::ui::DialogTemplate page;
    if (!vyn::ui::FindDialog(Module(), id, page)) return FALSE;
    page.style &= ~WS_CHILD;
    page.caption = codePage == 936 ? "采样设置" : "Sampling";
    SetResourceModule(Module());
    return CreateIndirect(page, nullptr);
}

void CSettingsPage::AttachTips(std::span<const PageTip> tips)
{
    m_tipTexts = tips;
    if (!m_tips.GetSafeHwnd() && !m_tips.Create(this)) return;
    m_tips.SetMaxTipWidth(1000);
    for (const PageTip& tip : tips) {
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
        if (tip.control != control || !box) continue;
        CRect rect;
        box->GetWindowRect(&rect);
        m_helpTip.ShowTipWindow(this, CPoint(rect.right, rect.top), Chinese() ? tip.chinese : tip.english, kHelpTipMs);
        return;
    }
}

BOOL CSettingsPage::PreTranslateMessage(MSG* msg)
{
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
    uint64_t value = 512;
    for (const char* text : texts) {
        if (value > largest) break;
        if (value >= smallest) {
            const int index = box.AddString(text);
            box.SetItemData(index, static_cast<DWORD_PTR>(value));
            if (value == wanted) selected = index;
        }
        value *= 2;
    }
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
