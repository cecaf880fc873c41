#pragma once
// The rows of the program's two report lists: the bus page of the setup sheet (one row per bus,
// one check box per usable channel) and the plug-in manager (one row per plug-in), and the bus
// page's header with the analyzer's pods as coloured bands over their channel columns.
#include <optional>
#include <vector>

#include "ChannelMask.h"
#include "DeviceRecords.h"
#include "platform/ui/ReportControl.h"

// A check box item; sorting by it puts unchecked rows before checked ones.
class CCheckItem final : public CReportRecordItem {
public:
    explicit CCheckItem(BOOL checked)
    {
        HasCheckbox(TRUE);
        SetChecked(checked);
    }
    int Compare(const CReportRecordItem* other) const override;
};

// Name, channel count, then a check item per usable channel from channel n-1 down to 0.
class CBusRecord final : public CReportRecord {
public:
    CBusRecord(const CString& name, const ChannelMask& bus, int channelCount, const ChannelMask& usable);
};

// Used, name, version.
class CPlugRecord final : public CReportRecord {
public:
    CPlugRecord(BOOL used, const CString& name, const CString& version);
    BOOL IsUsed() const { return GetItem(0)->IsChecked(); }
};

// Where a pod's band is drawn from a channel column's header.
struct PodBand {
    int pod;
    int left, right;  // pixels
};
// The band drawn from column `column` (0 name, 1 count, 2... channels from the highest) whose
// header rectangle spans left to right; columns are all `width` wide. Nothing for a column that
// neither begins nor ends a pod.
std::optional<PodBand> PodBandOfColumn(int column, int left, int right, int width, const std::vector<PodInfo>& pods);

class CBusHeaderPaintManager final : public CReportPaintManager {
public:
    static constexpr int kHeaderHeight = 40;
    CBusHeaderPaintManager() { m_headerHeight = kHeaderHeight; }
    // The setup sheet's pods; the sheet keeps them alive.
    void SetPods(const std::vector<PodInfo>* pods) { m_pods = pods; }

    void FillHeaderControl(CDC* dc, const CRect& rect) override;
    void DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect) override;

private:
    void DrawBand(CDC* dc, const PodInfo& pod, const CRect& band);
    void DrawChannelCaption(CDC* dc, const CString& text, const CRect& rect);
    const std::vector<PodInfo>* m_pods = nullptr;
};
