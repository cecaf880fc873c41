#pragma once
// CHDQPlug: the HDQ plug-in ("HDQ.plu"): its decoder, the drawing of its items with register
// names from an address table, its CSV export, its settings dialog and the timing-limits dialog.
// It has no trigger.
#include "HdqDecoder.h"
#include "OneBusSetupDlg.h"
#include "framework/DrawItems.h"
#include "framework/KitPlug.h"
#include "framework/PlugBaseRevisions.h"

class CHDQSetupDlg : public COneBusSetupDlg {
public:
    CHDQSetupDlg(const PlugCaptureInfo* info, CHDQSettings* settings, int language, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);
    // Reads an ".hdq" file into the settings' table: FALSE with the reason when it cannot be read,
    // is larger than the bound, or is no XML document.
    static BOOL ImportAddressTable(const CString& path, CHDQSettings* settings, CString* why);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableControls();
    void OnImportTable();
    void OnMore();
    void OnBrowse();

    const PlugCaptureInfo* m_info;
    CHDQSettings* m_settings;
    CMyStrEdit m_name, m_csvPath;
    CMyColorButton m_colours[5];
};

// The timing limits: the host's 1 and 0 low minimums, the device's bit cycle maximum, and the
// start detection of the first address bit.
class CSetupMoreDlg : public CDialog {
public:
    CSetupMoreDlg(CHDQSettings* settings, int language, UINT templateId, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CHDQSettings* m_settings;
    int m_language;
    CMyComboBox m_hostOne, m_hostZero, m_deviceCycle;
};

// The address item: the table's name for the address, else "Address:" and the address.
class CAddressItem : public CDrawItem {
public:
    explicit CAddressItem(const COLORREF* colour) : m_colour(colour) {}
    void SetTable(const std::vector<HdqAddressEntry>& table) { m_table = table; }
    // The entry's name, or the address in the display format.
    CString Label(int address, int format) const;
    BOOL Draw(const DrawContext& view, LONGLONG start, LONGLONG end, int value, int bits) override;

private:
    const COLORREF* m_colour;
    std::vector<HdqAddressEntry> m_table;
};

class CHDQPlug : public CNoTriggerPlugBase<CHDQSettings, CHDQSetupDlg>, public IPlugToolAccess {
public:
    CHDQPlug();
    static void RegisterResources(HINSTANCE module);

    int GetName(char* text) override;
    int GetDescription(char* text) override;
    int GetVersion(char* text) override;
    int GetId(char* text) override;
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }

    BOOL ApplySettings() override;
    BOOL CheckBuses() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override;

    CString ListSettings() override;
    BOOL SetSetting(const char* field, const char* value, CString* why) override;
    LONGLONG ListItems(PlugItemSink sink, void* context) override;

    // The rate the decode used: the capture's, or the settings' when the capture has none.
    double DecodeRate() const;
    CString CsvText() const;
    const CHDQDecoder& Decoder() const { return m_decoder; }

protected:
    void OnSettingsConfirmed() override { m_exportConfirmed = true; }
    void OnSettingsLoaded() override { m_exportConfirmed = false; }

private:
    CString Label(const ResultItem& item) const;
    void DrawItem(const DrawContext& view, const ResultItem& item);
    void Export();

    CHDQDecoder m_decoder;
    COLORREF m_colours[5] = {};  // break, address, R/W, data, frame, as the draw items read them
    CIdleItem m_idle;
    CBoxItem m_frameItem;
    CFieldItem m_breakItem, m_dataItem;
    CEnumItem m_directionItem;
    CAddressItem m_addressItem;
    bool m_exportConfirmed = true;
};
