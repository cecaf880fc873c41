#pragma once
// CAc97Plug: the AC97 plug-in ("AC97.plu") on the plug-in kit, without a trigger: the OUT and IN
// frame rows, their drawing by slot and the CSV file.
#include "Ac97Decoder.h"
#include "framework/KitPlug.h"

class CAc97Plug : public CKitPlug<CAc97Settings, CAc97Decoder> {
public:
    CAc97Plug();

    CString CsvText() const override;
    // The path with ".csv" added when it does not end so.
    CString ExportPath(const CString& path) override;
};
