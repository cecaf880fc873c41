#pragma once
// A display that records what the program asks of it: the bus array it was given, row rebuilds,
// inserted rows (kept and deleted as the display would), marks, and the display section of the
// capture document, which it writes and reads in the display's own layout (with no bus rows).
#include <memory>
#include <vector>

#include "IWavePane.h"
#include "IWaveRow.h"

namespace vyn::testing {

class StubWavePane final : public IWavePane {
public:
    StubWavePane();
    ~StubWavePane() override;

    struct InsertedRow {
        int position;
        CString name;
    };
    // What was called.
    BusArray* busArray = nullptr;
    int setBusArrayCalls = 0;
    int rebuildRowsCalls = 0;
    int serializeViewCalls = 0;
    int removePlugRowsCalls = 0;
    int wentToMark = -1;  // the last GotoMark
    std::vector<InsertedRow> inserted;
    // The display state kept in the capture document.
    COLORREF background = 0;
    int gridFlags = 0;
    float sampleRate = 1e8f;
    int channelCount = 32;
    int treeWidth = 120;
    int splitterWidth = 6;
    int zoom = 1;
    WaveMarkArray marks;
    ISampleSource* source = nullptr;
    // Reading throws CArchiveException(endOfFile) after this many section reads (-1: never).
    int failReadAfter = -1;

    int GetMaxZoom() override { return 100; }
    int GetFitZoom() override { return -100; }
    int GetZoom() override { return zoom; }
    void SetZoom(int level) override { zoom = level; }
    double GetScale() override { return 1e9; }
    float GetSampleRate() override { return sampleRate; }
    void SetSampleRate(float rate) override { sampleRate = rate; }
    LONGLONG SamplesToPixels(LONGLONG samples) override { return samples; }
    LONGLONG PixelsToSamples(LONGLONG pixels) override { return pixels; }
    COLORREF* GetBackColor() override { return &background; }
    void SetGridFlags(int flags) override { gridFlags = flags; }
    int GetGridFlags() override { return gridFlags; }
    void SetSampleSource(ISampleSource* s) override { source = s; }
    void SetBusArray(BusArray* buses) override
    {
        busArray = buses;
        ++setBusArrayCalls;
    }
    void RebuildRows() override { ++rebuildRowsCalls; }
    int InsertRow(int position, IWaveRow* row) override;
    BOOL RemoveRow(int index) override;
    void RemovePlugRows() override;
    void SetChannelActivity(const ChannelMask*, int) override {}
    WaveMarkArray* GetMarks() override { return &marks; }
    void GotoNamedMark(const CString&) override {}
    void GotoMark(int index) override { wentToMark = index; }
    void ShowAddMarkDlg() override {}
    void GotoTrigger() override {}
    void GotoStart() override {}
    void GotoEnd() override {}
    void PageForward() override {}
    void PageBack() override {}
    CWnd* GetWnd() override { return nullptr; }
    void SerializeView(CArchive* ar) override;
    void SetViewLanguage(int) override {}

private:
    std::vector<std::unique_ptr<IWaveRow>> m_rows;
};

}  // namespace vyn::testing
