#pragma once
// CBusAnalyzer: the decoding and drawing half of the older framework. A plug-in derives its
// protocol analyzer from it (and keeps it in its settings dialog): the base binds the declared
// output rows to the host's single-channel buses by name, runs the decoder once per output row,
// keeps the decoded rows and draws them as labelled boxes. A decoder fills the current item and
// row step by step and commits the row.
//
// CBusAnalyzerBase is all of it but the items; CBusAnalyzerOf adds the rows of one item form:
// CBusAnalyzer those of TextItem, CAdBusAnalyzer (the A/D revision) those of AdTextItem.
#include <vector>

#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "framework-old/ItemRows.h"
#include "framework/ItemDrawing.h"

class CBusAnalyzerBase : public CDrawTarget {
public:
    // Which host buses can carry an output row: those of one channel, or (the CF and A/D
    // revisions) any.
    enum class SignalWidth { kSingleChannel, kAnyWidth };

    explicit CBusAnalyzerBase(SignalWidth width) : m_signalWidth(width) {}
    virtual ~CBusAnalyzerBase() = default;

    // The host's buses.
    virtual void SetCaptureInfo(const PlugCaptureInfo* info) { m_info = info; }
    // The host buses that can carry a row, in host order (nothing without capture info).
    virtual void RebuildSignalList();
    int GetSignalCount() const { return static_cast<int>(m_signalNames.size()); }
    // Out of range: empty text, empty mask, -1.
    CString GetSignalName(int i) const;
    ChannelMask GetSignalMask(int i) const;
    int GetSignalBusIndex(int i) const;
    int GetSignalChannelCount(int i) const { return static_cast<int>(GetSignalMask(i).count()); }

    // What the plug-in declares (its settings dialog, when the settings change).
    void ClearAll();
    void AddOutputRow(const OutputRowInfo& row) { m_outputRows.push_back(row); }
    // The first entry of a kind wins when drawing; returns colour.
    int AddKindColour(int kind, int colour);
    int GetOutputRowCount() const { return static_cast<int>(m_outputRows.size()); }
    // i must be valid (std::out_of_range otherwise).
    ChannelMask GetOutputRowMask(int i) const { return m_outputRows.at(static_cast<size_t>(i)).Mask; }
    int GetOutputRowPosition(int i) const { return m_outputRows.at(static_cast<size_t>(i)).Position; }
    CString GetOutputRowName(int i) const { return m_outputRows.at(static_cast<size_t>(i)).Name; }
    int GetOutputRowColour(int i) const { return m_outputRows.at(static_cast<size_t>(i)).Colour; }

    virtual int GetResultRowCount() const = 0;
    virtual void ClearResults() = 0;
    // Result row `row` between first and last, in the colours of the kinds (default: the first
    // output row's colour).
    virtual void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last) = 0;
    virtual int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return 0; }
    // The decode loop: resolve the rows, then DecodeAll once per output row (RowMask set), one
    // host row each. FALSE without capture, without resolvable rows or with no row.
    virtual BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source);

    // -1 outside [0, CaptureEnd); 1 when every channel of mask is high at pos; else 0.
    int MatchStatesAt(const ChannelMask& mask, LONGLONG pos);
    int IsRowHighAt(LONGLONG pos) { return MatchStatesAt(m_rowMask, pos); }
    // Moves pos to where every channel of mask is high (low); FALSE with pos at CaptureEnd when
    // that never happens (pos outside the capture: FALSE, pos kept).
    BOOL SeekHigh(const ChannelMask& mask, LONGLONG* pos) { return SeekLevel(mask, pos, true); }
    BOOL SeekLow(const ChannelMask& mask, LONGLONG* pos) { return SeekLevel(mask, pos, false); }
    // The sample at pos under mask (every channel set outside the capture).
    ChannelMask GetMaskedStates(const ChannelMask& mask, LONGLONG pos);
    // Those states packed, the lowest channel of mask becoming bit 0.
    DWORD GetBusValueAt(const ChannelMask& mask, LONGLONG pos);

    // The plug-in's texts (the facade's GetName and GetDescription).
    virtual void GetChineseName(char*) {}
    virtual void GetChineseDescription(char*) {}
    virtual void GetEnglishDescription(char*) {}
    virtual void GetEnglishName(char*) {}

    // The plug-in's decoder for the output row whose mask is in RowMask.
    virtual BOOL DecodeAll(const PlugCaptureInfo*) { return TRUE; }
    // Binds each output row to the host bus of its BusName (case-sensitive) that can carry it.
    virtual BOOL ResolveOutputRows();
    // A derived analyzer's own state in the document; the base has none.
    virtual void SerializeState(CArchive*, int, int) {}

