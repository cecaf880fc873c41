#pragma once
// CISO7816Plug: the ISO 7816 smart-card plug-in ("ISO7816.plu") on the plug-in kit, without a
// trigger. Two rows: the characters on I/O (frame row) and the packets they make (packet row,
// optional); the CSV file lists both.
#include "ISO7816Decoder.h"
#include "framework/KitPlug.h"

class CISO7816Plug : public CKitPlug<CISO7816Settings, CISO7816Decoder> {
    using Base = CKitPlug<CISO7816Settings, CISO7816Decoder>;

public:
    CISO7816Plug();
    // The settings templates and the colour dialog's.
    static void RegisterResources(HINSTANCE module);

    BOOL GetRows(PlugRowList* rows) override;
    // The packet section, then the frame section, after the date line.
    CString CsvText() const override;
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }

protected:
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;
};

// The colours' own dialog (4004 and its English twin), run from the settings dialog's "Display
// Setup" on the record it edits: OK keeps the frame and packet colours, Cancel none.
const SetupForm& IsoColoursForm();
