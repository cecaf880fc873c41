#pragma once
// The CompactFlash True-IDE analyzer: the value runs of an address bus and a data bus, each read
// or write strobe (IORD, IOWR) that falls during an address value named as an access to the ATA
// register that address selects, the three intervals of each access (address to strobe, strobe,
// strobe to address change), the ATA commands written to the command register and the length of
// the first run of data-register transfers.
//
// Its rows, in order, less those not shown: address values, data values, the command row, the
// register row and the timing row.
#include <vector>

#include "framework-old/BusAnalyzer.h"

enum CfItemKind { kCfValueItem = 0, kCfCommandItem = 1, kCfRegisterItem = 2, kCfLengthItem = 3, kCfTimingItem = 4 };
enum CfRowStyle { kCfOutlined = 1, kCfFilled = 2 };
enum CfDirection { kCfRead = 1, kCfWrite = 2 };

inline constexpr int kCfMaxMarks = 4;       // the kinds 1 to 4 each have a colour
inline constexpr int kCfMaxOutputRows = 2;  // the address and the data bus
inline constexpr int kCfDefaultRowColour = 0x00FFFF;

struct CFSettings {
    int showAddressValues = 1;
    int registerDecode = 1;
    int showDataValues = 1;
    int commandDecode = 1;
    int timing = 1;
    ChannelMask iordMask;
    ChannelMask iowrMask;
    CString iordName;
    CString iowrName;
};

struct AtaRegisterName {
    int address;  // the address bus value: A0..A2, then CS0# and CS1#
    int direction;
    const char* name;
};
struct AtaCommandName {
    int code;
    const char* name;
};
const std::vector<AtaRegisterName>& AtaRegisterNames();
const std::vector<AtaCommandName>& AtaCommandNames();

class CCFAnalyzer : public CBusAnalyzer {
public:
    CCFAnalyzer() : CBusAnalyzer(SignalWidth::kAnyWidth) {}

    void SetSettings(const CFSettings& settings) { m_settings = settings; }
    void SetCaptureInfo(const PlugCaptureInfo* info) override
    {
        m_captureInfo = info;
        CBusAnalyzer::SetCaptureInfo(info);
    }
    const CFSettings& Settings() const { return m_settings; }

    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override;
    // The value runs of the row being decoded.
    BOOL DecodeAll(const PlugCaptureInfo* info) override;
    // The output rows by their bus names, then IORD and IOWR by theirs; FALSE when any is missing.
    BOOL ResolveStrobes();
    // The analyzer's section: the settings, then `marks` kind colours and `rows` declared rows.
    // Loading reads into copies and keeps them only when all was read (bad counts throw).
    void SerializeState(CArchive* ar, int marks, int rows) override;
    void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last) override;
    // The text of the first item of result row `row` spanning [a, b]; FALSE when there is none.
    // (The slot's 32-bit arguments cannot carry the host's text buffer, so the slot writes nothing.)
    BOOL ItemTextAt(int row, LONGLONG a, LONGLONG b, CString* text) const;
    int ResultRowStyle(int row) const;

    void GetChineseName(char* text) override;
    void GetChineseDescription(char* text) override;
    void GetEnglishDescription(char* text) override;
    void GetEnglishName(char* text) override;

    // A hexadecimal item text read from its last character back ("0"-"9", "A"-"F").
    static int ParseHexDigits(const CString& text);

private:
    // Result rows with their draw styles, kept side by side.
    bool AppendResultRow(const TextItemRow& row, int style);
    bool AppendCurrentRow(int style);
    void RemoveResultRow(int row);
    // Seeks that fail at position 0 and before, as well as at the capture end.
    bool SeekStrobe(const ChannelMask& mask, LONGLONG* pos, bool high);
    void DecodeRegisterAccesses();
    void AddTimingItems(LONGLONG t0, LONGLONG t1, LONGLONG t2, LONGLONG t3, int direction);
    // The command row; whether the command and the register rows were appended.
    void DecodeCommands(bool* commandRow, bool* registerRow, bool* timingRow);
    void MeasureTransfer(const TextItemRow& registers);

    CFSettings m_settings;
    const PlugCaptureInfo* m_captureInfo = nullptr;
    ChannelMask m_decodeMask;  // the row DecodeAll reads
    TextItemRow m_registerRow;
    TextItemRow m_timingRow;
    std::vector<int> m_rowStyles;
};
