#include "platform/ui/CustomizeBars.h"

namespace {

constexpr UINT kTemplateId = 0x6A00;

vyn::ui::DialogTemplate CustomizeTemplate(LPCTSTR caption)
{
    using vyn::ui::ControlKind;
    vyn::ui::DialogTemplate t;
    t.caption = caption ? caption : "";
    t.controls = {
        {IDC_STATIC, ControlKind::Static, "Toolbars:"},
        {CCustomizeBarsDialog::IDC_BAR_LIST, ControlKind::ListBox, ""},
        {CCustomizeBarsDialog::IDC_SHOW_BAR, ControlKind::CheckBox, "Show this toolbar"},
        {IDC_STATIC, ControlKind::Static, "Buttons:"},
        {CCustomizeBarsDialog::IDC_BUTTON_LIST, ControlKind::ListBox, ""},
        {CCustomizeBarsDialog::IDC_SHOW_BUTTON, ControlKind::CheckBox, "Show this button"},
        {CCustomizeBarsDialog::IDC_RESET_BARS, ControlKind::PushButton, "Reset"},
        {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "Close"},
    };
    return t;
}

}  // namespace

CCustomizeBarsDialog::CCustomizeBarsDialog(CFrameWnd& frame, LPCTSTR caption)
    : CDialog(kTemplateId, &frame),
      m_frame(frame)
{
    vyn::ui::RegisterDialog(m_hTemplateModule, kTemplateId, CustomizeTemplate(caption));
    MapControlNotify(LBN_SELCHANGE, IDC_BAR_LIST, [this] { FillButtons(); });
    MapControlNotify(LBN_SELCHANGE, IDC_BUTTON_LIST, [this] { ShowButtonState(); });
    MapCommand(IDC_SHOW_BAR, [this] { ShowSelectedBar(); });
    MapCommand(IDC_SHOW_BUTTON, [this] { ShowSelectedButton(); });
    MapCommand(IDC_RESET_BARS, [this] { ResetBars(); });
}

BOOL CCustomizeBarsDialog::OnInitDialog()
{
    m_bars = dynamic_cast<CListBox*>(GetDlgItem(IDC_BAR_LIST));
    m_buttons = dynamic_cast<CListBox*>(GetDlgItem(IDC_BUTTON_LIST));
    m_showBar = dynamic_cast<CButton*>(GetDlgItem(IDC_SHOW_BAR));
    m_showButton = dynamic_cast<CButton*>(GetDlgItem(IDC_SHOW_BUTTON));
    if (!m_bars || !m_buttons || !m_showBar || !m_showButton) return FALSE;
    FillBars();
    return TRUE;
}

CToolBar* CCustomizeBarsDialog::SelectedBar() const
{
    const int index = m_bars->GetCurSel();
    const auto& bars = m_frame.GetToolBars();
    return index >= 0 && index < static_cast<int>(bars.size()) ? bars[static_cast<size_t>(index)].get() : nullptr;
}

UINT CCustomizeBarsDialog::SelectedButton() const
{
    const int index = m_buttons->GetCurSel();
    return index >= 0 ? static_cast<UINT>(m_buttons->GetItemData(index)) : 0;
}

void CCustomizeBarsDialog::FillBars()
{
    m_bars->ResetContent();
    for (const auto& bar : m_frame.GetToolBars()) {
        CString name = bar->GetTitle();
        if (name.IsEmpty()) name.Format("Toolbar %u", static_cast<UINT>(bar->GetDlgCtrlID()));
        m_bars->AddString(name);
    }
    if (m_bars->GetCount() > 0) m_bars->SetCurSel(0);
    FillButtons();
}

void CCustomizeBarsDialog::FillButtons()
{
    m_buttons->ResetContent();
    CToolBar* bar = SelectedBar();
    m_showBar->SetCheck(bar && (bar->GetStyle() & WS_VISIBLE) ? BST_CHECKED : BST_UNCHECKED);
    if (!bar) return;
    for (UINT id : bar->GetButtonIds()) {
        CString name = bar->GetButtonText(id);
        if (name.IsEmpty()) name.Format("#%u", id);
        const int index = m_buttons->AddString(name);
        m_buttons->SetItemData(index, id);
    }
    if (m_buttons->GetCount() > 0) m_buttons->SetCurSel(0);
    ShowButtonState();
}

void CCustomizeBarsDialog::ShowButtonState()
{
    CToolBar* bar = SelectedBar();
    m_showButton->SetCheck(bar && bar->IsButtonShown(SelectedButton()) ? BST_CHECKED : BST_UNCHECKED);
}

void CCustomizeBarsDialog::ShowSelectedBar()
{
    if (CToolBar* bar = SelectedBar()) m_frame.ShowControlBar(bar, m_showBar->GetCheck() == BST_CHECKED);
}

void CCustomizeBarsDialog::ShowSelectedButton()
{
    CToolBar* bar = SelectedBar();
    if (!bar || !SelectedButton()) return;
    bar->ShowButton(SelectedButton(), m_showButton->GetCheck() == BST_CHECKED);
    m_frame.RecalcLayout();
}

void CCustomizeBarsDialog::ResetBars()
{
    for (const auto& bar : m_frame.GetToolBars()) {
        bar->Reset();
        m_frame.ShowControlBar(bar.get(), TRUE);
    }
    FillButtons();
}
