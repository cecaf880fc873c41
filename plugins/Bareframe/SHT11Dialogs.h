#pragma once
// The SHT1x plug-in's dialogs: the settings dialog CSetupDlg, built from three small controls that
// write into the record they are bound to as the user works (a bus list, a colour button, a slider
// with its value label), and the trigger page CTriggerDlg.
#include <memory>
#include <vector>

#include "SHT11Settings.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/RangeControls.h"

// A bus chosen from the capture's bus list, written into the bound index on each selection.
class CBusIndexCombo : public CComboBox {
public:
    CBusIndexCombo(int& bound, UINT id, CWnd* parent, const PlugCaptureInfo* info);
    void OnSelectionChanged();

private:
    int& m_bound;
};

// A colour button whose colour is written into the bound field once the user has chosen.
class CBoundColorButton : public CMyColorButton {
public:
    CBoundColorButton(int& bound, UINT id, CWnd* parent);
    void Store() { m_bound = static_cast<int>(GetColor() & 0xFFFFFF); }

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    int& m_bound;
};

// A slider whose position is shown in a label and written into the bound int as it moves.
class CSliderLabel : public CSliderCtrl {
public:
    explicit CSliderLabel(int& bound) : m_bound(bound) {}
    bool Attach(const char* pattern, UINT sliderId, UINT labelId, CWnd* parent);
    // Clamps the bound value into the range and shows it; false without a label.
    bool SetRange(int minimum, int maximum, int line, int page);
    void UpdateLabel();

private:
    int& m_bound;
    int m_last = -1;
    CWnd* m_label = nullptr;
    CString m_pattern;
};

class CSetupDlg : public CDialog {
public:
    CSetupDlg(const PlugCaptureInfo* info, CSHT11Settings* settings, int language, UINT templateId, CWnd* parent);
    ~CSetupDlg() override;
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnOK() override;

private:
    const PlugCaptureInfo* m_info;
    CSHT11Settings* m_settings;
    int m_language;
    int m_voltage = 0, m_resolution = 0, m_unit = 0;
    std::vector<std::unique_ptr<CBusIndexCombo>> m_buses;
    std::vector<std::unique_ptr<CBoundColorButton>> m_colours;
    std::unique_ptr<CSliderLabel> m_slider;
};

class CTriggerDlg : public CPlugTriggerDlg {
public:
    CTriggerDlg(CSHT11Settings* settings, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);
    // The choice is not stored: the program is always the transmission-start trigger.
    BOOL SaveTriggerSettings() override { return FALSE; }

protected:
    BOOL OnInitDialog() override;
};
