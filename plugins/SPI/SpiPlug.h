#pragma once
// CSpiPlug: the SPI plug-in ("SPI.plu"): the decoder, its two output rows, their drawing, the
// CSV export and the trigger forms, on the framework's base.
#include "SpiDecoder.h"
#include "SpiDialogs.h"
#include "SpiSettings.h"
#include "framework/DrawItems.h"
#include "framework/PlugBase.h"

class CSpiPlug : public CPlugBase<CSpiSettings, CSpiSetupDlg, CSpiTriggerDlg> {
public:
    CSpiPlug();

    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override;
    int GetName(char* text) override;
    int GetDescription(char* text) override;
    int GetVersion(char* text) override;
    int GetId(char* text) override;

    BOOL ApplySettings() override;
    BOOL CheckBuses() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;

    const CSpiDecoder& Decoder() const { return m_decoder; }
    // The words as the CSV export writes them ("Time,MOSI,MISO" and a line per word).
    CString CsvText() const;

private:
    void DrawTimeline(const ResultTimeline& words, COLORREF colour);
    void ExportCsv() const;

    CSpiDecoder m_decoder;
    CIdleItem m_idle;
};
