/*
 * Holds the state that the tree, waveform and splitter windows share: rows, marks, colours, time
 * base and geometry. Sizes flow from OnSize through Layout into the geometry, which gives the
 * child windows their rectangles and the zoom its width. The control itself paints only the ruler
 * band and handles the mouse there and on the splitter. Changes to rows, marks and colours made
 * here are followed by RefreshSnapshot, which keeps a locked copy for SerializeView to write off
 * the UI thread. Reading goes the other way: a whole section is read, applied, and then laid out
 * and redrawn.
 */
#include "wavepane/WavePaneCtrl.h"

#include <algorithm>

#include "ScaledValue.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiApp.h"
#include "platform/xml/XmlDocument.h"
#include "wavepane/Dialogs.h"
#include "wavepane/MarkModel.h"
#include "wavepane/WavePaneIds.h"

using namespace wavepane;

namespace {

constexpr UINT kClassStyle = 11;  // CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS
constexpr int kMenuColourIndex = 4;
constexpr int kChineseCodePage = 936;
constexpr COLORREF kCursorLineColour = 0x0000FF;
constexpr COLORREF kSplitterLineColour = 0xFF0000;
constexpr int kSplitterLineBottomGap = 20;
constexpr int kLabelHalfWidth = 50;

struct DefaultMark {
    const char* name;
    COLORREF colour;
    LONGLONG position;
};
constexpr DefaultMark kMark1{"M1", 0xFF00FF, 40};
constexpr DefaultMark kMark2{"M2", 0x00FFFF, 70};

void RegisterControlClass()
{
    WNDCLASS existing;
    // A control made later finds the class registered and leaves at once. A failed registration
    // throws, so no control is built without its window class.
    if (GetClassInfo(Module(), CWavePaneCtrl::kClassName, &existing)) return;
    WNDCLASS cls;
    cls.style = kClassStyle;
    cls.hInstance = Module();
    cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    cls.background = GetSysColor(kMenuColourIndex);
    cls.lpszClassName = CWavePaneCtrl::kClassName;
    if (!RegisterClass(&cls)) {
        VYN_TRACE("wavepane", "window class %s cannot be registered", CWavePaneCtrl::kClassName);
        AfxThrowResourceException();
    }
}

}  // namespace

