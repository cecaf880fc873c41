#pragma once
// CWavePaneCtrl: the display control. A child window with the time ruler across its top, the
// row-name tree on the left, the splitter column and the waveform area below it (each a child
// window of its own; the pane itself paints the band); it implements IWavePane for the
// host view and keeps the state the tree and the waveform area read: rows, marks, colours, the
// time base and the sample source.
#include <memory>
#include <mutex>

#include "EmptySource.h"
#include "IWavePane.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "wavepane/DisplaySection.h"
#include "wavepane/PaneColours.h"
#include "wavepane/PaneGeometry.h"
#include "wavepane/RowList.h"
#include "wavepane/SplitterWnd.h"
#include "wavepane/TreeWnd.h"
#include "wavepane/WavePaneExport.h"
#include "wavepane/WaveRow.h"
#include "wavepane/WaveWnd.h"

class WAVEPANE_API CWavePaneCtrl : public CWnd, public IWavePane {
public:
    static constexpr const char* kClassName = "VYNMCU.VIEWCTRL";
    static constexpr int kTreeId = 1;
    static constexpr int kWaveId = 2;
    static constexpr int kSplitterId = 3;
    static constexpr int kMaxChannelCount = 32;

    explicit CWavePaneCtrl(CWnd* host);
    ~CWavePaneCtrl() override;

    // IWavePane
    int GetMaxZoom() override;
    int GetFitZoom() override;
    int GetZoom() override { return m_context.base.level; }
    void SetZoom(int level) override;
    double GetScale() override { return m_context.base.Scale(); }
    float GetSampleRate() override { return m_context.base.rate; }
    void SetSampleRate(float rate) override
    {
        m_context.base.SetSampleRate(rate);
        RefitTimeBase();
    }
    LONGLONG SamplesToPixels(LONGLONG samples) override { return m_context.base.SamplesToPixels(samples); }
    LONGLONG PixelsToSamples(LONGLONG pixels) override { return m_context.base.PixelsToSamples(pixels); }
    COLORREF* GetBackColor() override;
    void SetGridFlags(int flags) override;
    int GetGridFlags() override { return m_colours.GridFlags(); }
    void SetSampleSource(ISampleSource* source) override;
    void SetBusArray(BusArray* buses) override { m_context.buses = buses; }
    void RebuildRows() override;
    int InsertRow(int position, IWaveRow* row) override;
    BOOL RemoveRow(int index) override;
    void RemovePlugRows() override;
    void SetChannelActivity(const ChannelMask* samples, int count) override;
    WaveMarkArray* GetMarks() override { return &m_marks; }
    void GotoNamedMark(const CString& name) override;
    void GotoMark(int index) override;
    void ShowAddMarkDlg() override;
    void GotoTrigger() override { GotoMark(kTriggerMarkIndex); }
    void GotoStart() override;
    void GotoEnd() override;
    void PageForward() override;
    void PageBack() override;
    CWnd* GetWnd() override { return this; }
    void SerializeView(CArchive* ar) override;
    void SetViewLanguage(int codePage) override;

    // What the tree and the waveform area read and change.
    CRowList& Rows() { return m_rows; }
    WaveMarkArray& Marks() { return m_marks; }
    const TimeBase& Base() const { return m_context.base; }
    const RowContext* Context() const { return &m_context; }
    ISampleSource& Source() { return *m_context.source; }
    LONGLONG SourceEnd() { return m_context.source->GetEnd(); }
    CWnd* Host() const { return m_host; }
    CWaveWnd& Wave() { return m_wave; }
    CTreeWnd& Tree() { return m_tree; }
    CFont* RulerFont() { return &m_rulerFont; }
    int ChannelCount() const { return m_channelCount; }
    // The display's colours and grid, and where its parts lie.
    const PaneColours& Colours() const { return m_colours; }
    const PaneGeometry& Geometry() const { return m_geometry; }
    void SetWindowProperties(COLORREF background, COLORREF grid, int gridFlags, bool inverse);

    // Zoom about a point of the waveform area (client coordinates; 0,0: its left edge).
    void ZoomAbout(int level, int x, int y);
    // Scrolls so that sample p lies in the middle of the waveform area.
    void CentreOn(LONGLONG position);
    // The ruler strip above the waveform area, so that the cursor line follows the mouse.
    void InvalidateRuler();
    // Whether the mark's position lies in the visible sample range.
    bool IsVisible(const WaveMark& mark);
    // Copies the state the capture document stores into the snapshot a worker thread writes from.
    void RefreshSnapshot();
    // Which mark (1 up) is near control column x, or -1.
    int MarkAtColumn(int x);
    // Paints the ruler band, corner and splitter into dc (client coordinates).
    void PaintBand(CDC& dc, POINT cursor);
    // Paints the splitter and, while it is dragged, the line where it would drop (client coordinates).
    void PaintSplitter(CDC& dc);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    void Layout();
    // The zoom a written or read section leaves (SectionZoomLevel).
    void ClampSectionZoom();
    // The fit level's scale follows the capture's length, the rate and the waveform area's width.
    void RefitTimeBase();
    void AfterRowChange();
    void ApplySection(const DisplaySection& section);
    DisplaySection MakeSection();
    void DeleteMenuMark();
    void EditMenuMark();
    void PaintSplitterColumn(CDC& dc);
    void PaintSplitterLine(CDC& dc);
    void MoveSplitterLine(int x);

    CWnd* m_host;
    CRowList m_rows;
    WaveMarkArray m_marks;
    int m_channelCount = kMaxChannelCount;
    PaneColours m_colours;
    PaneGeometry m_geometry;
    COLORREF m_effectiveBackground = 0;  // what GetBackColor points to
    CFont m_rulerFont;
    CFont m_markFont;
    CWaveWnd m_wave;
    CTreeWnd m_tree;
    CSplitterWnd m_splitter;
    CEmptySource m_emptySource;
    RowContext m_context;
    int m_menuMark = -1;
    bool m_splitterDragging = false;
    int m_splitterLine = -1;
    bool m_childrenMade = false;

    // The section as last seen on the UI thread; the acquisition thread stores from this copy.
    std::mutex m_snapshotLock;
    DisplaySection m_snapshot;
};
