#pragma once
// CSpiPlug: the SPI plug-in ("SPI.plu"): its decoder and trigger on the plug-in kit, which gives
// it the settings dialog, the MOSI and MISO rows, their drawing and the CSV export.
#include "SpiDecoder.h"
#include "SpiTrigger.h"
#include "framework/KitPlug.h"

class CSpiPlug : public CKitPlug<CSpiSettings, CSpiDecoder, KitTrigger<CSpiTriggerDlg>> {
public:
    CSpiPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL BuildTriggerProgram(CString* text) override;
    int BuildTriggerRecords(BYTE* table) override;
};
