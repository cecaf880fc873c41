#pragma once
// CHartPlug: the HART plug-in ("HART.plu") on the plug-in kit: two lines, each drawn as its frames'
// boxes under the frame fields, a CSV export of the characters, and the UART trigger.
#include "HartDecoder.h"
#include "HartTrigger.h"
#include "framework/KitPlug.h"

class CHartPlug : public CKitPlug<CHartSettings, CHartDecoder, KitTrigger<CHartTriggerDlg>> {
public:
    CHartPlug();
    static void RegisterResources(HINSTANCE module);

    // The characters of each line in use under its row name.
    CString CsvText() const override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

protected:
    int DrawRow(const DrawArea& area, int row) override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override;

private:
    void DrawHartRow(const DrawContext& view, const HartLine& line);

    CIdleItem m_idle;
};
