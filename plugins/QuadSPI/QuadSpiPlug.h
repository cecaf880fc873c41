#pragma once
// CQuadSpiPlug: the QuadSPI plug-in ("QuadSPI.plu") on the plug-in kit: one row of commands and
// their fields, named and coloured by kind; no trigger.
#include "framework/KitPlug.h"
#include "plugins/QuadSPI/QuadSpiDecoder.h"

class CQuadSpiPlug : public CKitNoTriggerPlug<CQuadSpiSettings> {
public:
    CQuadSpiPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override;
    // The one row; the plug-in writes no file.
    BOOL GetRows(PlugRowList* rows) override { return AddOutputRows(rows, Outputs()); }

    const CQuadSpiDecoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    const ResultTimeline& OutputTimeline(int) const override { return m_decoder.items; }
    const std::vector<ItemStyle>& ItemStyles() const override;
    std::vector<KitOutput> Outputs() const override;

private:
    CQuadSpiDecoder m_decoder;
};
