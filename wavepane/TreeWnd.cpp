/*
 * Draws the column of row names and turns mouse, keyboard and menu input there into changes of the
 * rows. Rows, colours and the vertical scroll position are read through m_ctrl, which must be set
 * before the window paints or gets input. Mouse points become content positions by adding the
 * scroll position, so the names stay level with the waveform area. The row commands work from the
 * first selected row. Changes to the rows end in RedrawBoth, which updates both windows and the
 * control's stored copy.
 */
#include "wavepane/TreeWnd.h"

#include <algorithm>

#include "platform/core/Trace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiApp.h"
#include "wavepane/ContentPaint.h"
#include "wavepane/Dialogs.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace wavepane;

namespace {

// COLORREF keeps red in the lowest byte, so 0x0000FF is pure red.
constexpr COLORREF kActiveBoxPen = 0x0000FF;
constexpr COLORREF kQuietBoxPen = 0x3C3C3C;
constexpr COLORREF kDropMarker = 0x0000FF;
constexpr int kTopLevelNameX = 35;
constexpr int kChannelNameX = 44;
constexpr int kExpandBoxLeft = 5;
constexpr int kExpandBoxRight = 14;  // the expand box reacts between 5 and 14 (exclusive)

// Every other pixel, starting with the first.
void DottedLine(CDC& dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    if (x0 == x1) {
        for (int y = y0; y < y1; y += 2)
            dc.SetPixel(x0, y, colour);
    } else {
        for (int x = x0; x < x1; x += 2)
            dc.SetPixel(x, y0, colour);
    }
}

}  // namespace

// Within the set, a holds the channels high in every sample and o those high in at least one.
// Where they differ, a channel has moved. Where they agree the levels are steady: none high is
// Low, all high is High, some high is Mixed. For channels 0 and 1, a = {0} with o = {0, 1} gives
// Toggling, a = o = {0} gives Mixed. An empty set gives Low.
Activity ActivityOf(const ChannelMask& channels, const ChannelMask& alwaysHigh, const ChannelMask& everHigh)
{
    const ChannelMask a = channels & alwaysHigh;
    const ChannelMask o = channels & everHigh;
    if (channels.count() == 1) {
        if (a == channels) return Activity::High;
        return o == channels ? Activity::Toggling : Activity::Low;
    }
    if (a != o) return Activity::Toggling;
    if (a.none() && o.none()) return Activity::Low;
    return o == channels ? Activity::High : Activity::Mixed;
}