CWavePaneCtrl::CWavePaneCtrl(CWnd* host) : m_host(host)
{
    EnsureResources();
    RegisterControlClass();
    m_rulerFont.CreateFont(12, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
    m_markFont.CreateFont(11, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
    // The empty source stands in until SetSampleSource is called, so the code can use
    // m_context.source without a null check.
    m_context.source = &m_emptySource;
    m_wave.SetOwnerCtrl(this);
    m_tree.SetOwnerCtrl(this);
    m_splitter.SetOwnerCtrl(this);
    // The trigger mark has to be at index 0: starting a drag, the mark menu, deleting and editing
    // all ask for an index above 0 and so leave it alone.
    m_marks.push_back(MakeTriggerMark(m_emptySource.GetTriggerPos()));
    for (const DefaultMark& mark : {kMark1, kMark2})
        m_marks.push_back(WaveMark{mark.position, mark.colour, mark.name, 0});
    RefreshSnapshot();
}

CWavePaneCtrl::~CWavePaneCtrl()
{
    // Rows are taken from the list directly, not through RemoveRow, so that no repaint or new
    // snapshot is made for each one while the control is going away.
    while (m_rows.Count() > 0)
        m_rows.Remove(0);
    m_tree.DestroyWindow();
    m_splitter.DestroyWindow();
    m_wave.DestroyWindow();
    DestroyWindow();
}

// ---- zoom and time base

int CWavePaneCtrl::GetFitZoom() { return FitZoomLevel(m_context.base, SourceEnd(), m_geometry.WaveRect().Width()); }

int CWavePaneCtrl::GetMaxZoom() { return MaxZoomLevel(m_context.base, SourceEnd(), m_geometry.WaveRect().Width()); }

void CWavePaneCtrl::SetZoom(int level)
{
    // Without a window the rectangle stays empty and the point becomes 0, 0, which ZoomAbout takes
    // as the left edge.
    CRect client;
    if (m_wave.m_hWnd) m_wave.GetClientRect(&client);
    ZoomAbout(level, client.Width() / 2, client.Height() / 2);
}

void CWavePaneCtrl::ZoomAbout(int level, int x, int y)
{
    RefitTimeBase();
    // A zero in either coordinate means there is no anchor point, and the left edge is held in
    // place.
    const int anchor = (x != 0 && y != 0) ? x : 0;
    // The sample under the anchor is read at the old level and put back under it at the new one.
    // With position 300 and anchor 100 it lies at pixel 400; if the new level doubles the scale it
    // moves to 800 and the position becomes 700. The range is recalculated in between, so that the
    // new position is set against the new range.
    const LONGLONG sample = PixelsToSamples(m_wave.HorzPos() + anchor);
    m_context.base.level = ClampZoomLevel(m_context.base, level, SourceEnd(), m_geometry.WaveRect().Width());
    m_wave.RecalcHorzRange();
    m_wave.SetHorzPos(SamplesToPixels(sample) - anchor, FALSE);
    if (m_hWnd) Invalidate(FALSE);
    if (m_wave.m_hWnd) m_wave.Invalidate(FALSE);
    RefreshSnapshot();
}

void CWavePaneCtrl::RefitTimeBase() { m_context.base.FitTo(SourceEnd(), m_geometry.WaveRect().Width()); }

void CWavePaneCtrl::ClampSectionZoom()
{
    RefitTimeBase();
    m_context.base.level =
        SectionZoomLevel(m_context.base, m_context.base.level, SourceEnd(), m_geometry.WaveRect().Width());
}

COLORREF* CWavePaneCtrl::GetBackColor()
{
    // The pointer leads to a member that is refilled on each call, so a value written through it
    // does not reach m_colours and is lost at the next call.
    m_effectiveBackground = m_colours.EffectiveBackground();
    return &m_effectiveBackground;
}

void CWavePaneCtrl::SetGridFlags(int flags)
{
    m_colours.SetGridFlags(flags);
    if (m_wave.m_hWnd) m_wave.Invalidate(FALSE);
    RefreshSnapshot();
}

void CWavePaneCtrl::SetWindowProperties(COLORREF background, COLORREF grid, int gridFlags, bool inverse)
{
    m_colours.SetWindowProperties(background, grid, gridFlags, inverse);
    // The inverse setting is kept twice, in the colours and in the context the rows get. Both have
    // to change together, as they do in ApplySection.
    m_context.inverse = inverse;
    if (m_wave.m_hWnd) m_wave.Invalidate(FALSE);
    RefreshSnapshot();
}

void CWavePaneCtrl::SetSampleSource(ISampleSource* source)
{
    // The pointer is only stored, not owned: the source has to live until another one, or null for
    // the empty source, replaces it.
    m_context.source = source ? source : &m_emptySource;
    RefitTimeBase();
    m_wave.RecalcHorzRange();
    if (m_wave.m_hWnd) m_wave.Invalidate(FALSE);
}

// ---- rows

void CWavePaneCtrl::AfterRowChange()
{
    // Shared last step of the row changes. The windows may not exist yet, so each is checked; the
    // vertical range and the snapshot are brought up to date in either case.
    if (m_hWnd) Invalidate(FALSE);
    if (m_tree.m_hWnd) m_tree.Invalidate(FALSE);
    if (m_wave.m_hWnd) m_wave.Invalidate(FALSE);
    m_wave.RecalcVertRange();
    RefreshSnapshot();
}

void CWavePaneCtrl::RebuildRows()
{
    m_rows.Rebuild(&m_context);
    AfterRowChange();
}

int CWavePaneCtrl::InsertRow(int position, IWaveRow* row)
{
    const int index = m_rows.Insert(position, row);
    if (index >= 0) AfterRowChange();
    return index;
}

BOOL CWavePaneCtrl::RemoveRow(int index)
{
    if (!m_rows.Remove(index)) return FALSE;
    AfterRowChange();
    return TRUE;
}

void CWavePaneCtrl::RemovePlugRows()
{
    m_rows.RemovePlugRows();
    AfterRowChange();
}

void CWavePaneCtrl::SetChannelActivity(const ChannelMask* samples, int count) { m_tree.SetActivity(samples, count); }

// ---- marks and moving the view

void CWavePaneCtrl::CentreOn(LONGLONG position)
{
    // Puts the position in the middle: pixel 1000 in an area 600 wide gives the scroll position
    // 700.
    m_wave.SetHorzPos(SamplesToPixels(position) - m_geometry.WaveRect().Width() / 2);
}

void CWavePaneCtrl::GotoNamedMark(const CString& name)
{
    // With equal names the first mark wins. An unknown name is ignored, while GotoMark throws for
    // an index out of range.
    const auto it = std::find_if(m_marks.begin(), m_marks.end(), [&](const WaveMark& m) { return m.name == name; });
    if (it != m_marks.end()) GotoMark(static_cast<int>(it - m_marks.begin()));
}

void CWavePaneCtrl::GotoMark(int index)
{
    if (index < 0 || index >= static_cast<int>(m_marks.size())) throw CInvalidArgException();
    if (MarkHoldsNoSample(m_marks, static_cast<size_t>(index))) return;
    CentreOn(m_marks[static_cast<size_t>(index)].position);
    if (m_hWnd) Invalidate(FALSE);
}

void CWavePaneCtrl::ShowAddMarkDlg()
{
    CAddMarkDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    m_marks.push_back(WaveMark{dialog.m_position, dialog.m_colour, dialog.m_name, dialog.m_group});
    if (m_hWnd) Invalidate(FALSE);
    RefreshSnapshot();
}

void CWavePaneCtrl::GotoStart()
{
    m_wave.SetHorzPos(0);
    if (m_hWnd) Invalidate(FALSE);
}

void CWavePaneCtrl::GotoEnd()
{
    m_wave.SetHorzPos(SamplesToPixels(SourceEnd()));
    if (m_hWnd) Invalidate(FALSE);
}

void CWavePaneCtrl::PageForward()
{
    // Sent as a scroll bar message, so the window pages just as it does for a click on its bar.
    if (m_wave.m_hWnd) m_wave.SendMessage(WM_HSCROLL, SB_PAGERIGHT, 0);
}

void CWavePaneCtrl::PageBack()
{
    if (m_wave.m_hWnd) m_wave.SendMessage(WM_HSCROLL, SB_PAGELEFT, 0);
}

bool CWavePaneCtrl::IsVisible(const WaveMark& mark)
{
    return IsMarkVisible(m_context.base, mark, m_wave.HorzPos(), m_geometry.WaveRect().Width());
}

int CWavePaneCtrl::MarkAtColumn(int x)
{
    // Turns a column of the control into a content pixel: x = 250 with the area starting at 200
    // and scrolled to 1000 gives 1050. The mouse handlers act on results above 0 only, because 0
    // is the trigger mark.
    return FindNearMark(m_context.base, m_marks, m_wave.HorzPos() + x - m_geometry.WaveRect().left);
}

// ---- the capture document's section

DisplaySection CWavePaneCtrl::MakeSection()
{
    DisplaySection section;
    m_colours.ToSection(section);
    section.rate = m_context.base.StoredRate();
    section.channelCount = m_channelCount;
    section.treeWidth = m_geometry.TreeWidth();
    section.splitterWidth = m_geometry.SplitterWidth();
    section.zoom = m_context.base.level;
    section.marks = m_marks;
    // Rows that are not bus rows give null from BusAt and are left out.
    for (int i = 0; i < m_rows.Count(); ++i)
        if (const CBusRow* row = m_rows.BusAt(i)) section.rows.push_back(row->ToRecord());
    return section;
}

void CWavePaneCtrl::RefreshSnapshot()
{
    // Built before the lock is taken, so another thread waits only for the move. MakeSection reads
    // live state and belongs on the UI thread.
    DisplaySection section = MakeSection();
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = std::move(section);
}

void CWavePaneCtrl::ApplySection(const DisplaySection& section)
{
    // Takes over the section without repainting; SerializeView does the layout and redrawing
    // afterwards. Values that cannot be used as they are get replaced, and replaced widths, zoom
    // levels and missing marks are traced.
    m_colours.FromSection(section);
    m_context.inverse = m_colours.IsInverse();
    m_context.base.SetSampleRate(section.rate);
    m_channelCount = std::clamp(section.channelCount, 0, kMaxChannelCount);
    if (!m_geometry.SetWidths(section.treeWidth, section.splitterWidth))
        VYN_TRACE("wavepane", "display section: tree width %d and splitter width %d taken as %d and %d",
                  section.treeWidth, section.splitterWidth, m_geometry.TreeWidth(), m_geometry.SplitterWidth());
    m_context.base.level = LadderLevel(section.zoom);
    if (m_context.base.level != section.zoom)
        VYN_TRACE("wavepane", "display section: zoom level %d is off the ladder: taken as %d", section.zoom,
                  m_context.base.level);
    m_marks = section.marks;
    if (m_marks.empty()) {
        // Every display has its trigger mark at index 0; a section without marks gets it back.
        VYN_TRACE("wavepane", "display section holds no marks: the trigger mark is recreated");
        // A source without samples is not asked for its trigger position; the mark then stands at
        // 0.
        m_marks.push_back(MakeTriggerMark(SourceEnd() > 0 ? m_context.source->GetTriggerPos() : 0));
    }
    m_rows.RemoveAll();
    for (const BusRowRecord& record : section.rows) {
        // Without a bus array there is nothing to check against, so the rows are kept. With one, a
        // row whose bus is absent is dropped and the rest still load.
        if (m_context.buses && !m_context.Bus(record.busIndex)) {
            VYN_TRACE("wavepane", "display section: bus row \"%s\" names bus %d of %d: dropped",
                      record.row.name.GetString(), record.busIndex, static_cast<int>(m_context.buses->size()));
            continue;
        }
        auto* row = new CBusRow(&m_context, -1);
        row->FromRecord(record);
        m_rows.Insert(m_rows.Count(), row);
    }
}

void CWavePaneCtrl::SerializeView(CArchive* ar)
{
    if (ar->IsStoring()) {
        // Off the UI thread (repeated runs) the windows are not touched: the copy last taken on
        // the UI thread is written, whole.
        const bool uiThread = vyn::ui::IsUiThread();
        if (uiThread) RefreshSnapshot();
        // Copied under the lock and written after it, so a slow archive does not hold up
        // RefreshSnapshot.
        DisplaySection section;
        {
            std::lock_guard lock(m_snapshotLock);
            section = m_snapshot;
        }
        section.Serialize(*ar);
        // The level is limited only after writing, so the section holds the level as it was
        // before.
        if (uiThread) ClampSectionZoom();
        return;
    }
    DisplaySection section;
    section.Serialize(*ar);  // all of it read before anything changes
    ApplySection(section);
    ClampSectionZoom();
    Layout();
    AfterRowChange();
    m_wave.RecalcHorzRange();
}

void CWavePaneCtrl::SetViewLanguage(int codePage)
{
    // Cleared first, so each early return below leaves the built-in texts in use.
    vyn::ui::ClearLanguageOverrides(Module());
    if (codePage == kChineseCodePage) return;
    CString page;
    page.Format("%d", codePage);
    const CString folder = vyn::GetProgramFolder() + "/Language/";
    auto index = vyn::XmlDocument::LoadFile(folder + "index.xml");
    if (!index) {
        VYN_TRACE("wavepane", "no %sindex.xml: built-in texts", folder.GetString());
        return;
    }
    const auto pages = index->GetElementsByTagName("Page");
    const auto paths = index->GetElementsByTagName("ViewPath");
    // The i-th Page belongs to the i-th ViewPath in document order, so every page needs its own
    // path element. An empty page text ends the search, and so does the first match, whether or
    // not its file loads.
    for (size_t i = 0; i < pages.size(); ++i) {
        const CString text = pages[i].GetText();
        if (text.IsEmpty()) break;
        if (text != page) continue;
        if (i >= paths.size() || paths[i].GetText().IsEmpty()) break;
        CString path = paths[i].GetText();
        path.Replace('\\', '/');
        CString error;
        if (!vyn::ui::LoadLanguageFile(Module(), folder + path, &error))
            VYN_TRACE("wavepane", "language file %s: %s", (folder + path).GetString(), error.GetString());
        return;
    }
}

// ---- layout and painting

void CWavePaneCtrl::Layout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    m_geometry.Layout(client);
    RefitTimeBase();
}

void CWavePaneCtrl::OnSize(UINT, int, int)
{
    Layout();
    if (!m_childrenMade) {
        // Set before the windows are made, so a size message arriving meanwhile cannot make them
        // twice. They are made here, not in the constructor, because their rectangles come from
        // the client area that Layout has just read.
        m_childrenMade = true;
        m_tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, m_geometry.TreeRect(), this, kTreeId);
        m_wave.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, m_geometry.WaveRect(), this,
                      kWaveId);
        m_splitter.CreateEx(WS_EX_TRANSPARENT, nullptr, "", WS_CHILD | WS_VISIBLE, m_geometry.SplitterRect(), this,
                            kSplitterId);
        m_wave.SetFocus();
    }
    m_tree.MoveWindow(m_geometry.TreeRect(), FALSE);
    m_splitter.MoveWindow(m_geometry.SplitterRect(), FALSE);
    m_wave.MoveWindow(m_geometry.WaveRect(), FALSE);
    Invalidate(FALSE);
}

