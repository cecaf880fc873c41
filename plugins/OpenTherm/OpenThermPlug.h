#pragma once
// COpenThermPlug: the OpenTherm plug-in ("OpenTherm.plu") on the plug-in kit (the older base
// revision): two lines, each drawn as its frames' fields over boxes of their colours, a CSV export
// of the fields, and the UART trigger the HART plug-in has, bound to this record.
#include "OpenThermDecoder.h"
#include "framework/KitPlug.h"

class COpenThermTriggerDlg : public CUartTriggerDlg {
public:
    COpenThermTriggerDlg(COpenThermSettings* settings, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);
};

using COpenThermBase = COlderPlugBase<COpenThermSettings, CKitSetupDlg<COpenThermSettings>, COpenThermTriggerDlg>;

class COpenThermPlug : public CKitPlug<COpenThermSettings, COpenThermTriggerDlg, COpenThermBase> {
public:
    COpenThermPlug();
    static void RegisterResources(HINSTANCE module);

    // The dialog refuses a bit time under one sample of the capture it is opened for.
    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    BOOL Decode() override;
    // Each line in use under its row name: a line of fields per frame, or its data values.
    CString CsvText() const override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

    const COpenThermDecoder& Decoder() const { return m_decoder; }

protected:
    int DrawRow(const DrawArea& area, int row) override;
    BOOL LoadBuses(const DecodeContext& context) override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }

private:
    void DrawLine(const DrawContext& view, const ResultTimeline& items);
    // Why no trigger can be built from the record; empty when one can.
    bool TriggerRefused();

    COpenThermDecoder m_decoder;
    CIdleItem m_idle;
};
