#pragma once
// CValueTriggerDlg: the simple trigger page of plug-ins that trigger on one typed value in one of
// three directions. The plug-in registers the page's templates (4002 Chinese, 4003 English) with
// the controls below; the page edits two fields of the plug-in's settings record:
//
//   int triggerMode       0, 1 or 2: the radio buttons kValueTriggerModeFirst + mode
//   CString triggerData   the value as typed (the plug-in parses it when it builds the trigger)
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"
#include "platform/ui/CDialog.h"

inline constexpr UINT kValueTriggerData = 4000;       // edit: the value as typed
inline constexpr UINT kValueTriggerModeFirst = 4018;  // radio buttons 4018, 4019, 4020: mode 0, 1, 2
inline constexpr int kValueTriggerModes = 3;

// The data edit's tip, in every language.
inline constexpr const char* kValueTriggerTip =
    "请输入你需要触发的数据，最大8bit位，可以输入十六（0x00~0xFF）或者十进制（0~255）";

template <class Settings>
class CValueTriggerDlg : public CTriggerFormPage {
public:
    CValueTriggerDlg(Settings* settings, UINT templateId, CWnd* parent)
        : CTriggerFormPage(templateId, parent),
          m_settings(settings)
    {}

    // The typed text and the checked direction into the settings, when the page is shown; a
    // page never shown (or with no direction checked) leaves the stored choice. Always 1.
    BOOL SaveTriggerSettings() override
    {
        if (!Shown()) return TRUE;
        GetDlgItemText(static_cast<int>(kValueTriggerData), m_settings->triggerData);
        ReadRadioIndex(kValueTriggerModeFirst, kValueTriggerModeFirst + kValueTriggerModes - 1,
                       &m_settings->triggerMode);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        CTriggerFormPage::DoDataExchange(dx);
        DDX_Control(dx, kValueTriggerData, m_data);
        DDX_Radio(dx, static_cast<int>(kValueTriggerModeFirst), m_settings->triggerMode);
        DDX_Text(dx, kValueTriggerData, m_settings->triggerData);
    }

    BOOL OnInitDialog() override
    {
        CTriggerFormPage::OnInitDialog();
        m_data.SetTipText(kValueTriggerTip);
        return FALSE;
    }

private:
    Settings* m_settings;
    CMyStrEdit m_data;
};
