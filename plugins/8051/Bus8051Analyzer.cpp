#include "Bus8051Analyzer.h"

#include <cstring>

#include "Listing.h"
#include "framework/ItemDrawing.h"
#include "framework/KitRows.h"
#include "framework/PlugRows.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"

namespace {

constexpr int kAlePulsesPerMachineCycle = 2;
// A MOVX has the dummy fetch and the external address cycle with ALE pulses; its data cycle has none.
constexpr int kMovxAleSkips = 2;
constexpr uint32_t kCodeSpace = 0x10000;
const char* const kPlugName = "8051";

CString DisassemblyText(const C8051ListingLine& line)
{
    CString text;
    text.Format("%04xH: %s %s", line.address, line.mnemonicText.GetString(), line.operands[0].GetString());
    for (int i = 1; i < 3; ++i)
        if (!line.operands[i].IsEmpty()) text += "," + line.operands[i];
    text.MakeUpper();
    return text;
}

CString MachineCodeText(const C8051ListingLine& line)
{
    CString text;
    for (uint8_t byte : line.codeBytes) {
        CString hex;
        hex.Format("%02x ", byte);
        text += hex;
    }
    text.MakeUpper();
    return text;
}

}  // namespace

BOOL C8051Analyzer::SeekLevel(const ChannelMask& mask, LONGLONG* pos, bool high)
{
    if (*pos < 0 || *pos >= m_end) return FALSE;
    auto satisfied = [&](const ChannelMask& sample) {
        const ChannelMask masked = sample & mask;
        return high ? masked == mask : masked.none();
    };
    if (satisfied(m_source->GetSample(*pos))) return TRUE;
    const LONGLONG before = *pos;
    const ChannelMask sample = m_source->NextChange(pos, mask);
    return *pos != before && satisfied(sample);
}

BOOL C8051Analyzer::NextAleFall(LONGLONG* pos)
{
    const ChannelMask& ale = m_context.setup.aleMask;
    return SeekHigh(ale, pos) && SeekLow(ale, pos);
}

BOOL C8051Analyzer::FetchByte(LONGLONG* pos, uint8_t* byte)
{
    // The code byte is on P0 while PSEN is low and still there at the sample where PSEN rises.
    const ChannelMask& psen = m_context.setup.psenMask;
    if (!SeekLow(psen, pos) || !SeekHigh(psen, pos)) return FALSE;
    *byte = static_cast<uint8_t>(BusValueAt(m_context.setup.p0Mask, *pos) & 0xFF);
    return TRUE;
}

DWORD C8051Analyzer::BusValueAt(const ChannelMask& mask, LONGLONG pos)
{
    return PackMaskedBits(m_source->GetSample(pos), mask, ChannelMask::kChannelsPerWord).Words[0];
}

BOOL C8051Analyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    if (out == nullptr) return FALSE;
    out->Count = 0;  // a refused analysis leaves no rows of an earlier one behind
    if (source == nullptr) {
        VYN_TRACE("8051", "analysis refused: no capture to decode");
        return FALSE;
    }
    if (!ResolveOutputRows(info)) {
        VYN_TRACE("8051", "analysis refused: no capture information, or a declared row's bus is missing");
        return FALSE;
    }
    ClearResults();
    m_source = source;
    m_end = source->GetEnd();
    ClearCurrentRow();
    m_codeAddresses.clear();
    DecodeBusCycles();
    const int rows = GetResultRowCount();
    const C8051BusSetup& s = m_context.setup;
    if (rows > 0 && s.showMachineCode) AddRow(out, s.outputPosition, "BIN");
    if (rows > 0 && s.showDisassembly) AddRow(out, s.outputPosition + 1, "ASM");
    out->Count = rows;
    return rows > 0;
}

