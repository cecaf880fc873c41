#pragma once
// CDaliPlug: the DALI plug-in ("DALI.plu") on the plug-in kit: a bit row and a frame row over one
// line, and a CSV export of the frames' addresses, commands and answers. It has no trigger.
#include "DaliDecoder.h"
#include "framework/KitPlug.h"

class CDaliPlug : public CKitNoTriggerPlug<CDaliSettings> {
public:
    CDaliPlug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    CString CsvText() const override;
    const CDaliDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    // ".csv" is added unless the path ends with it.
    CString ExportPath(const CString& path) override;
    void OnSettingsConfirmed() override;

private:
    CDaliDecoder m_decoder;
};