CTreeWnd::CTreeWnd()
{
    MapCommand(kCmdAddBefore, [this] { AddBus(false); });
    MapCommand(kCmdAddAfter, [this] { AddBus(true); });
    MapCommand(kCmdDeleteBus, [this] { DeleteBusRow(); });
    MapCommand(kCmdDisplaySettings, [this] { DisplaySettings(); });
    MapCommand(kCmdBusProperties, [this] { SendProperties(); });
    MapCommand(kCmdDeleteChannel, [this] { DeleteChannelRow(); });
    MapCommand(kCmdChannelProperties, [this] { SendProperties(); });
    const DragMessages& messages = RowDragMessages();
    MapMessage(messages.enter, [this](WPARAM w, LPARAM l) { return OnDragEnter(w, reinterpret_cast<DragInfo*>(l)); });
    MapMessage(messages.over, [this](WPARAM, LPARAM l) { return OnDragOver(reinterpret_cast<DragInfo*>(l)); });
    MapMessage(messages.drop, [this](WPARAM, LPARAM l) { return OnDragDrop(reinterpret_cast<DragInfo*>(l)); });
    MapMessage(messages.abort, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

CTreeWnd::~CTreeWnd() = default;

// Each call starts afresh, the AND from all ones and the OR from all zeros. Binary samples 01 and
// 11 leave 01 in m_alwaysHigh and 11 in m_everHigh, so channel 0 reads as high and channel 1 as
// toggling. A null or empty array leaves the starting values.
void CTreeWnd::SetActivity(const ChannelMask* samples, int count)
{
    m_alwaysHigh.set();
    m_everHigh.reset();
    for (int i = 0; samples && i < count; ++i) {
        m_alwaysHigh &= samples[i];
        m_everHigh |= samples[i];
    }
    if (m_hWnd) Invalidate(FALSE);
}

int CTreeWnd::FirstSelected() const
{
    const CRowList& rows = m_ctrl->Rows();
    for (int i = 0; i < rows.Count(); ++i)
        if (rows.At(i)->IsSelected()) return i;
    return -1;
}

// An index that matches no row, such as -1, clears the whole selection; both mouse button handlers
// rely on that.
void CTreeWnd::SelectOnly(int index)
{
    const CRowList& rows = m_ctrl->Rows();
    for (int i = 0; i < rows.Count(); ++i)
        rows.At(i)->SetSelected(i == index);
}

void CTreeWnd::RedrawBoth()
{
    if (m_hWnd) Invalidate(FALSE);
    // Row heights or count may have changed, so the scroll range is worked out before the waveform
    // area repaints. The snapshot then takes the change into the copy that SerializeView writes
    // off the UI thread.
    m_ctrl->Wave().RecalcVertRange();
    if (m_ctrl->Wave().m_hWnd) m_ctrl->Wave().Invalidate(FALSE);
    m_ctrl->RefreshSnapshot();
}

// ---- painting

void CTreeWnd::PaintActivityBox(CDC& dc, const CRect& box, Activity state)
{
    CPen pen(PS_SOLID, 1, state == Activity::Toggling ? kActiveBoxPen : kQuietBoxPen);
    CPen* old = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&box);
    const COLORREF fill = state == Activity::Toggling ? kActiveBoxPen : kQuietBoxPen;
    switch (state) {
    case Activity::Low: {
        const int top = (box.top + 3 * box.bottom) / 4;
        dc.FillSolidRect(box.left, top, box.Width(), box.bottom - top, fill);
        break;
    }
    case Activity::High: {
        const int bottom = (box.bottom + 3 * box.top) / 4;
        dc.FillSolidRect(box.left, box.top, box.Width(), bottom - box.top, fill);
        break;
    }
    case Activity::Toggling: {
        // Draws a vertical arrow with two heads around column a. LineTo leaves out its end point,
        // so the + 1 gives strokes of 1, 3 and 5 pixels for i = 0, 1 and 2.
        const int a = (box.left + box.right) / 2;
        for (int i = 0; i <= 2; ++i) {
            dc.MoveTo(a - i, box.top + i + 2);
            dc.LineTo(a + i + 1, box.top + i + 2);
            dc.MoveTo(a - i, box.bottom - i - 3);
            dc.LineTo(a + i + 1, box.bottom - i - 3);
        }
        dc.MoveTo(a, box.top + 4);
        dc.LineTo(a, box.bottom - 4);
        break;
    }
    case Activity::Mixed: break;
    }
    dc.SelectObject(old);
}

void CTreeWnd::PaintRows(CDC& dc, int width, int height)
{
    // Works in content coordinates: the first row starts at y = 0 whatever the scroll position,
    // which OnPaint hands to BeginContentPaint.
    dc.FillSolidRect(0, 0, width, height, m_ctrl->Colours().Face());
    CFont* oldFont = dc.SelectObject(m_ctrl->RulerFont());
    const CRowList& rows = m_ctrl->Rows();
    CPen shadow(PS_SOLID, 1, m_ctrl->Colours().Shadow());
    CPen highlight(PS_SOLID, 1, m_ctrl->Colours().Highlight());
    for (int i = 0, y = 0; i < rows.Count(); ++i) {
        IWaveRow* row = rows.At(i);
        const int h = row->GetHeight();
        const bool selected = row->IsSelected() != FALSE;
        const COLORREF lineColour = selected ? 0xFFFFFF : 0x000000;
        CPen* old = dc.SelectObject(&shadow);
        // The last two pixel lines of a row are its separator, shadow above highlight. The
        // selection fill and the name box therefore stop at h - 2.
        dc.MoveTo(0, y + h - 2);
        dc.LineTo(width, y + h - 2);
        dc.SelectObject(&highlight);
        dc.MoveTo(0, y + h - 1);
        dc.LineTo(width, y + h - 1);
        dc.SelectObject(old);
        if (selected) dc.FillSolidRect(0, y, width, h - 2, kSelectedBack);
        const int kind = row->GetKind();
        CRect nameBox(kind == kWaveRowChannel ? kChannelNameX : kTopLevelNameX, y, width, y + h - 2);
        dc.SetTextColor(selected ? 0xFFFFFF : 0x000000);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(row->GetName(), &nameBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

        // Middle of the part above the separator. At the minimum height of 24, m is y + 11, so the
        // activity box covers y + 2 to y + 19 and clears the separator at y + 22.
        const int m = y + h / 2 - 1;
        if (auto* bus = dynamic_cast<CBusRow*>(row)) {
            const ChannelMask channels = bus->ChannelSet();
            if (channels.count() > 1) {
                CPen boxPen(PS_SOLID, 1, lineColour);
                CBrush boxBrush(selected ? kSelectedBack : 0xFFFFFF);
                CPen* oldPen = dc.SelectObject(&boxPen);
                CBrush* oldBrush = dc.SelectObject(&boxBrush);
                dc.Rectangle(kExpandBoxLeft, m - 4, 15, m + 5);
                dc.MoveTo(7, m);
                dc.LineTo(12, m);
                // The horizontal stroke stands for both states; the vertical one turns the minus
                // into a plus for a collapsed bus.
                if (!bus->IsExpanded()) {
                    dc.MoveTo(9, m - 2);
                    dc.LineTo(9, m + 3);
                }
                dc.SelectObject(oldBrush);
                dc.SelectObject(oldPen);
                DottedLine(dc, 14, m, 23, m, lineColour);
            }
            PaintActivityBox(dc, CRect(23, m - 9, 32, m + 9), ActivityOf(channels, m_alwaysHigh, m_everHigh));
        } else if (auto* channel = dynamic_cast<CChannelRow*>(row)) {
            // The next row decides the shape of the tree line: after the last channel of a bus it
            // stops at the middle, otherwise it runs down to the separator to meet the next
            // channel's line.
            const bool lastOfBus = i + 1 >= rows.Count() || rows.At(i + 1)->GetKind() != kWaveRowChannel;
            DottedLine(dc, 23, y, 23, lastOfBus ? m : y + h - 2, lineColour);
            DottedLine(dc, 23, m, 32, m, lineColour);
            PaintActivityBox(dc, CRect(32, m - 9, 41, m + 9),
                             ActivityOf(channel->ChannelSet(), m_alwaysHigh, m_everHigh));
        }
        y += h;
    }
    if (m_dropMarker >= 0) {
        // A marker equal to the row count stands for the end of the list. The bar covers y - 1 to
        // y + 1, centred on the row boundary, but starts at 0 above the first row.
        const int y = rows.RowTop(std::min(m_dropMarker, rows.Count()));
        dc.FillSolidRect(0, std::max(y - 1, 0), width, 3, kDropMarker);
    }
    dc.SelectObject(oldFont);
}

void CTreeWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const int height = std::max(m_ctrl->Wave().ContentHeight(), client.Height());
    BeginContentPaint(paint, client, CPoint(0, m_ctrl->Wave().VertPos()), CSize(client.Width(), height));
    PaintRows(paint, client.Width(), height);
}

void CTreeWnd::OnSize(UINT, int, int)
{
    // The constructor runs before the window exists, so the drag and drop manager is installed at
    // the first size message, and only once.
    if (m_firstSize) {
        m_firstSize = false;
        m_dragDrop.Install(this);
    }
}

// ---- mouse

int CTreeWnd::BorderRowAt(int contentY) const
{
    // Finds the row whose lower edge is within the grip, both limits exclusive. For a first row 24
    // high that is 23 to 25, so y = 25 already lies in the second row but still resizes the first.
    const CRowList& rows = m_ctrl->Rows();
    for (int i = 0, top = 0; i < rows.Count(); ++i) {
        const int h = rows.At(i)->GetHeight();
        if (top + h - kBorderGrip < contentY && contentY < top + h + kBorderGrip) return i;
        top += h;
    }
    return -1;
}

int CTreeWnd::RowIndexAtPoint(CPoint point) const { return m_ctrl->Rows().RowAtY(point.y + m_ctrl->Wave().VertPos()); }

BOOL CTreeWnd::PreTranslateMessage(MSG* msg)
{
    // The arrows move the selection; every other key goes on, so the program's keys (Ctrl+S,
    // F5, ...) still work while the tree has the focus.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
        KeySelect(msg->wParam == VK_UP ? -1 : +1);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

bool CTreeWnd::DragDropTakes(UINT message, UINT flags, CPoint point)
{
    // A press on a row border resizes; it never starts a drag, nor does anything while resizing.
    if (m_resizedRow >= 0) return false;
    // Only the press is held back on a border; moves still go to the manager, so a drag under way
    // can cross row borders.
    if (message == WM_LBUTTONDOWN && BorderRowAt(point.y + m_ctrl->Wave().VertPos()) >= 0) return false;
    MSG msg;
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = flags;
    msg.lParam = MAKELPARAM(point.x, point.y);
    return m_dragDrop.PreTranslate(&msg);
}

void CTreeWnd::KeySelect(int delta)
{
    CRowList& rows = m_ctrl->Rows();
    // Up does nothing without a selection or on the first row. Down starts at row 0 without a
    // selection and stops at the last row; in an empty list its 0 is rejected by the check against
    // Count().
    const int first = FirstSelected();
    int next = -1;
    if (delta < 0 && first > 0) next = first - 1;
    if (delta > 0) next = first < 0 ? 0 : (first + 1 < rows.Count() ? first + 1 : -1);
    if (next < 0 || next >= rows.Count()) return;
    SelectOnly(next);
    m_ctrl->Wave().ScrollRowIntoView(next);
    RedrawBoth();
}

void CTreeWnd::OnLButtonDown(UINT flags, CPoint point)
{
    if (DragDropTakes(WM_LBUTTONDOWN, flags, point)) return;
    SetFocus();
    CRowList& rows = m_ctrl->Rows();
    const bool control = (flags & MK_CONTROL) != 0;
    if (!control) SelectOnly(-1);
    const int y = point.y + m_ctrl->Wave().VertPos();
    const int border = BorderRowAt(y);
    // The border is tested before the row because the grip overlaps both neighbouring rows. The
    // capture keeps the moves and the release coming when the pointer leaves the window.
    if (border >= 0) {
        m_resizedRow = border;
        rows.At(border)->SetSelected(TRUE);
        SetCapture();
    } else if (const int index = rows.RowAtY(y); index >= 0) {
        IWaveRow* row = rows.At(index);
        row->SetSelected(control ? !row->IsSelected() : TRUE);
        if (point.x > kExpandBoxLeft && point.x < kExpandBoxRight && row->GetKind() == kWaveRowBus)
            rows.ToggleExpanded(index);
    }
    RedrawBoth();
}

void CTreeWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (DragDropTakes(WM_MOUSEMOVE, flags, point)) return;
    const int y = point.y + m_ctrl->Wave().VertPos();
    if (BorderRowAt(y) >= 0 && !(flags & MK_LBUTTON)) {
        ::SetCursor(LoadCursor(Module(), kCursorResize));
        return;
    }
    if (!(flags & MK_LBUTTON) || m_resizedRow < 0) return;
    CRowList& rows = m_ctrl->Rows();
    if (m_resizedRow >= rows.Count()) return;
    const int height = y - rows.RowTop(m_resizedRow);
    // Too small a height is ignored, not clamped: with the row's top at 48, y = 70 would give 22,
    // and the row keeps its last height.
    if (height < kMinRowHeight) return;
    rows.At(m_resizedRow)->SetHeight(height);
    // Channel rows follow their bus. They are reached through the bus, not the list, so its
    // expanded state does not matter.
    if (CBusRow* bus = rows.BusAt(m_resizedRow))
        for (int k = 0; k < bus->ChannelRowCount(); ++k)
            bus->ChannelRowAt(k)->SetHeight(height);
    RedrawBoth();
}

void CTreeWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (DragDropTakes(WM_LBUTTONUP, flags, point)) return;
    ReleaseCapture();
    // While this was set DragDropTakes returned false, so the release that ends a resize is sure
    // to get here.
    m_resizedRow = -1;
    if (m_ctrl->Wave().m_hWnd) m_ctrl->Wave().Invalidate(FALSE);
}

