#pragma once
// CADAnalyzer: the A/D plug-in's analyzer. Each change of the converter's bus is a new result; the
// analyzer turns bus states into numbers (unsigned, sign-magnitude or two's complement), builds a
// two-level minimum/maximum index over the whole capture (items of 64 runs, blocks of 512 items)
// so that a zoomed-out view costs a few exact scans and stored extremes, and draws the results as
// a curve.
#include <vector>

#include "PlugToolAccess.h"
#include "framework-old/BusAnalyzer.h"

enum AdDataType { kAdUnsigned = 0, kAdSignMagnitude = 1, kAdTwosComplement = 2 };

// Full scale is 2 to the power of the width: a wider bus would overflow it.
inline constexpr int kAdMaxWidth = 62;

// What the dialog hands the analyzer of the chosen bus and the (unused) second signal.
struct SelectedBusInfo {
    ChannelMask mask;
    int number = -1;
    int width = 0;
    CString name;
    int dataType = kAdUnsigned;
};

// 64 consecutive runs (a run: the stretch between two changes, holding one value).
struct ValueItem {
    LONGLONG min = 0;
    LONGLONG max = 0;
    LONGLONG last = 0;  // the position recorded for its last run
};

class ValueBlock {
public:
    static constexpr int kRunsPerItem = 64;
    static constexpr size_t kItemsPerBlock = 512;

    ValueBlock() { items.reserve(kItemsPerBlock); }
    // FALSE (nothing added) when the block is full.
    bool Add(LONGLONG value, LONGLONG at);
    // The first item whose last position is at or after `position`; the last item when none is.
    int FindItem(LONGLONG position) const;

    int runCounter = 0;
    LONGLONG min = 0;
    LONGLONG max = 0;
    LONGLONG last = 0;
    std::vector<ValueItem> items;
};

// The analyzer's part of the settings section.
struct AdAnalyzerBlock {
    ChannelMask secondMask;
    int width = 0;
    int secondNumber = 0;
    CString secondName;
    int dataType = kAdUnsigned;
    std::vector<OutputRowInfo> rows;
};

class CADAnalyzer;

// Every run of the last analysis (type 1: its value, from its first position to the next run's),
// then every index item (type 2: its minimum as the value, "min..max" as the text, from the
// previous item's last position to its own); the count.
LONGLONG ListAdRuns(CADAnalyzer& analyzer, PlugItemSink sink, void* context);

class CADAnalyzer : public CAdBusAnalyzer {
public:
    void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last) override;
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 0; }
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override;
    void GetChineseName(char* text) override;
    void GetChineseDescription(char* text) override;
    void GetEnglishDescription(char* text) override;
    void GetEnglishName(char* text) override;
    // Builds the index over the capture for the current mask.
    BOOL DecodeAll(const PlugCaptureInfo*) override;
    BOOL PrepareDecode();

    void SetSelectedBus(const SelectedBusInfo& bus);
    LONGLONG ConvertValue(const ChannelMask& states) const;
    void ComputeFullScale();
    // The extremes of the values of [from, to] as the index gives them; FALSE when from is after
    // to or there is no index.
    BOOL RangeMinMax(LONGLONG from, LONGLONG to, LONGLONG* min, LONGLONG* max);

    AdAnalyzerBlock Block();
    void SetBlock(const AdAnalyzerBlock& block);

    int Width() const { return m_width; }
    int DataType() const { return m_dataType; }
    LONGLONG FullScale() const { return m_fullScale; }
    const std::vector<ValueBlock>& Index() const { return m_index; }
    const CString& SecondName() const { return m_secondName; }
    // The value of the sample at `position` on the bus of the last analysis.
    LONGLONG ValueAt(LONGLONG position) { return ConvertValue(GetMaskedStates(m_currentMask, position)); }
    const ChannelMask& CurrentMask() const { return m_currentMask; }
    ISampleSource* CaptureSource() const { return Source(); }
    LONGLONG CaptureLength() const { return CaptureEnd(); }

private:
    void ExactMinMax(LONGLONG from, LONGLONG to, LONGLONG* min, LONGLONG* max);
    void BlockMinMax(size_t block, LONGLONG from, LONGLONG to, int mode, LONGLONG* min, LONGLONG* max);
    size_t FindBlock(LONGLONG position) const;
    // The position `count` changes of the bus after (or before) `position`, where it stays when
    // there are fewer.
    LONGLONG StepChanges(LONGLONG position, int count, bool forward);

    ChannelMask m_currentMask;  // the output row being decoded
    ChannelMask m_secondMask;
    int m_secondNumber = 0;
    int m_width = 0;
    CString m_secondName;
    int m_dataType = kAdUnsigned;
    LONGLONG m_fullScale = 1;
    std::vector<ValueBlock> m_index;
};
