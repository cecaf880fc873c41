#pragma once
// Customising a frame's tool bars: which bars show, which of a bar's buttons show, and a reset
// to the bars as the program made them. Changes apply at once, as the user makes them.
#include "platform/ui/CDialog.h"
#include "platform/ui/Frame.h"

class PLATFORM_API CCustomizeBarsDialog : public CDialog {
public:
    // The dialog's controls, for tests and for programs that extend it.
    static constexpr UINT IDC_BAR_LIST = 0x6A01, IDC_SHOW_BAR = 0x6A02, IDC_BUTTON_LIST = 0x6A03,
                          IDC_SHOW_BUTTON = 0x6A04, IDC_RESET_BARS = 0x6A05;

    explicit CCustomizeBarsDialog(CFrameWnd& frame, LPCTSTR caption = "Customize");
    BOOL OnInitDialog() override;

private:
    CToolBar* SelectedBar() const;
    UINT SelectedButton() const;
    void FillBars();
    void FillButtons();
    void ShowButtonState();
    void ShowSelectedBar();
    void ShowSelectedButton();
    void ResetBars();

    CFrameWnd& m_frame;
    // The template's controls, valid while the dialog's window exists.
    CListBox* m_bars = nullptr;
    CListBox* m_buttons = nullptr;
    CButton* m_showBar = nullptr;
    CButton* m_showButton = nullptr;
};
