#pragma once
// The CompactFlash True-IDE analyzer: the value runs of an address bus and a data bus, each read
// or write strobe (IORD, IOWR) that falls during an address value named as an access to the ATA
// register that address selects, the three intervals of each access (address to strobe, strobe,
// strobe to address change), the ATA commands written to the command register and the length of
// the first run of data-register transfers.
//
// Its rows, in order, less those not shown: address values, data values, the command row, the
// register row and the timing row.
#include <string>
#include <unordered_map>
#include <vector>

#include "framework-old/BusAnalyzer.h"
#include "platform/core/GrowingArray.h"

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

// One decoded item, kept small since a long capture decodes to tens of millions: an item of a
// value row holds its bus value (its text, the value in hexadecimal, is written when the item is
// drawn or listed); any other item holds the number of its text in the analyzer's text table.
struct CfItem {
    LONGLONG Start = 0;
    LONGLONG End = 0;
    DWORD Code = 0;
    BYTE Kind = 0;
};
// Grows in place in huge pages: no copy of the items at each doubling, and only the room written is
// taken from the system.
using CfItemRow = vyn::GrowingArray<CfItem>;

// A result row, its draw style, and whether its items' ends ascend (then the drawing finds the
// first item it shows by halving).
struct CfResultRow {
    CfItemRow items;
    int style = 0;
    bool endsAscend = true;
};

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
    int GetResultRowCount() const override { return static_cast<int>(m_rows.size()); }
    void ClearResults() override;
    // Result row `row` with the items' texts written out (std::out_of_range outside the rows).
    TextItemRow ResultRowItems(int row) const;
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
    // An empty row is not appended.
    bool AppendResultRow(CfItemRow&& row, int style);
    void RemoveResultRow(int row);
    // The number of `text` in the text table (added when it is new; the table lasts until the
    // results are cleared).
    DWORD TextCode(const CString& text);
    CString ItemText(const CfItem& item) const;
    // The first item of `row` whose end reaches `first`: where its drawing begins.
    static size_t FirstDrawnItem(const CfResultRow& row, LONGLONG first);
    // Seeks that fail at position 0 and before, as well as at the capture end.
    bool SeekStrobe(const ChannelMask& mask, LONGLONG* pos, bool high);
    void DecodeRegisterAccesses();
    void AddTimingItems(LONGLONG t0, LONGLONG t1, LONGLONG t2, LONGLONG t3, int direction);
    // The command row; whether the command and the register rows were appended.
    void DecodeCommands(bool* commandRow, bool* registerRow, bool* timingRow);
    void MeasureTransfer(const CfItemRow& registers, CfItemRow& commands);

    CFSettings m_settings;
    const PlugCaptureInfo* m_captureInfo = nullptr;
    ChannelMask m_decodeMask;  // the row DecodeAll reads
    std::vector<CfResultRow> m_rows;
    CfItemRow m_registerRow;
    CfItemRow m_timingRow;
    // Each text of the items other than values once, and its number.
    std::vector<CString> m_texts;
    std::unordered_map<std::string, DWORD> m_textCodes;
    DWORD m_timingCodes[2][3] = {};  // read and write: the three intervals' texts
};
