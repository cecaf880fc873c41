#pragma once
// CSdNativePlug: the SD/MMC native-bus plug-in ("SdNative.plu") on the plug-in kit: the DATA row
// and the CMD row, packets drawn as boxes with their fields over them, commands named from the
// SD or MMC table, and the CMD row exported as CSV. It has no trigger.
#include "SdNativeDecoder.h"
#include "framework/KitPlug.h"

class CSdNativePlug : public CKitPlug<CSdNativeSettings, CSdNativeDecoder> {
public:
    CSdNativePlug();

    // Nothing at a drawing width of 0 (no pixel to put an item on).
    CString CsvText() const override;
    CString ExportPath(const CString& path) override { return WithCsvExtension(path); }

protected:
    // Row 0 the DATA row, row 1 the CMD row.
    std::vector<KitOutput> Outputs() const override;
    // The command styles of the record's card type.
    const std::vector<ItemStyle>& ItemStyles() const override;
    const std::vector<ItemStyle>& RowItemStyles(const KitOutput& output) const override;
};
