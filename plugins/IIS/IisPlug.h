#pragma once
// CIisPlug: the IIS plug-in ("IIS.plu") on the plug-in kit: three rows beside the SD bus (every
// word, the WS-high words, the WS-low words), its CSV file and its data-sequence trigger.
#include "IisDecoder.h"
#include "IisTrigger.h"
#include "framework/KitPlug.h"

class CIisPlug : public CKitPlug<CIisSettings, CIisTriggerDlg> {
    using Base = CKitPlug<CIisSettings, CIisTriggerDlg>;

public:
    CIisPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    // No rows unless at least three items (a filler and two words) were decoded.
    BOOL GetRows(PlugRowList* rows) override;
    BOOL BuildTriggerProgram(CString* text) override;
    CString CsvText() const override;
    // The path with ".csv" added when it does not end so.
    CString ExportPath(const CString& path) override;

    const CIisDecoder& Decoder() const { return m_decoder; }
    // Why the last trigger program was refused (empty when it was not).
    const CString& TriggerRefusal() const { return m_triggerRefusal; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CIisDecoder m_decoder;
    CString m_triggerRefusal;
};
