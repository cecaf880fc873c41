#pragma once
// CCanPlug: the CAN plug-in ("CAN.plu") on the plug-in kit: one output row, drawn field by field
// or as a compact frame view, and its own CSV layout of one line per frame.
#include "CanDecoder.h"
#include "framework/KitPlug.h"

class CCanPlug : public CKitPlug<CCanSettings, CCanDecoder> {
public:
    CCanPlug();

    // No row for fewer than four items (no frame was found).
    BOOL GetRows(PlugRowList* rows) override;
    // "Time,PacketType,ID,DataLen,Data" and a line per frame, under a dated header line.
    CString CsvText() const override;

protected:
    int DrawRow(const DrawArea& area, int row) override;

private:
    void DrawItem(const DrawContext& view, const ResultItem& item, const ItemTable& table);
    // The compact view's fields: the identifier at R0, the data bytes as one box at the CRC.
    void DrawCompactField(const DrawContext& view, const ResultItem& item, const ItemTable& table);

    // The compact view's frame under way.
    int m_compactId = 0;
    LONGLONG m_compactIdStart = 0;
    LONGLONG m_compactR0Start = 0;
    LONGLONG m_compactDlcEnd = 0;
    CString m_compactData;
};
