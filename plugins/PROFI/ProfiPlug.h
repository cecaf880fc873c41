#pragma once
// CProfiPlug: the PROFI plug-in ("PROFI.plu") on the plug-in kit: the physical-layer row ("PhL")
// and the data-link row ("DLL") with a box behind each telegram. It has no trigger and no export.
#include "ProfiDecoder.h"
#include "framework/KitPlug.h"

class CProfiPlug : public CKitNoTriggerPlug<CProfiSettings> {
public:
    CProfiPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL ApplySettings() override;
    // The bus roles, and a rate for the asynchronous layer (a plug-in read from a document has none).
    BOOL CheckBuses() override;
    BOOL Decode() override;
    BOOL GetRows(PlugRowList* rows) override;
    const CProfiDecoder& Decoder() const { return m_decoder; }

protected:
    int DrawRow(const DrawArea& area, int row) override;
    BOOL LoadBuses(const DecodeContext& context) override { return m_decoder.LoadBuses(context); }
    std::vector<KitOutput> Outputs() const override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    void DrawTelegramBoxes(const DrawContext& view);

    CProfiDecoder m_decoder;
};

// Why the record gives the asynchronous layer no rate, in the language given; empty when it does.
CString ProfiRateProblem(const CProfiSettings& settings, int language);
