#pragma once
// The earliest revision of the older framework, the 8051 plug-in's: the declared rows, host
// signals and kind colours live in a table record the plug-in object owns, the analyzer has eight
// slots, every result row carries a drawing mode, and the plug-in object runs its settings
// dialog modally and writes a section that begins with the int 100.
#include <vector>

#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "framework-old/ItemRows.h"
#include "framework/ItemDrawing.h"

class CArchive;

struct SignalRecord {
    CString Name;
    ChannelMask Mask;
    int BusIndex = 0;
    int ChannelCount = 0;
};

struct AnalyzerTables {
    std::vector<SignalRecord> Signals;  // one per host bus, whatever its width
    std::vector<OutputRowInfo> OutputRows;
    std::vector<KindColour> KindColours;
    const PlugCaptureInfo* Info = nullptr;

    // Keeps info unless it is null.
    void SetCaptureInfo(const PlugCaptureInfo* info);
    void RebuildSignalList();
    void ClearAll();
};

// Mode of a result row whose boxes are filled and labelled in the inverted colour.
inline constexpr int kFilledRowMode = 2;

class CEarlyBusAnalyzer : public CItemRows, public CDrawTarget {
public:
    explicit CEarlyBusAnalyzer(AnalyzerTables* tables) : m_tables(tables) {}
    virtual ~CEarlyBusAnalyzer() = default;

    // Result row resultRow in the colour of output row `row` (and of the kinds).
    virtual void DrawRow(int row, int resultRow, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last,
                         int mode);
    // Row `row` when it is both a declared and a decoded row.
    virtual void Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last);
    virtual BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source);
    // Binds each output row to the host bus of its BusName, whatever the bus's width.
    virtual BOOL ResolveOutputRows(const PlugCaptureInfo* info);
    virtual BOOL DecodeAll() { return TRUE; }
    virtual int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return 1; }
    virtual void SerializeState(CArchive*, int) {}

    BOOL AddResultRow(TextItemRow row, int mode);
    int RowMode(int resultRow) const;

protected:
    AnalyzerTables& Tables() { return *m_tables; }
    ISampleSource* Source() const { return m_source; }
    LONGLONG CaptureEnd() const { return m_end; }
    const ChannelMask& RowMask() const { return m_rowMask; }

private:
    AnalyzerTables* m_tables;
    ChannelMask m_rowMask;
    std::vector<int> m_modes;  // parallel to the result rows (0 for rows committed without one)
    // The bus cursor.
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;
};

// The 8051 plug-in object's slots, apart from its modal settings dialog and its records.
class C8051PlugBase : public ILogicPlug, public IDrawRecording {
public:
    // The analyzer draws the rows: the recorder is its.
    void SetDrawRecorder(IDrawSurface* recorder) override { Analyzer().SetDrawRecorder(recorder); }
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) override;
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override;
    // {int 100 (any version is read), the analyzer's state, the tables, the settings record}; FALSE when
    // the tables or the settings cannot be read.
    BOOL Serialize(CArchive* ar) override;
    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) override { return nullptr; }
    int GetTrigger(char*) override { return 0; }
    int SetLanguage(int codePage) override { return m_language = codePage, 1; }
    int GetName(char* text) override;
    int GetDescription(char* text) override;
    int GetVersion(char* text) override;
    int GetId(char* text) override;

    static constexpr int kSectionVersion = 100;

protected:
    virtual CEarlyBusAnalyzer& Analyzer() = 0;
    // FALSE when a loaded part cannot be read; the section is then refused.
    virtual BOOL SerializeTables(CArchive& ar, int version) = 0;
    virtual BOOL SerializeSettings(CArchive& ar, int version) = 0;
    // After the whole section was read: a plug-in that reads into copies takes them now.
    virtual void OnSectionLoaded() {}

    int m_language = kPlugLanguageChinese;
};
