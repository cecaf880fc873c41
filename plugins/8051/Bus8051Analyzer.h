#pragma once
// C8051Analyzer: the 8051 plug-in's decoder on the earliest analyzer. It walks the captured
// external bus of an MCS-51 (ALE, PSEN, P0, P2) edge by edge, takes each code fetch (the address
// latched at an ALE falling edge, the byte read as PSEN rises), groups the fetches into
// instructions, skips the bus cycles an instruction spends without a fetch, and makes the
// machine-code row ("BIN") and the disassembly row ("ASM"). After every run it writes the TXT
// listing and the BIN code image that the settings ask for.
#include <map>

#include "Bus8051Settings.h"
#include "Mcs51.h"
#include "framework-old/EarlyAnalyzer.h"

// Why the export of the last run did or did not write its files.
enum class ListingExportState { kNone, kWritten, kWaitingForConfirmation, kFailed };

class C8051Analyzer : public CEarlyBusAnalyzer {
public:
    C8051Analyzer(C8051BusContext& context, const C8051Settings& settings)
        : CEarlyBusAnalyzer(&context),
          m_context(context),
          m_settings(settings)
    {}

    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override;
    // 0 when an ALE falling edge passed over before the starting one is missing (no rows, no
    // export); 1 otherwise.
    BOOL DecodeBusCycles();
    BOOL DecodeAll() override { return DecodeBusCycles(); }
    void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last) override;

    // Each decoded code address with the index of its first line in the run's listing.
    const std::map<uint16_t, int>& CodeAddressMap() const { return m_codeAddresses; }

    // Export paths read from a document are written only once the user has confirmed the
    // settings in this run; the plug-in says whether that is so, and in which language to tell.
    bool exportConfirmed = true;
    int language = kPlugLanguageChinese;
    ListingExportState LastExport() const { return m_exportState; }

private:
    BOOL SeekLevel(const ChannelMask& mask, LONGLONG* pos, bool high);
    BOOL SeekHigh(const ChannelMask& mask, LONGLONG* pos) { return SeekLevel(mask, pos, true); }
    BOOL SeekLow(const ChannelMask& mask, LONGLONG* pos) { return SeekLevel(mask, pos, false); }
    // The next falling edge of ALE (SeekHigh, then SeekLow).
    BOOL NextAleFall(LONGLONG* pos);
    // The end of the next PSEN pulse (SeekLow, then SeekHigh) and the byte on P0 there.
    BOOL FetchByte(LONGLONG* pos, uint8_t* byte);
    DWORD BusValueAt(const ChannelMask& mask, LONGLONG pos);
    void AddInstructionItems(const C8051ListingLine& line, LONGLONG start, LONGLONG last, TextItemRow& codeRow);
    void FinishRun(const TextItemRow& codeRow, C8051InstructionSet& run);
    void ExportListing(C8051InstructionSet& run);

    C8051BusContext& m_context;
    const C8051Settings& m_settings;
    std::map<uint16_t, int> m_codeAddresses;
    // The bus cursor.
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;
    ListingExportState m_exportState = ListingExportState::kNone;
};
