/*
 * Decodes a capture into labelled rows for the 8051 plug-in, draws them, and writes or reads the
 * plug-in's section. An analysis binds the declared output rows to host buses by name, then runs
 * DecodeAll once per row with that row's mask set. The plug-in object hands analysis and drawing
 * on to its analyzer. The analyzer reaches the declared rows through a pointer to the tables,
 * which must therefore outlive it.
 */
#include "framework-old/EarlyAnalyzer.h"

#include "framework/ItemDrawing.h"
#include "framework/PlugRows.h"
#include "framework/SampleRate.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

void AnalyzerTables::SetCaptureInfo(const PlugCaptureInfo* info)
{
    if (info != nullptr) Info = info;
}

void AnalyzerTables::RebuildSignalList()
{
    // Cleared before the test, so that without capture info the list ends up empty, not stale.
    Signals.clear();
    if (Info == nullptr || Info->Buses == nullptr) return;
    const PlugBusArray& buses = *Info->Buses;
    for (size_t i = 0; i < buses.size(); ++i)
        Signals.push_back({buses[i].Name, buses[i].Mask, static_cast<int>(i), static_cast<int>(buses[i].Mask.count())});
}

void AnalyzerTables::ClearAll()
{
    OutputRows.clear();
    KindColours.clear();
}

// Neither index is checked here: row picks the default colour, resultRow the items and their
// kinds' colours. Draw checks both before it calls.
void CEarlyBusAnalyzer::DrawRow(int row, int resultRow, CDC* dc, int width, int height, int top, LONGLONG first,
                                LONGLONG last, int mode)
{
    const ItemBand band{DeviceSurface(dc), width, height, top, first, last};
    DrawResultRow(static_cast<size_t>(resultRow), band, m_tables->KindColours,
                  m_tables->OutputRows[static_cast<size_t>(row)].Colour, mode == kFilledRowMode);
}

void CEarlyBusAnalyzer::Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last)
{
    // A decoder may commit fewer rows than are declared: with 3 declared and 2 committed, row 2
    // draws nothing.
    if (row < 0 || row >= static_cast<int>(m_tables->OutputRows.size()) || row >= GetResultRowCount()) return;
    DrawRow(row, row, dc, width, height, top, first, last, RowMode(row));
}

// All or nothing for the caller: the first row without a bus ends the binding with FALSE, though
// rows before it already have their new masks.
BOOL CEarlyBusAnalyzer::ResolveOutputRows(const PlugCaptureInfo* info)
{
    if (info == nullptr) return FALSE;
    m_tables->SetCaptureInfo(info);
    m_tables->RebuildSignalList();
    for (OutputRowInfo& row : m_tables->OutputRows) {
        const SignalRecord* found = nullptr;
        for (const SignalRecord& signal : m_tables->Signals)
            if (signal.Name == row.BusName) {
                // When several buses share a name, the first in host order wins.
                found = &signal;
                break;
            }
        if (found == nullptr) {
            VYN_TRACE("plug", "output row \"%s\" wants bus \"%s\", which the capture lacks", row.Name.GetString(),
                      row.BusName.GetString());
            return FALSE;
        }
        row.Mask = found->Mask;
    }
    return TRUE;
}

BOOL CEarlyBusAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    if (out == nullptr) return FALSE;
    // Emptied ahead of the checks, so a refused analysis lists no rows.
    out->Count = 0;
    if (source == nullptr) {
        VYN_TRACE("plug", "analysis refused: no capture to decode");
        return FALSE;
    }
    // Binding comes before ClearResults: when it fails, the rows and modes decoded earlier are
    // kept.
    if (!ResolveOutputRows(info)) return FALSE;
    ClearResults();
    m_modes.clear();
    m_source = source;
    m_end = source->GetEnd();
    for (const OutputRowInfo& row : m_tables->OutputRows) {
        ClearCurrentRow();
        m_rowMask = row.Mask;
        // The result is not looked at; a row that decoded to nothing still goes to AddRow.
        DecodeAll();
        AddRow(out, row.Position, row.Name);
    }
    return out->Count > 0;
}

BOOL CEarlyBusAnalyzer::AddResultRow(TextItemRow row, int mode)
{
    if (!CItemRows::AddResultRow(row)) return FALSE;
    // Rows committed without a mode have no entry yet, so the gap is filled with 0 first. If this
    // is the third result row and one mode is stored, the list grows to 2 and the push makes it 3.
    m_modes.resize(static_cast<size_t>(GetResultRowCount() - 1), 0);
    m_modes.push_back(mode);
    return TRUE;
}

int CEarlyBusAnalyzer::RowMode(int resultRow) const
{
    return resultRow >= 0 && resultRow < static_cast<int>(m_modes.size()) ? m_modes[static_cast<size_t>(resultRow)] : 0;
}

BOOL C8051PlugBase::Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source)
{
    // A null info skips the rate test and is left to the analyzer to refuse. A rate that is not
    // accepted never reaches the analyzer, so the list is emptied here.
    if (info != nullptr && !AcceptsSampleRate(info->SampleRate, PlugTiming::kAnyRate)) {
        if (rows != nullptr) rows->Count = 0;
        return FALSE;
    }
    return Analyzer().Analyze(info, rows, source);
}

int C8051PlugBase::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    // The host passes row after top, the analyzer takes it first; all are ints, so a mix-up would
    // still compile.
    Analyzer().Draw(row, dc, width, height, top, first, last);
    return 1;
}

BOOL C8051PlugBase::Serialize(CArchive* ar)
{
    if (ar == nullptr) return FALSE;
    int version = kSectionVersion;
    if (ar->IsStoring())
        *ar << version;
    else
        *ar >> version;
    // State, tables and settings follow the version in this order for both storing and loading, so
    // a change here changes the section's layout.
    Analyzer().SerializeState(ar, version);
    if (!SerializeTables(*ar, version)) {
        VYN_TRACE("plug", "section refused: its bus tables cannot be read");
        return FALSE;
    }
    if (!SerializeSettings(*ar, version)) {
        VYN_TRACE("plug", "section refused: its settings cannot be read");
        return FALSE;
    }
    // Reached only once each part has been read, so a refused section does not trigger it.
    if (ar->IsLoading()) OnSectionLoaded();
    return TRUE;
}

int C8051PlugBase::GetName(char* text) { return CopyText(text, kPlugTextSize, "8051"), 1; }
int C8051PlugBase::GetDescription(char* text) { return CopyText(text, kPlugTextSize, "8051"), 1; }
int C8051PlugBase::GetVersion(char* text) { return CopyText(text, kPlugTextSize, "1.08"), 1; }
int C8051PlugBase::GetId(char* text) { return CopyText(text, kPlugTextSize, "8051"), 1; }
