#pragma once
// CAc97Plug: the AC97 plug-in ("AC97.plu") on the plug-in kit, without a trigger: the OUT and IN
// frame rows, their drawing by slot and the CSV file.
#include "Ac97Decoder.h"
#include "framework/KitPlug.h"

class CAc97Plug : public CKitNoTriggerPlug<CAc97Settings> {
    using Base = CKitNoTriggerPlug<CAc97Settings>;

public:
    CAc97Plug();

    BOOL ApplySettings() override;
    BOOL Decode() override;
    CString CsvText() const override;
    // The path with ".csv" added when it does not end so.
    CString ExportPath(const CString& path) override;

    const CAc97Decoder& Decoder() const { return m_decoder; }

protected:
    BOOL LoadBuses(const DecodeContext& context) override;
    const ResultTimeline& OutputTimeline(int output) const override;
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CAc97Decoder m_decoder;
};
