#pragma once
// CBusAnalyzer: the decoding and drawing half of the older framework. A plug-in derives its
// protocol analyzer from it (and keeps it in its settings dialog): the base binds the declared
// output rows to the host's single-channel buses by name, runs the decoder once per output row,
// keeps the decoded rows and draws them as labelled boxes. A decoder fills the current item and
// row step by step and commits the row.
#include <vector>

#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "framework-old/ItemRows.h"

class CBusAnalyzer : public CItemRows {
public:
    // Which host buses can carry an output row: those of one channel, or (the CF revision) any.
    enum class SignalWidth { kSingleChannel, kAnyWidth };

    explicit CBusAnalyzer(SignalWidth width = SignalWidth::kSingleChannel) : m_signalWidth(width) {}
    virtual ~CBusAnalyzer() = default;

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

    // Result row `row` between first and last, in the colours of the kinds (default: the first
    // output row's colour).
    virtual void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last);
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
