#pragma once
// CISO7816Plug: the ISO 7816 smart-card plug-in ("ISO7816.plu") on the plug-in kit, without a
// trigger. Two rows: the characters on I/O (frame row) and the packets they make (packet row,
// optional); the CSV file lists both.
#include "ISO7816Decoder.h"
#include "framework/KitPlug.h"

class CISO7816Plug : public CKitNoTriggerPlug<CISO7816Settings> {
    using Base = CKitNoTriggerPlug<CISO7816Settings>;

public:
    CISO7816Plug();
    // The settings templates and the colour dialog's.
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    // The packet section, then the frame section, after the date line.
    CString CsvText() const override;
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }
    const CISO7816Decoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    CISO7816Decoder m_decoder;
};

// The colours' own dialog (4004 and its English twin), run from the settings dialog's "Display
// Setup" on the record it edits: OK keeps the frame and packet colours, Cancel none.
const SetupForm& IsoColoursForm();
