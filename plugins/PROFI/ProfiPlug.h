#pragma once
// CProfiPlug: the PROFI plug-in ("PROFI.plu") on the plug-in kit: the physical-layer row ("PhL")
// and the data-link row ("DLL") with a box behind each telegram. It has no trigger and no export.
#include "ProfiDecoder.h"
#include "framework/KitPlug.h"

class CProfiPlug : public CKitPlug<CProfiSettings, CProfiDecoder> {
public:
    CProfiPlug();

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    // The bus roles, and a rate for the asynchronous layer (a plug-in read from a document has none).
    BOOL CheckBuses() override;
    BOOL GetRows(PlugRowList* rows) override;

protected:
    int DrawRow(const DrawArea& area, int row) override;
    std::vector<KitOutput> Outputs() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;

private:
    void DrawTelegramBoxes(const DrawContext& view);
};

// Why the record gives the asynchronous layer no rate, in the language given; empty when it does.
CString ProfiRateProblem(const CProfiSettings& settings, int language);
