#pragma once
// What both acquisition settings pages share as windows: a Chinese template 2000 and an English
// template 2001 registered in the driver's own module, and creation as a child of the host's page
// or, when the host gives no parent, as a window of its own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

namespace gen2 {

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

// Where a page template's controls stand, in pixels: columns of group boxes, each group a title
// and rows of controls. Both pages are laid out in three such columns, which keeps them low and
// narrow enough to show whole in the host's sampling page at 1280 x 800, in either language.
class CPageLayout {
public:
    static constexpr int kColumns = 3;
    static constexpr int kColumnWidth = 300;
    static constexpr int kInnerWidth = kColumnWidth - 16;  // a row's room inside its group's frame
    static constexpr int kLabelWidth = 100;                // a row's label before its field
    static constexpr int kFieldX = kLabelWidth + 4;
    static constexpr int kEndWidth = 80;  // a unit, a button or a value at a row's end
    static constexpr int kEndX = kInnerWidth - kEndWidth;
    static constexpr int kFieldBesideEnd = kEndX - 4 - kFieldX;  // a field's width with such a control after it

    explicit CPageLayout(bool chinese) : m_chinese(chinese) {}
    const char* Text(const char* chinese, const char* english) const { return m_chinese ? chinese : english; }

    // Starts a group of `rows` rows at the foot of `column`.
    void Group(int column, const char* title, int rows);
    // A control of the group started last, `x` pixels into its row, `width` wide; labels, boxes
    // and buttons stand on the row's middle.
    void Add(UINT id, vyn::ui::ControlKind kind, const char* text, int row, int x, int width, DWORD style = 0);
    // A label and its field filling the rest of the row.
    void Labelled(const char* label, UINT id, vyn::ui::ControlKind kind, int row,
                  int fieldWidth = kInnerWidth - kFieldX);

    // The first column of both pages: the sample rate, the two probe thresholds with their
    // auto-adjust buttons, the depth and the trigger position.
    void RateThresholdAndDepthColumn(UINT autoAdjustA, UINT autoAdjustB);

    // The filter group of both pages, under their own ids: bus and channel filter, soft filter.
    void FilterGroup(int column, UINT busFilter, UINT channelFilter, UINT softFilter);
    // The trigger priority, position or state first, as a row of the group started last.
    void PriorityRow(int row);

    // The template, its size that of the tallest column.
    vyn::ui::DialogTemplate Finish();

private:
    bool m_chinese;
    vyn::ui::DialogTemplate m_template;
    int m_bottom[kColumns] = {};
    int m_left = 0;
    int m_firstRow = 0;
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

    // What the device does with a record the user confirmed with OK; called once the page has
    // ended and holds no lock, after the record took effect.
    using ConfirmedCommand = std::function<void(const Settings&)>;
    void SetConfirmedCommand(ConfirmedCommand confirmed) { m_confirmed = std::move(confirmed); }

protected:
    void Confirmed(const Settings& settings) const
    {
        if (m_confirmed) m_confirmed(settings);
    }

    std::unique_lock<std::recursive_mutex> LockSettings() const
    {
        return m_lock ? std::unique_lock<std::recursive_mutex>(*m_lock) : std::unique_lock<std::recursive_mutex>();
    }

    Settings* m_settings;
    Settings m_backup;

private:
    std::recursive_mutex* m_lock;
    ConfirmedCommand m_confirmed;
};

}  // namespace gen2