BOOL CTreeWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_resizedRow >= 0) {
        ::SetCursor(LoadCursor(Module(), kCursorResize));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CTreeWnd::OnRButtonDown(UINT, CPoint point)
{
    SetFocus();
    const int index = RowIndexAtPoint(point);
    // The row is selected before the menu opens because the commands look up their row with
    // FirstSelected().
    SelectOnly(index);
    RedrawBoth();
    if (index < 0) return;
    const int kind = m_ctrl->Rows().At(index)->GetKind();
    if (kind == kWaveRowPlug) return;
    CMenu menu;
    if (!menu.LoadMenu(kMenuId, Module())) return;
    CPoint at = point;
    ClientToScreen(&at);
    CMenu* popup = menu.GetSubMenu(kind == kWaveRowBus ? kBusRowMenu : kChannelRowMenu);
    // TPM_RETURNCMD gives back the chosen id instead of sending WM_COMMAND, so the id is passed on
    // to the mapped commands here; 0 means nothing was chosen.
    const UINT chosen = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    if (chosen) OnCmdMsg(chosen, CN_COMMAND, nullptr, nullptr);
}

// ---- drag and drop

LRESULT CTreeWnd::OnDragEnter(WPARAM, DragInfo* info)
{
    if (!info) return 0;
    const int index = RowIndexAtPoint(info->point);
    CRowList& rows = m_ctrl->Rows();
    // Channel rows cannot be dragged. The result is 1 only once the drag has its data, which names
    // the row by index.
    if (index < 0 || rows.At(index)->GetKind() == kWaveRowChannel) return 0;
    info->data = std::make_unique<CRowDragData>(rows.At(index)->GetName(), index);
    return 1;
}

LRESULT CTreeWnd::OnDragOver(DragInfo* info)
{
    if (!info) return 0;
    CRowList& rows = m_ctrl->Rows();
    int index = RowIndexAtPoint(info->point);
    if (index < 0) index = rows.Count();
    if (index < rows.Count() && rows.At(index)->GetKind() == kWaveRowChannel) {
        if (m_dropMarker >= 0) {
            m_dropMarker = -1;
            Invalidate(FALSE);
        }
        ::SetCursor(LoadCursor(nullptr, IDC_NO));
        return 0;
    }
    if (index != m_dropMarker) {
        m_dropMarker = index;
        Invalidate(FALSE);
    }
    return 0;
}

LRESULT CTreeWnd::OnDragDrop(DragInfo* info)
{
    m_dropMarker = -1;
    if (!info || !info->data) return 0;
    CRowList& rows = m_ctrl->Rows();
    int target = RowIndexAtPoint(info->point);
    if (target < 0) target = rows.Count();
    rows.Drop(info->data->Index(), target);
    RedrawBoth();
    return 0;
}

// ---- row commands

void CTreeWnd::AddBus(bool after)
{
    BusArray* buses = m_ctrl->Context()->buses;
    const int selected = FirstSelected();
    if (!buses) {
        VYN_TRACE("wavepane", "add bus: the host gave no bus array");
        return;
    }
    CBusPropertyDlg dialog(m_ctrl->ChannelCount());
    dialog.m_colour = kDefaultRowColour;
    if (dialog.DoModal() != IDOK) return;
    BusDef bus;
    bus.Mask = dialog.m_channels;
    bus.Name = dialog.m_name;
    buses->push_back(bus);
    // The definition has to be in the array before the row is made, since the row refers to it by
    // index: with a fourth bus the size is 4 and the index 3.
    auto* row = new CBusRow(m_ctrl->Context(), static_cast<int>(buses->size()) - 1);
    row->SetColour(dialog.m_colour);
    for (int k = 0; k < row->ChannelRowCount(); ++k)
        row->ChannelRowAt(k)->SetColour(dialog.m_colour);
    m_ctrl->Rows().InsertBusNear(selected, after, row);
    RedrawBoth();
}

void CTreeWnd::DeleteBusRow()
{
    const int selected = FirstSelected();
    if (selected >= 0) m_ctrl->RemoveRow(selected);
    RedrawBoth();
}

void CTreeWnd::DeleteChannelRow()
{
    if (m_ctrl->Rows().DeleteChannel(FirstSelected())) RedrawBoth();
}

void CTreeWnd::DisplaySettings()
{
    CBusRow* bus = m_ctrl->Rows().BusAt(FirstSelected());
    if (!bus) return;
    CShowSetupDlg dialog;
    dialog.m_name = bus->GetName();
    dialog.m_colour = bus->GetColour();
    dialog.m_format = bus->GetFormat();
    if (dialog.DoModal() != IDOK) return;
    // Only colour and format are taken over; the name is given to the dialog but not written back.
    bus->SetColour(dialog.m_colour);
    bus->SetFormat(dialog.m_format);
    for (int k = 0; k < bus->ChannelRowCount(); ++k)
        bus->ChannelRowAt(k)->SetColour(dialog.m_colour);
    RedrawBoth();
}

void CTreeWnd::SendProperties()
{
    // The message names no row, so the host has to look up the selection itself.
    if (CWnd* host = m_ctrl->Host()) host->SendMessage(WM_COMMAND, kRowPropertiesCommand, 0);
}
