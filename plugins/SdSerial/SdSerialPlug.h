#pragma once
// CSdSerialPlug: the SD card SPI-mode plug-in ("SdSerial.plu") on the plug-in kit: the In row
// (what the host sends on MOSI) and the Out row (the card's answers on MISO), packets drawn as
// boxes with their fields over them, and the command frames exported as CSV. It has no trigger.
#include "SdSerialDecoder.h"
#include "framework/KitPlug.h"

class CSdSerialPlug : public CKitPlug<CSdSerialSettings, CSdSerialDecoder> {
public:
    CSdSerialPlug();

    // Both rows once either holds a decoded item (a card that never answers still shows the
    // commands sent to it); none when nothing decoded.
    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }
};