protected:
    virtual void ClearCurrentRow() = 0;
    // Keeps the capture the host passed and empties `out`; FALSE when there is nothing to decode.
    BOOL BeginAnalysis(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source);
    // The band result row `row` is drawn into; FALSE when the row cannot be drawn.
    BOOL BeginDraw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last, ItemBand* band);
    // The host buses a row can be bound to, collected anew; FALSE when there are none.
    BOOL CollectRowBuses();
    // Gives `row` the mask of the first collected bus of its BusName; FALSE when there is none.
    BOOL BindRow(OutputRowInfo& row) const;
    std::vector<OutputRowInfo>& OutputRows() { return m_outputRows; }
    ISampleSource* Source() const { return m_source; }
    LONGLONG CaptureEnd() const { return m_captureEnd; }
    const ChannelMask& RowMask() const { return m_rowMask; }
    const std::vector<KindColour>& KindColours() const { return m_kindColours; }

private:
    bool CanCarryRow(const PlugBusEntry& bus) const;
    BOOL SeekLevel(const ChannelMask& mask, LONGLONG* pos, bool high);

    SignalWidth m_signalWidth;
    std::vector<KindColour> m_kindColours;
    std::vector<OutputRowInfo> m_outputRows;
    const PlugCaptureInfo* m_info = nullptr;
    std::vector<CString> m_signalNames;
    std::vector<ChannelMask> m_signalMasks;
    std::vector<int> m_signalBusIndices;
    ISampleSource* m_source = nullptr;
    LONGLONG m_captureEnd = 0;
    ChannelMask m_rowMask;
    std::vector<CString> m_resolvedNames;
    std::vector<ChannelMask> m_resolvedMasks;
};

template <class Item>
class CBusAnalyzerOf : public CBusAnalyzerBase, public CItemRowsOf<Item> {
    using Rows = CItemRowsOf<Item>;

public:
    explicit CBusAnalyzerOf(SignalWidth width = SignalWidth::kSingleChannel) : CBusAnalyzerBase(width) {}

    int GetResultRowCount() const override { return Rows::GetResultRowCount(); }
    void ClearResults() override { Rows::ClearResults(); }
    void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last) override
    {
        ItemBand band;
        if (!BeginDraw(row, dc, width, height, top, first, last, &band)) return;
        this->DrawResultRow(static_cast<size_t>(row), band, KindColours(), GetOutputRowColour(0));
    }

protected:
    void ClearCurrentRow() override { Rows::ClearCurrentRow(); }
};

using CBusAnalyzer = CBusAnalyzerOf<TextItem>;

// The A/D plug-in's revision: rows bind to host buses of any width, the items are AdTextItems,
// and the plug-in decodes in an Analyze of its own (the base's and DecodeAll decode nothing).
// Its rows resolve when at least one of them finds its bus.
class CAdBusAnalyzer : public CBusAnalyzerOf<AdTextItem> {
public:
    CAdBusAnalyzer() : CBusAnalyzerOf(SignalWidth::kAnyWidth) {}

    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override;
    BOOL DecodeAll(const PlugCaptureInfo*) override { return FALSE; }
    BOOL ResolveOutputRows() override;
};
