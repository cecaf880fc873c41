#pragma once
// CDigRfPlug: the DigRF plug-in ("DigRF.plu") on the plug-in kit: the kit gives the settings
// dialog, the record and the CSV export; the plug-in lists its own rows (the main row, and the Q
// row of the received packets), draws its fields with its own value format and builds its trigger.
#include "DigRfDecoder.h"
#include "DigRfTrigger.h"
#include "framework/KitPlug.h"

class CDigRfPlug : public CKitPlug<CDigRfSettings, CDigRfDecoder, KitTrigger<CDigRfTriggerDlg>> {
public:
    CDigRfPlug();
    static void RegisterResources(HINSTANCE module);

    CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;
    LONGLONG ListItems(PlugItemSink sink, void* context) override;
    CString CsvText() const override;

    // Whether the packets are received ones, with an I row and a Q row.
    bool ReceivesIq() const;
    // The row position of the Q row: the enable bus's, before or after it as the main row is.
    int SecondPosition() const;

protected:
    int DrawRow(const DrawArea& area, int row) override;
    std::vector<KitOutput> Outputs() const override;

private:
    // An item's label as Draw writes it, "" for fillers.
    CString Label(const ResultItem& item) const;
    COLORREF Colour(int type) const;
};

// A field's value in the DigRF display format: binary (`bits` digits), decimal ("%d "), or hex
// ("0x" and (bits + 3) / 4 digits).
CString FormatDigRfValue(int value, int bits, int format);