void CWavePaneCtrl::PaintBand(CDC& dc, POINT cursor)
{
    const int left = m_geometry.WaveRect().left;
    const int right = m_geometry.ClientRect().right;
    // The ruler: face-coloured bands with a sunken line, a white strip for the ticks.
    dc.FillSolidRect(left, 0, right - left, 32, m_colours.Face());
    dc.FillSolidRect(left, 32, right - left, 8, 0xFFFFFF);
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen highlight(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen black(PS_SOLID, 1, 0x000000);
    CPen* old = dc.SelectObject(&shadow);
    dc.MoveTo(left, 19);
    dc.LineTo(right, 19);
    dc.SelectObject(&highlight);
    dc.MoveTo(left, 20);
    dc.LineTo(right, 20);

    CFont* oldFont = dc.SelectObject(&m_rulerFont);
    dc.SetTextColor(0x000000);
    dc.SetBkColor(0xFFFFFF);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(&black);
    // Ticks are drawn upwards and LineTo leaves out its end point, so tick.top - 1 makes tick.top
    // the highest pixel.
    for (const RulerTick& tick : RulerTicks(left, right, m_wave.HorzPos())) {
        dc.MoveTo(tick.x, kRulerTickBottom);
        dc.LineTo(tick.x, tick.top - 1);
        if (!tick.label) continue;
        const double value = RulerLabelValue(tick.absolute, GetScale());
        CRect box(tick.x - kLabelHalfWidth, 21, tick.x + kLabelHalfWidth, 31);
        dc.DrawText(FormatScaledValue(value, m_context.base.noTimeBase ? 1 : 0), &box,
                    DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }

    // Marks: a triangle and stem under a label box in the mark's colour; labels that would cover
    // each other stand side by side.
    dc.SelectObject(&m_markFont);
    // Wanted left edge and width of each label, measured with the mark font selected above. A mark
    // out of view gets width 0 but keeps its entry, so that labelLefts can be read with the same
    // index as m_marks.
    std::vector<std::pair<int, int>> wanted(m_marks.size());
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const int x = static_cast<int>(SamplesToPixels(m_marks[i].position) + left - m_wave.HorzPos());
        const int width = IsVisible(m_marks[i]) ? dc.GetTextExtent(m_marks[i].name).cx : 0;
        wanted[i] = {x - width / 2, width};
    }
    const std::vector<int> labelLefts = PlaceMarkLabels(wanted);
    // Goes backwards so that marks with a lower index, and the trigger mark last, are painted on
    // top.
    for (int i = static_cast<int>(m_marks.size()) - 1; i >= 0; --i) {
        const WaveMark& mark = m_marks[static_cast<size_t>(i)];
        if (!IsVisible(mark)) continue;
        const int x = static_cast<int>(SamplesToPixels(mark.position) + left - m_wave.HorzPos());
        CPen pen(PS_SOLID, 1, mark.colour);
        dc.SelectObject(&pen);
        // A triangle pointing down: 1 pixel wide at y = 19 and 2 * 4 + 1 = 9 wide at y = 15.
        for (int row = 0; row < 5; ++row) {
            dc.MoveTo(x - row, 19 - row);
            dc.LineTo(x + row + 1, 19 - row);
        }
        dc.MoveTo(x, 13);
        dc.LineTo(x, 15);
        const CSize text = dc.GetTextExtent(mark.name);
        const int labelLeft = labelLefts[static_cast<size_t>(i)];
        CRect box(labelLeft, 12 - text.cy, labelLeft + text.cx, 13);
        CRect frame = box;
        frame.InflateRect(1, 1);
        dc.Draw3dRect(&frame, m_colours.Highlight(), m_colours.Shadow());
        dc.FillSolidRect(&box, mark.colour);
        dc.SetTextColor(0x000000);
        dc.DrawText(mark.name, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        // The mark's pen ends with this pass of the loop, so another has to be selected before
        // that.
        dc.SelectObject(&black);
    }
    dc.SelectObject(oldFont);

    // Left of the waveform area there is no cursor line. OnMouseMove invalidates the ruler, which
    // wipes the line from its old place.
    if (cursor.x > left) {
        CPen red(PS_SOLID, 1, kCursorLineColour);
        dc.SelectObject(&red);
        dc.MoveTo(cursor.x, 19);
        dc.LineTo(cursor.x, kRulerHeight);
        dc.SelectObject(&black);
    }

    // The corner above the tree, closed by the tree's row separator drawn twice.
    dc.FillSolidRect(0, 0, m_geometry.TreeWidth(), kRulerHeight, m_colours.Face());
    // The second pass overwrites the first one's highlight at 38, leaving shadow at 37 and 38 and
    // highlight at 39.
    for (int y : {37, 38}) {
        dc.SelectObject(&shadow);
        dc.MoveTo(0, y);
        dc.LineTo(m_geometry.TreeWidth(), y);
        dc.SelectObject(&highlight);
        dc.MoveTo(0, y + 1);
        dc.LineTo(m_geometry.TreeWidth(), y + 1);
    }
    dc.SelectObject(old);
    PaintSplitterColumn(dc);
}

void CWavePaneCtrl::PaintSplitterColumn(CDC& dc)
{
    // One raised column the client's height: its top shows on the band, the rest on the splitter window.
    CRect splitter(m_geometry.TreeWidth(), 0, m_geometry.TreeWidth() + m_geometry.SplitterWidth(),
                   m_geometry.ClientRect().bottom);
    dc.FillSolidRect(&splitter, m_colours.Face());
    dc.Draw3dRect(&splitter, m_colours.Highlight(), m_colours.Shadow());
}

void CWavePaneCtrl::PaintSplitter(CDC& dc)
{
    // Everything is drawn in the control's coordinates, with the column starting at TreeWidth(),
    // so a DC of the splitter window has to be shifted to them by the caller.
    PaintSplitterColumn(dc);
    if (m_splitterDragging && m_splitterLine >= 0) PaintSplitterLine(dc);
}

void CWavePaneCtrl::OnPaint()
{
    CPaintDC paint(this);
    // Only the band is ours; the children paint the rest. Drawn straight on the window, whose
    // pixels the platform already keeps off screen.
    const CRect client = m_geometry.ClientRect();
    paint.IntersectClipRect(&client);
    paint.IntersectClipRect(client.left, client.top, client.right, kRulerHeight);
    CPoint cursor;
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    PaintBand(paint, cursor);
}

void CWavePaneCtrl::InvalidateRuler()
{
    if (!m_hWnd) return;
    CRect strip(m_geometry.WaveRect().left, 0, m_geometry.ClientRect().right, kRulerHeight);
    InvalidateRect(&strip, FALSE);
}

// ---- mouse on the band and the splitter

void CWavePaneCtrl::PaintSplitterLine(CDC& dc)
{
    CPen pen(PS_SOLID, 2, kSplitterLineColour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(m_splitterLine, m_geometry.ClientRect().top);
    dc.LineTo(m_splitterLine, m_geometry.ClientRect().bottom - kSplitterLineBottomGap);
    dc.SelectObject(old);
}

void CWavePaneCtrl::MoveSplitterLine(int x)
{
    // The line shows on the band and across the splitter column; the tree and the waveform area
    // cover the rest of it.
    if (m_splitterLine >= 0) {
        // Three pixels wide to cover the 2 pixel pen. UpdateWindow repaints the band at once, so
        // the old line is gone before the new one is drawn.
        CRect previous(m_splitterLine - 1, 0, m_splitterLine + 2, kRulerHeight);
        InvalidateRect(&previous, FALSE);
        UpdateWindow();
    }
    // Set before the splitter window repaints, because PaintSplitter reads the line's place from
    // here.
    m_splitterLine = x;
    {
        CClientDC dc(this);
        dc.IntersectClipRect(0, 0, m_geometry.ClientRect().right, kRulerHeight);
        PaintSplitterLine(dc);
    }
    m_splitter.Invalidate(FALSE);
    m_splitter.UpdateWindow();
}

void CWavePaneCtrl::OnMouseMove(UINT flags, CPoint point)
{
    if (m_splitterDragging && (flags & MK_LBUTTON)) {
        MoveSplitterLine(point.x);
        return;
    }
    if (m_geometry.OnSplitter(point.x))
        ::SetCursor(LoadCursor(Module(), kCursorSplitter));
    else if (MarkAtColumn(point.x) > 0)
        ::SetCursor(LoadCursor(Module(), kCursorMark));
    InvalidateRuler();
}

void CWavePaneCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (m_geometry.OnSplitter(point.x)) {
        ::SetCursor(LoadCursor(Module(), kCursorSplitter));
        SetCapture();
        m_splitterDragging = true;
        m_splitterLine = -1;
        return;
    }
    const int mark = MarkAtColumn(point.x);
    if (mark > 0) {
        ::SetCursor(LoadCursor(Module(), kCursorMark));
        // The waveform window carries out the mark drag; the splitter drag stays in this class.
        m_wave.StartMarkDrag(mark);
    }
}

void CWavePaneCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (!m_splitterDragging) return;
    // The drag ends before the windows move, so a repaint during the moves no longer draws the
    // line.
    m_splitterDragging = false;
    m_splitterLine = -1;
    m_geometry.DropSplitterAt(point.x);
    m_tree.MoveWindow(m_geometry.TreeRect(), TRUE);
    m_splitter.MoveWindow(m_geometry.SplitterRect(), TRUE);
    m_wave.MoveWindow(m_geometry.WaveRect(), TRUE);
    Invalidate(FALSE);
    ReleaseCapture();
    RefreshSnapshot();
}

BOOL CWavePaneCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_splitterDragging) {
        ::SetCursor(LoadCursor(Module(), kCursorSplitter));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CWavePaneCtrl::OnRButtonUp(UINT, CPoint point)
{
    const int mark = MarkAtColumn(point.x);
    if (mark <= 0) return;
    m_menuMark = mark;
    CMenu menu;
    if (!menu.LoadMenu(kMenuId, Module())) return;
    CPoint screen = point;
    ClientToScreen(&screen);
    const UINT chosen = menu.GetSubMenu(kMarkMenu)->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                                                   screen.x, screen.y, this);
    if (chosen == kCmdDeleteMark) DeleteMenuMark();
    if (chosen == kCmdMarkProperties) EditMenuMark();
}