BOOL C8051Analyzer::DecodeBusCycles()
{
    JumpTargets().clear();
    C8051InstructionSet run;
    TextItemRow codeRow;
    const C8051BusSetup& s = m_context.setup;
    const C8051Instruction* movx = run.Find(kMovxMnemonic);
    LONGLONG pos = 0;
    // The ALE falling edges before the starting one are passed over. A search that succeeds
    // without moving (no ALE channel) would find the same edge every time: it ends the passing.
    for (int edge = 1; edge < s.aleEdgeNumber && pos < m_end; ++edge) {
        const LONGLONG before = pos;
        if (!NextAleFall(&pos)) {
            VYN_TRACE("8051", "no rows: the capture has fewer than %d ALE falling edges before the start",
                      s.aleEdgeNumber - 1);
            return FALSE;
        }
        if (pos == before) break;
    }
    std::vector<uint8_t> code;
    // Every pass that decodes moves on; one that ends where it began (no ALE and no PSEN channel)
    // would read the same bytes for ever.
    for (LONGLONG passStart = -1; pos < m_end && pos != passStart;) {
        passStart = pos;
        code.clear();
        if (!NextAleFall(&pos)) break;
        const LONGLONG start = pos;  // the ALE falling edge of the opcode fetch: the address is latched
        const uint32_t address =
            (BusValueAt(s.p2Mask, start) * 0x100 + s.entryAddress + BusValueAt(s.p0Mask, start)) % kCodeSpace;
        uint8_t opcode = 0;
        if (!FetchByte(&pos, &opcode)) break;
        code.push_back(opcode);
        // An opcode of no instruction makes no item; its cycles are not skipped.
        if (!run.Disassemble(opcode, address)) continue;
        const C8051ListingLine& line = *run.CurrentLine();
        int fetches = 1;
        LONGLONG last = start;
        bool complete = true;
        // The operand fetches: each its own ALE pulse and PSEN pulse (P2 and the address on P0
        // are not read again).
        for (int i = 1; i < line.length && complete; ++i) {
            uint8_t byte = 0;
            complete = NextAleFall(&pos);
            if (complete) last = pos;
            complete = complete && FetchByte(&pos, &byte);
            if (complete) {
                code.push_back(byte);
                ++fetches;
            }
        }
        if (!complete || pos >= m_end) break;
        run.AppendCodeBytes(code);
        // Two ALE pulses a machine cycle: the cycles beyond the fetches pass without one of ours.
        const int pulses = kAlePulsesPerMachineCycle * line.cycles;
        const int skips = pulses <= fetches                           ? 0
                          : movx && line.mnemonic == movx->Mnemonic() ? kMovxAleSkips
                                                                      : pulses - fetches;
        for (int i = 0; i < skips && complete; ++i)
            complete = NextAleFall(&pos);
        if (skips > 0) last = complete ? pos : m_end;
        if (!complete || pos >= m_end) break;
        if (last == start) break;  // nothing moves (a bus setup without channels)
        AddInstructionItems(line, start, last, codeRow);
        // The export reads the first line at each address; a loop's later passes keep none.
        if (!m_codeAddresses.emplace(line.address, static_cast<int>(run.Lines().size()) - 1).second)
            run.DropCurrentLine();
    }
    FinishRun(codeRow, run);
    return TRUE;
}

void C8051Analyzer::AddInstructionItems(const C8051ListingLine& line, LONGLONG start, LONGLONG last,
                                        TextItemRow& codeRow)
{
    SetItemStart(start);
    SetItemEnd(last);
    SetItemKind(kDisassemblyKind);
    SetItemText(DisassemblyText(line));
    AddCurrentItem();
    codeRow.push_back({start, last, MachineCodeText(line), kMachineCodeKind});
}

void C8051Analyzer::FinishRun(TextItemRow& codeRow, C8051InstructionSet& run)
{
    // The machine-code row, when shown, comes before the disassembly row.
    if (m_context.setup.showMachineCode) AddResultRow(std::move(codeRow), 0);
    if (m_context.setup.showDisassembly) TakeCurrentRow();
    ExportListing(run);
}

void C8051Analyzer::ExportListing(C8051InstructionSet& run)
{
    m_exportState = ListingExportState::kNone;
    const C8051BusSetup& s = m_context.setup;
    if (!s.exportTxt && !s.exportBin) return;
    if (!exportConfirmed) {
        m_exportState = ListingExportState::kWaitingForConfirmation;
        vyn::ui::ShowStatusNotice(ExportWaitNotice(kPlugName, s.exportTxt ? s.txtPath : s.binPath, language));
        return;
    }
    C8051InstructionSet exported;
    BuildExportListing(run, m_codeAddresses, s.nopFill != 0, &exported);
    // Each file is written on its own: one that cannot be written does not stop the other.
    CString failures;
    auto write = [&](int wanted, const CString& path, const CString& content) {
        CString why;
        if (!wanted || WriteExportFile(path, content, &why)) return;
        VYN_TRACE("8051", "listing export: %s", why.GetString());
        failures += (failures.IsEmpty() ? "" : "; ") + why;
    };
    write(s.exportTxt, s.txtPath, ListingText(exported));
    write(s.exportBin, s.binPath, ListingImage(exported));
    m_exportState = failures.IsEmpty() ? ListingExportState::kWritten : ListingExportState::kFailed;
    if (failures.IsEmpty()) return;
    // Told once per analysis, whichever files failed.
    vyn::ui::ShowStatusNotice(ExportFailedNotice(kPlugName, failures, language));
    AfxMessageBox(kExportFailedBox, MB_OK | MB_ICONWARNING);
}

void C8051Analyzer::Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last)
{
    if (row < 0 || row >= GetResultRowCount()) return;
    const auto& items = Results()[static_cast<size_t>(row)].StoredItems();
    if (items.empty()) return;
    // The row's own colour follows the kind of its items; marks give each kind's item colour.
    const int rowColour =
        items[0].Kind == kMachineCodeKind ? m_settings.machineCodeColour : m_settings.disassemblyColour;
    const ItemBand band{DeviceSurface(dc), width, height, top, first, last};
    DrawResultRow(static_cast<size_t>(row), band, m_context.KindColours, rowColour);
}
