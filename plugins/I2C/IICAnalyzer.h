#pragma once
// CIICAnalyzer: the I2C plug-in's analyzer on the older framework. The shared two-wire core decodes
// the SDA line of its one declared output row against the SCL bus chosen in the settings (by the
// core's clock-vote rule); the analyzer turns START, the slave address with its direction, data
// bytes, the acknowledge bit and STOP into text items; with classification on, each slave address
// (and/or direction) gets a result row of its own.
#include <vector>

#include "framework-old/BusAnalyzer.h"

enum IICTextKind { kIicTextValue = 0, kIicTextStart = 1, kIicTextAck = 2, kIicTextStop = 3, kIicTextAddressHint = 4 };
enum IICOldFormat { kIicOldDecimal = 0, kIicOldHex = 1, kIicOldCharacter = 2 };

struct NamedValue {
    CString Name;
    int Value = 0;  // 1 write, 2 read
};

class CIICAnalyzer : public CBusAnalyzer {
public:
    CIICAnalyzer();

    // The bus chosen as SCL and the display and classification choices (the settings' OK).
    void SetSelectedBus(const ChannelMask& sclMask, int format, const CString& sclName, int byAddress, int byDirection);
    const ChannelMask& GetSelectedBusMask() const { return m_sclMask; }
    const CString& SelectedBusName() const { return m_sclName; }
    int DisplayFormat() const { return m_format; }
    int ByAddress() const { return m_byAddress; }
    int ByDirection() const { return m_byDirection; }
    const std::vector<NamedValue>& AddressTable() const { return m_addresses; }

    // The output rows bound to their buses, and the SCL mask refreshed from the host bus of the
    // SCL name; FALSE without host buses or without that bus.
    BOOL ResolveOutputRows() override;
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override;
    BOOL DecodeAll(const PlugCaptureInfo* info) override;
    // The items of the rows the last Analyze reported, to a tool's sink (ListResultRows).
    LONGLONG ListItems(PlugItemSink sink, void* context) const { return ListResultRows(m_reportedRows, sink, context); }
    // The same a part of a row at a time (VynListPlugRowItems), on several threads at once.
    LONGLONG RowItemCount(int row) const { return ResultRowItemCount(row, m_reportedRows); }
    LONGLONG ListRowPart(int row, LONGLONG first, LONGLONG last, PlugItemSink sink, void* context) const
    {
        return ListResultRowPart(row, first, last, sink, context);
    }
    // The tooltip of the item of result row `row` that covers [a, b]; empty when there is none.
    CString ItemHint(int row, LONGLONG a, LONGLONG b) const;

    void GetChineseName(char* text) override;
    void GetChineseDescription(char* text) override;
    void GetEnglishDescription(char* text) override;
    void GetEnglishName(char* text) override;

    // The analyzer's part of the settings section: the SCL bus, the choices, the kind colours
    // (markCount of them) and the declared rows (rowCount). Loading throws CArchiveException
    // (nothing changed) on counts outside their bounds.
    void SerializeSettings(CArchive& ar, int markCount, int rowCount);

private:
    struct ItemRows;
    void ReportRows(PlugRowList* out) const;

    ChannelMask m_sclMask;
    int m_format = kIicOldCharacter;
    CString m_sclName;
    int m_byAddress = 0;
    int m_byDirection = 0;
    float m_sampleRate = 0;
    std::vector<CString> m_hints;
    std::vector<NamedValue> m_addresses;
    int m_reportedRows = 0;
};

inline constexpr int kIicMaxMarks = 16;
