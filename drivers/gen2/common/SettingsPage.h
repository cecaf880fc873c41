#pragma once
// What both acquisition settings pages share as windows: a Chinese template 2000 and an English
// template 2001 registered in the driver's own module, and creation as a child of the host's page
// or, when the host gives no parent, as a window of its own.
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

namespace gen2 {

// A control of a page template; the layer lays it out.
inline vyn::ui::DialogControl PageControl(UINT id, vyn::ui::ControlKind kind, const char* text = "", DWORD style = 0)
{
    return vyn::ui::DialogControl{id, kind, text, style, {}};
}

// The controls both pages have under the same ids.
enum PageControlId : UINT {
    IDC_DEPTH_TEXT = 1004,
    IDC_TRIGGER_POSITION = 1005,
    IDC_UNIT = 1006,
    IDC_THRESHOLD_A = 1007,
    IDC_THRESHOLD_B = 1008,
    IDC_RATE = 1009,
    IDC_PERIOD = 1011,
    IDC_DEPTH = 2003,
    IDC_COMPRESSED = 2004,
    IDC_ASYNC = 2006,
    IDC_SYNC = 2007,
    IDC_RISING = 2008,
    IDC_FALLING = 2009,
    IDC_POSITION_PRIORITY = 2011,
    IDC_STATE_PRIORITY = 2012,
};

// The tooltip texts of a page's control, for each template.
struct PageTip {
    UINT control;
    const char* chinese;
    const char* english;
};

class CSettingsPage : public CDialog {
public:
    static constexpr UINT kChineseTemplate = 2000;
    static constexpr UINT kEnglishTemplate = 2001;
    using TemplateBuilder = vyn::ui::DialogTemplate (*)(bool chinese);

    explicit CSettingsPage(TemplateBuilder builder);
    // Template 2000 for code page 936, else 2001.
    BOOL CreatePage(CWnd* parent, int codePage);
    bool Chinese() const { return m_nIDTemplate == kChineseTemplate; }

    // Mouse messages of the page's controls go to its tip window, which shows the text of the
    // control under the pointer.
    BOOL PreTranslateMessage(MSG* msg) override;
    CToolTipCtrl& Tips() { return m_tips; }
    const CTipWindow& HelpTip() const { return m_helpTip; }

protected:
    // Creates the tip window (tips up to 1000 pixels wide) and gives each control present its
    // text in the template's language; at WM_INITDIALOG.
    void AttachTips(std::span<const PageTip> tips);
    CComboBox& Combo(UINT id) { return *static_cast<CComboBox*>(GetDlgItem(int(id))); }
    // Fills the depth box with the depths from 512 samples, doubling, one per text, keeping those
    // from `smallest` up to `largest`; selects `wanted`, else the last.
    void FillDepthBox(std::span<const char* const> texts, uint64_t smallest, uint64_t largest, uint64_t wanted);
    // The text of the depth chosen (empty when none is).
    CString SelectedDepthText();
    // A box that takes the focus shows its tip text at its top-right corner for a while.
    void ShowHelpTip(UINT control);

private:
    HINSTANCE Module() const;
    TemplateBuilder m_builder;
    CToolTipCtrl m_tips;
    std::span<const PageTip> m_tipTexts;
    CTipWindow m_helpTip;
};

// A page that edits a device's settings record in place and keeps a copy of it from the moment it
// is shown, which Cancel brings back. When the device reads the record on other threads it gives
// the page the lock it reads under: the page then edits the record only while holding it.
template <class Settings>
class CSettingsPageOf : public CSettingsPage {
public:
    CSettingsPageOf(TemplateBuilder builder, Settings* settings, std::recursive_mutex* lock = nullptr)
        : CSettingsPage(builder),
          m_settings(settings),
          m_lock(lock)
    {}

    void OnShowWindow(BOOL show, UINT status) override
    {
        CSettingsPage::OnShowWindow(show, status);
        const auto guard = LockSettings();
        if (show) m_backup = *m_settings;
    }

protected:
    std::unique_lock<std::recursive_mutex> LockSettings() const
    {
        return m_lock ? std::unique_lock<std::recursive_mutex>(*m_lock) : std::unique_lock<std::recursive_mutex>();
    }

    Settings* m_settings;
    Settings m_backup;

private:
    std::recursive_mutex* m_lock;
};

}  // namespace gen2
