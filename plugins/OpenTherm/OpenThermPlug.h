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

class COpenThermPlug : public CKitPlug<COpenThermSettings, COpenThermDecoder, KitTrigger<COpenThermTriggerDlg>> {
public:
    COpenThermPlug();
    static void RegisterResources(HINSTANCE module);

    // The dialog refuses a bit time under one sample of the capture it is opened for.
    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    // Each line in use under its row name: a line of fields per frame, or its data values.
    CString CsvText() const override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

protected:
    int DrawRow(const DrawArea& area, int row) override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }

private:
    void DrawLine(const DrawContext& view, const ResultTimeline& items);
    // Why no trigger can be built from the record; empty when one can.
    bool TriggerRefused();

    CIdleItem m_idle;
};