void CWavePaneCtrl::DeleteMenuMark()
{
    // Index 0, the trigger mark, is refused here as well.
    if (m_menuMark <= 0 || m_menuMark >= static_cast<int>(m_marks.size())) return;
    m_marks.erase(m_marks.begin() + m_menuMark);
    // After the erase this index would name the following mark.
    m_menuMark = -1;
    Invalidate(FALSE);
    RefreshSnapshot();
}

void CWavePaneCtrl::EditMenuMark()
{
    if (m_menuMark <= 0 || m_menuMark >= static_cast<int>(m_marks.size())) return;
    WaveMark& mark = m_marks[static_cast<size_t>(m_menuMark)];
    CAddMarkDlg dialog(this);
    dialog.m_colour = mark.colour;
    dialog.m_position = mark.position;
    dialog.m_name = mark.name;
    dialog.m_group = mark.group;
    // The dialog works on copies, so Cancel leaves the mark as it was.
    if (dialog.DoModal() != IDOK) return;
    mark.colour = dialog.m_colour;
    mark.position = dialog.m_position;
    mark.name = dialog.m_name;
    mark.group = dialog.m_group;
    Invalidate(FALSE);
    RefreshSnapshot();
}

// ---- the library's export

IWavePane* CreateWavePane(CWnd* host)
{
    // Null is returned only when memory runs out; other exceptions, such as the one from
    // RegisterControlClass, pass through to the caller.
    try {
        return new CWavePaneCtrl(host);
    } catch (const std::bad_alloc&) {
        VYN_TRACE("wavepane", "no memory for a display control");
        return nullptr;
    }
}
