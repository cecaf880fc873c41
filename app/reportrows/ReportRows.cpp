/*
 * Fills the rows of the two report lists and paints the bus page's header. The row constructors
 * append items in column order, and the header code counts on the same order for channels, highest
 * first from column 2. When a column header is painted, DrawColumnHeader asks PodBandOfColumn
 * whether a pod begins or ends there, draws that pod's whole band in the upper half, and leaves
 * the lower half to the channel number.
 */
#include "reportrows/ReportRows.h"

#include <algorithm>
#include <cstring>

// Comparing with FALSE first turns a nonzero BOOL into 1, so the result is -1, 0 or 1 whatever
// value IsChecked returns.
int CCheckItem::Compare(const CReportRecordItem* other) const
{
    return static_cast<int>(IsChecked() != FALSE) - static_cast<int>(other->IsChecked() != FALSE);
}

CBusRecord::CBusRecord(const CString& name, const ChannelMask& bus, int channelCount, const ChannelMask& usable)
{
    AddItem(new CReportRecordItemText(name));
    CString count;
    // The count covers the whole bus, so it can exceed the number of checked boxes when some of
    // its channels are not usable.
    count.Format("%d", static_cast<int>(bus.count()));
    AddItem(new CReportRecordItemText(count));
    // The clamp keeps test() within the mask; a channelCount of 0 starts at -1 and adds no boxes.
    for (int c = std::min(channelCount, static_cast<int>(ChannelMask::kChannels)) - 1; c >= 0; --c) {
        const size_t channel = static_cast<size_t>(c);
        if (usable.test(channel)) AddItem(new CCheckItem(bus.test(channel)));
    }
}

CPlugRecord::CPlugRecord(BOOL used, const CString& name, const CString& version)
{
    // Must stay the first item: IsUsed reads item 0.
    AddItem(new CCheckItem(used));
    AddItem(new CReportRecordItemText(name));
    AddItem(new CReportRecordItemText(version));
}

// Channel c stands in column highest - c + 2. With pods 0-15 and 16-31, pod 1 begins at column 31
// - 31 + 2 = 2 and ends at 31 - 15 + 1 = 17, and pod 0 begins at 18. Pods must be in ascending
// channel order without gaps, as a pod's end is worked out from the LastChannel of the one before
// it. The first pod is found only from its first column.
std::optional<PodBand> PodBandOfColumn(int column, int left, int right, int width, const std::vector<PodInfo>& pods)
{
    if (column < 2 || pods.empty()) return std::nullopt;
    const int highest = pods.back().LastChannel;
    for (int p = static_cast<int>(pods.size()) - 1; p >= 0; --p) {
        const PodInfo& pod = pods[static_cast<size_t>(p)];
        const int span = (pod.LastChannel - pod.FirstChannel + 1) * width;
        if (column == highest - pod.LastChannel + 2) return PodBand{p, left, left + span};
        if (p > 0 && column == highest - pods[static_cast<size_t>(p - 1)].LastChannel + 1)
            return PodBand{p, right - span, right};
    }
    return std::nullopt;
}

void CBusHeaderPaintManager::FillHeaderControl(CDC* dc, const CRect& rect) { dc->FillSolidRect(&rect, m_headerColour); }

void CBusHeaderPaintManager::DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect)
{
    CRect caption = rect;
    const int index = column->GetIndex();
    if (index > 1) caption.top += m_headerHeight / 2;  // the upper half is the pod band
    if (m_pods) {
        if (const std::optional<PodBand> band =
                PodBandOfColumn(index, rect.left, rect.right, column->GetWidth(), *m_pods))
            DrawBand(dc, (*m_pods)[static_cast<size_t>(band->pod)],
                     CRect(band->left, rect.top, band->right, rect.top + m_headerHeight / 2));
    }
    if (index > 1)
        DrawChannelCaption(dc, column->GetCaption(), caption);
    else
        CReportPaintManager::DrawColumnHeader(dc, column, caption);
}

// Channel columns are narrow: the number uses the whole width, so two digits still show.
void CBusHeaderPaintManager::DrawChannelCaption(CDC* dc, const CString& text, const CRect& rect)
{
    dc->Draw3dRect(&rect, m_headerLight, m_headerDark);
    CRect area = rect;
    CFont* old = m_headerFont.IsCreated() ? dc->SelectObject(&m_headerFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) dc->SelectObject(old);
}

void CBusHeaderPaintManager::DrawBand(CDC* dc, const PodInfo& pod, const CRect& band)
{
    // The mask keeps the three colour bytes and drops the top one.
    dc->FillSolidRect(&band, pod.Color & 0xFFFFFF);
    CRect text = band;
    // Without DT_VCENTER the name hangs from the top of its rectangle, so the shift sets it 5
    // pixels below the band's edge.
    text.OffsetRect(0, 5);
    CFont* old = m_headerFont.IsCreated() ? dc->SelectObject(&m_headerFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    // Inverting the colour keeps the name apart from its band: 0x00FF00 gets 0xFF00FF.
    dc->SetTextColor((pod.Color ^ 0xFFFFFF) & 0xFFFFFF);
    // strnlen stops at the array's size, so a name that fills it without a terminator is still
    // read correctly.
    dc->DrawText(CString(pod.Name, static_cast<int>(strnlen(pod.Name, sizeof pod.Name))), &text,
                 DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) dc->SelectObject(old);
    // Comes after the fill, which would otherwise cover the border.
    dc->Draw3dRect(&band, m_headerLight, m_headerDark);
}
