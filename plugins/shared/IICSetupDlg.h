#pragma once
// The settings dialog of the SMBus and PMBus plug-ins: buses, output row, display format, colours,
// classification, address mode, the CSV export, and the part that differs: the SMBus dialog's
// "SMBus decode" check with its label colours (shown only while it is ticked, the dialog shrinking
// around them), the PMBus dialog's protocol choice with its label colours.
#include <functional>
#include <map>
#include <memory>

#include "IICSettings.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"

enum class IICDialogKind { kSmbus, kPmbus };

// The templates of both languages (4000 Chinese, 4001 English).
void RegisterIicSetupTemplates(HINSTANCE module, IICDialogKind kind);

// What the plug-in adds to the common record: the SMBus decode flag, or the protocol type and the
// Extend CMD colour; and its check of the chosen buses (FALSE with the reason).
struct IICDialogExtras {
    int* smbusDecode = nullptr;
    int* protocolType = nullptr;
    int* extendCmdColour = nullptr;
    const char* defaultExportPath = "";
    std::function<BOOL(const PlugBusArray* buses, CString* why)> checkBuses;
};

class CIICSetupDlg : public CDialog {
public:
    CIICSetupDlg(IICDialogKind kind, const PlugCaptureInfo* info, IICCommonSettings* settings, IICDialogExtras extras,
                 int language, UINT templateId, CWnd* parent);
    ~CIICSetupDlg() override;

    // The SMBus label part shown (SMBus dialog only).
    bool SmbusPartShown() const { return m_smbusShown; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void ShowSmbusPart(bool show);
    void EnableExport();
    void Browse();
    void SetTips();
    CMyColorButton& Colour(UINT id) { return *m_colours.at(id); }

    IICDialogKind m_kind;
    const PlugCaptureInfo* m_info;
    IICCommonSettings* m_settings;
    IICDialogExtras m_extras;
    int m_language;
    int m_location = 0;  // 0 before the data bus, 1 after it
    int m_pecChoice = 0;
    bool m_smbusShown = true;
    int m_fullHeight = 0;
    CMyComboBox m_scl, m_sda, m_locationList, m_protocol;
    CMyStrEdit m_rowName, m_exportPath;
    CMyButton m_hex, m_decimal, m_ascii;
    std::map<UINT, std::unique_ptr<CMyColorButton>> m_colours;
};
