#pragma once
// The SSI analyzer: frames of 4 to 32 bits on the data line of each declared output row (DX or
// DR), each frame starting where the frame sync FS falls after its pulse and read at the rising
// edges of the clock CLK, a bit being the majority level of the data line over the clock's high
// phase (up to 100 samples).
#include "framework-old/BusAnalyzer.h"

inline constexpr int kSsiMaxFrameBits = 32;
inline constexpr int kSsiMaxOutputRows = 2;  // DX and DR

enum SsiDisplayFormat { kSsiDecimal = 0, kSsiHexadecimal = 1, kSsiCharacter = 2 };

class CSsiAnalyzer : public CBusAnalyzer {
public:
    CSsiAnalyzer();

    // The buses and the form of the items, from the settings dialog's OK.
    void SetBuses(const ChannelMask& clock, const ChannelMask& sync, int frameLength, int displayFormat,
                  const CString& clockName, const CString& syncName);
    const ChannelMask& ClockMask() const { return m_clockMask; }
    const ChannelMask& SyncMask() const { return m_syncMask; }
    int FrameLength() const { return m_frameLength; }

    void GetChineseName(char* text) override;
    void GetChineseDescription(char* text) override;
    void GetEnglishDescription(char* text) override;
    void GetEnglishName(char* text) override;
    // "数据是:" + the text of the row's first item spanning [a, b], then the protocol hint; FALSE
    // when no item spans it. (The slot's 32-bit arguments cannot carry the host's text buffer, so
    // the slot itself writes nothing, as the program never calls it.)
    BOOL ItemTextAt(int row, LONGLONG a, LONGLONG b, CString* text) const;
    BOOL DecodeAll(const PlugCaptureInfo* info) override;
    // The output rows, then the CLK and FS buses by their names; FALSE when either is missing.
    BOOL ResolveOutputRows() override;
    // The analyzer's section: the two buses, the frame length and format, and `rows` declared rows.
    void SerializeState(CArchive* ar, int marks, int rows) override;

    // The item text of a frame value in the display format.
    static CString FormatFrame(DWORD value, int displayFormat);

private:
    // One frame from the FS fall at `start`; false when the capture ends first.
    bool ReadFrame(LONGLONG start, LONGLONG* end, DWORD* value);

    ChannelMask m_clockMask;
    ChannelMask m_syncMask;
    int m_frameLength = 8;
    int m_displayFormat = kSsiHexadecimal;
    CString m_clockName;
    CString m_syncName;
};
