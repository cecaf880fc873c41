/*
 * Turns captured serial flash traffic into one timeline of commands, fields and errors. Decode
 * builds the opcode table of the chosen family, then calls ReadCommandFrame until the position
 * reaches the capture end. Each call takes a chip-select window, reads eight opcode bits through
 * ReadPhaseBits and walks the phases listed for that opcode, appending an item for each. The bus
 * indices from ApplySettings have to be in place before LoadBuses checks the readers, and Decode
 * samples through those same readers. Between calls, the position and m_afterFixedCommand carry
 * the state, because one window may hold several commands.
 */
#include "plugins/QuadSPI/QuadSpiDecoder.h"

#include <initializer_list>
#include <utility>

#include "SelectWindow.h"

namespace {

// Indexed by the Command values below, so both lists must keep the same order: RDARY is 1 and
// QUADADDR is 50. Slot 0 is null because no command has code 0.
constexpr const char* kCommandNames[kQuadSpiLastCommand + 1] = {
    nullptr,     "RDARY",    "DUALRD",      "QUADRD",     "BE4K",        "BE32K",        "BE64K",    "CE",
    "PROG",      "DUALWR",   "QUADWR",      "SUSPEND",    "RESUME",      "WREN",         "WRDI",     "PROTSEC",
    "UNPROTSEC", "GLOPROT",  "RDSECPROREG", "SECLOCK",    "FREESECLOCK", "RDSECLOCKREG", "PROGOTP",  "RDOTP",
    "RDSR",      "WRSR1",    "WRSR2",       "RDCOFREG",   "WRCOFREG",    "CHPRESET",     "RDID",     "POWDOWN",
    "RESUMPOW",  "WRSR",     "READ",        "FASTREAD",   "SE",          "PP",           "RES",      "BE",
    "REMS",      "RDSR1",    "RDSR2",       "ERASUSPEND", "ERARESUM",    "HPMODE",       "MODEREST", "RDUNQID",
    "JEDECID",   "DUALADDR", "QUADADDR",
};

// These values are stored as item codes in the timeline, so they must stay within 1 to
// kQuadSpiLastCommand and clear of the field codes, which begin at 52.
enum Command {
    RDARY = 1,
    DUALRD,
    QUADRD,
    BE4K,
    BE32K,
    BE64K,
    CE,
    PROG,
    DUALWR,
    QUADWR,
    SUSPEND,
    RESUME,
    WREN,
    WRDI,
    PROTSEC,
    UNPROTSEC,
    GLOPROT,
    RDSECPROREG,
    SECLOCK,
    FREESECLOCK,
    RDSECLOCKREG,
    PROGOTP,
    RDOTP,
    RDSR,
    WRSR1,
    WRSR2,
    RDCOFREG,
    WRCOFREG,
    CHPRESET,
    RDID,
    POWDOWN,
    RESUMPOW,
    WRSR,
    READ,
    FASTREAD,
    SE,
    PP,
    RES,
    BE,
    REMS,
    RDSR1,
    RDSR2,
    ERASUSPEND,
    ERARESUM,
    HPMODE,
    MODEREST,
    RDUNQID,
    JEDECID,
    DUALADDR,
    QUADADDR,
};

using L = QuadSpiPhaseLines;
// Building blocks for the tables. "In" and "Out" are seen from the flash: In travels on IO0, Out
// on IO1. A length of 0 makes the phase repeat as bytes until the window ends, so nothing listed
// after it would be read.
constexpr QuadSpiPhase Addr{L::kIo0, kQuadSpiAddr, 24};
constexpr QuadSpiPhase Dummy{L::kIo0, kQuadSpiDummy, 8};
constexpr QuadSpiPhase RegIn{L::kIo0, kQuadSpiRegVal, 8};
constexpr QuadSpiPhase RegOut{L::kIo1, kQuadSpiRegVal, 8};
constexpr QuadSpiPhase Id8{L::kIo1, kQuadSpiIdVal, 8};
constexpr QuadSpiPhase Id16{L::kIo1, kQuadSpiIdVal, 16};
constexpr QuadSpiPhase DataIn{L::kIo0, kQuadSpiSeriData, 0};
constexpr QuadSpiPhase DataOut{L::kIo1, kQuadSpiSeriData, 0};
constexpr QuadSpiPhase DataDual{L::kDual, kQuadSpiSeriData, 0};
constexpr QuadSpiPhase DataQuad{L::kQuad, kQuadSpiSeriData, 0};

struct Table {
    std::map<int, QuadSpiCommand> entries;
    // An opcode already in the table keeps its first entry.
    void Add(int opcode, int code, std::vector<QuadSpiPhase> phases)
    {
        entries.emplace(opcode, QuadSpiCommand{code, std::move(phases)});
    }
    // Gives several opcodes the same phases; each entry gets its own copy of the list.
    void AddAll(std::initializer_list<std::pair<int, int>> commands, const std::vector<QuadSpiPhase>& phases)
    {
        for (auto [opcode, code] : commands)
            Add(opcode, code, phases);
    }
};

// The phases fix how many rising edges pass before the data: 0x03 has 8 + 24 = 32, 0x0B adds a
// dummy byte for 40, and 0x1B adds two for 48.
void AtmelTable(Table& t)
{
    t.Add(0x1B, RDARY, {Addr, Dummy, Dummy, DataOut});
    t.Add(0x0B, RDARY, {Addr, Dummy, DataOut});
    t.Add(0x03, RDARY, {Addr, DataOut});
    t.Add(0x3B, DUALRD, {Addr, Dummy, DataDual});
    t.Add(0x6B, QUADRD, {Addr, Dummy, DataQuad});
    t.Add(0x02, PROG, {Addr, DataIn});
    t.Add(0xA2, DUALWR, {Addr, DataDual});
    t.Add(0x32, QUADWR, {Addr, DataQuad});
    t.AddAll({{0x20, BE4K}, {0x52, BE32K}, {0xD8, BE64K}, {0x36, PROTSEC}, {0x39, UNPROTSEC}}, {Addr});
    t.Add(0x3C, RDSECPROREG, {Addr, RegOut});
    t.Add(0x33, SECLOCK, {Addr, RegIn});
    t.Add(0x34, FREESECLOCK, {Addr, RegIn});
    t.Add(0x35, RDSECLOCKREG, {Addr, Dummy, RegOut});
    t.Add(0x05, RDSR, {RegOut, RegOut, RegOut});
    t.AddAll({{0x01, WRSR1}, {0x31, WRSR2}, {0x3E, WRCOFREG}}, {RegIn});
    t.Add(0x3F, RDCOFREG, {{L::kIo1, kQuadSpiRegVal, 0}});
    t.Add(0x9B, PROGOTP, {Addr, {L::kIo0, kQuadSpiRegVal, 0}});
    t.Add(0x77, RDOTP, {Addr, Dummy, RegOut});
    t.Add(0x9F, RDID, {Id8, Id8, Id8, Id8});
    t.AddAll({{0xF0, CHPRESET},
              {0x60, CE},
              {0xC7, CE},
              {0xB0, SUSPEND},
              {0xD0, RESUME},
              {0x06, WREN},
              {0x04, WRDI},
              {0xB9, POWDOWN},
              {0xAB, RESUMPOW}},
             {RegIn});
}

void MxicSpansionTable(Table& t, bool spansion)
{
    t.Add(0x05, RDSR, {{L::kIo1, kQuadSpiRegVal, 0}});
    t.Add(0x01, WRSR, {RegIn});
    t.Add(0x03, READ, {Addr, DataOut});
    t.Add(0x0B, FASTREAD, {Addr, Dummy, DataOut});
    t.Add(0x9F, RDID, {Id8, Id16});
    t.Add(0x02, PP, {Addr, DataIn});
    // 0x20 or 0xD8 becomes SE depending on the family. For Spansion 0xD8 stays free here and is
    // entered as BE below; adding it earlier would block that entry, since the first one wins.
    t.Add(spansion ? 0x20 : 0xD8, SE, {Addr});
    t.AddAll({{0xAB, RES}, {0x06, WREN}, {0x04, WRDI}, {0xC7, CE}, {0xB9, POWDOWN}}, {Dummy, Dummy, Dummy, Id8});
    if (!spansion) return;
    t.Add(0x90, REMS, {Dummy, Dummy, Dummy, Id8, Id8});
    t.Add(0x52, BE, {Addr});
    t.Add(0xD8, BE, {Addr});
}

void WinbondTable(Table& t)
{
    t.AddAll({{0x20, BE4K}, {0x52, BE32K}, {0xD8, BE64K}}, {Addr});
    t.Add(0x05, RDSR1, {{L::kIo1, kQuadSpiRegVal, 0}});
    t.Add(0x35, RDSR2, {{L::kIo1, kQuadSpiRegVal, 0}});
    t.Add(0x01, WRSR, {RegIn, Dummy});
    t.Add(0x03, READ, {Addr, DataOut});
    t.Add(0x0B, FASTREAD, {Addr, Dummy, DataOut});
    t.Add(0x3B, DUALRD, {Addr, Dummy, DataDual});
    t.Add(0x6B, QUADRD, {Addr, Dummy, DataQuad});
    t.Add(0xBB, DUALADDR, {{L::kDual, kQuadSpiAddr, 24}, DataDual});
    // Lengths are in bits, not clocks: on four lines the 24 address bits take 6 rising edges and
    // the 16 dummy bits take 4. The opcode before them is still read on IO0 alone.
    t.Add(0xEB, QUADADDR, {{L::kQuad, kQuadSpiAddr, 24}, {L::kQuad, kQuadSpiDummy, 16}, DataQuad});
    t.Add(0x02, PP, {Addr, DataIn});
    t.Add(0x32, QUADWR, {Addr, DataQuad});
    t.Add(0x20, SE, {Addr});  // not inserted: 0x20 is BE4K
    t.Add(0xA3, HPMODE, {Dummy, Dummy, Dummy});
    t.Add(0xAB, REMS, {Dummy, Dummy, Dummy, Id8});
    t.Add(0x90, RDID, {Addr, Id8, Id8});
    // The 64 ID bits are split into two phases because an item's value is passed on as an int,
    // which would drop the upper half of a single 64-bit phase.
    t.Add(0x4B, RDUNQID, {Dummy, Dummy, Dummy, Dummy, {L::kIo1, kQuadSpiIdVal, 32}, {L::kIo1, kQuadSpiIdVal, 32}});
    t.AddAll({{0x9F, JEDECID},
              {0x60, CE},
              {0xC7, CE},
              {0x06, WREN},
              {0x04, WRDI},
              {0x75, ERASUSPEND},
              {0x7A, ERARESUM},
              {0xB9, POWDOWN},
              {0xFF, MODEREST}},
             {Id8, Id16, Id8});
}

int BitsPerEdge(QuadSpiPhaseLines lines) { return lines == L::kQuad ? 4 : lines == L::kDual ? 2 : 1; }

// A data phase's code by the lines it travels on.
int FieldCode(const QuadSpiPhase& phase)
{
    // The tables mark data on any number of lines as kQuadSpiSeriData; only here does it become
    // the dual or quad item code. Address, dummy, register and ID phases keep their code whatever
    // their lines.
    if (phase.field != kQuadSpiSeriData) return phase.field;
    return phase.lines == L::kQuad ? kQuadSpiQuadData : phase.lines == L::kDual ? kQuadSpiDualData : kQuadSpiSeriData;
}

}  // namespace

const char* QuadSpiItemName(int code)
{
    // The range check keeps the array index valid; 0, 51 and codes above 59 fall through to null.
    if (code >= 1 && code <= kQuadSpiLastCommand) return kCommandNames[code];
    switch (code) {
    case kQuadSpiAddr: return "Addr";
    case kQuadSpiDummy: return "Dummy";
    case kQuadSpiSeriData: return "SeriData";
    case kQuadSpiDualData: return "DualData";
    case kQuadSpiQuadData: return "QuadData";
    case kQuadSpiRegVal: return "RegVal";
    case kQuadSpiIdVal: return "IDVal";
    case kQuadSpiError: return "Error";
    default: return nullptr;
    }
}

std::map<int, QuadSpiCommand> BuildCommandTable(int family)
{
    // An unknown family leaves the table empty, so every opcode read then ends as an error item.
    Table t;
    switch (family) {
    case kQuadSpiAtmel: AtmelTable(t); break;
    case kQuadSpiMxic: MxicSpansionTable(t, false); break;
    case kQuadSpiSpansion: MxicSpansionTable(t, true); break;
    case kQuadSpiWinbond: WinbondTable(t); break;
    default: break;
    }
    return t.entries;
}

void CQuadSpiDecoder::ApplySettings(const CQuadSpiSettings& s)
{
    chipSelect.busIndex = s.chipSelectBus;
    clock.busIndex = s.clockBus;
    io[0].busIndex = s.io0Bus;
    io[1].busIndex = s.io1Bus;
    io[2].busIndex = s.io2Bus;
    io[3].busIndex = s.io3Bus;
}

BOOL CQuadSpiDecoder::LoadBuses(const DecodeContext& context)
{
    // All six lines are checked whatever the family, and the first one that fails ends the check.
    for (CBusReader* reader : {&chipSelect, &clock, &io[0], &io[1], &io[2], &io[3]})
        if (!CheckBusWidth(*reader, 1, context)) return FALSE;
    return TRUE;
}

BOOL CQuadSpiDecoder::Decode(const CQuadSpiSettings& settings, const DecodeContext& context)
{
    items.Clear();
    m_captureEnd = context.end;
    m_table = BuildCommandTable(settings.family);
    // Cleared so that a flag left by an earlier run cannot affect the first window of this one.
    m_afterFixedCommand = false;
    LONGLONG position = 0;
    // The result of ReadCommandFrame is not looked at: a bad frame leaves its error item and
    // decoding goes on behind it. Only the position ends the loop.
    while (position < m_captureEnd)
        ReadCommandFrame(&position);
    return TRUE;
}

// Returns true only when all the bits were read, with the position left on the last rising edge.
// The next phase starts there, and its SeekLow first leaves that high level so the edge is not
// counted twice. On failure the value may hold part of the bits and must not be used.
bool CQuadSpiDecoder::ReadPhaseBits(LONGLONG* position, LONGLONG limit, int bits, QuadSpiPhaseLines lines, bool skip,
                                    unsigned long long* value) const
{
    *value = 0;
    if (bits <= 0) return false;
    const int width = BitsPerEdge(lines);
    // The lines are sampled on rising clock edges, where the clock then stands high: after the
    // first, the next rise is two changes on.
    if (!clock.SeekLow(position)) {
        *position = m_captureEnd;
        return false;
    }
    // Counts bits, not edges: 8 bits take 8 edges on one line, 4 on two and 2 on four.
    for (int read = 0; read < bits; read += width) {
        ChannelMask levels;  // every line at the rising edge
        if ((read > 0 && !clock.Next(position)) || !clock.NextSample(position, &levels)) {
            *position = m_captureEnd;
            return false;
        }
        // An edge exactly at the limit still counts; a later one belongs to what follows, so the
        // position is pulled back to the limit.
        if (*position > limit) {
            *position = limit;
            return false;
        }
        // Dummy edges are still counted and checked against the limit, but the value stays 0.
        if (skip) continue;
        // One line, or the highest of the lines first: IO1 then IO0; IO3 down to IO0.
        const int first = lines == L::kIo1 ? 1 : width - 1;
        const int last = lines == L::kIo1 ? 1 : 0;
        for (int line = first; line >= last; --line)
            *value = (*value << 1) | (io[line].ComposeValue(levels) != 0 ? 1 : 0);
    }
    return true;
}

// Closes a frame that cannot be decoded: the error item runs from the given start to the window
// end, and the position moves there too, so the rest of the window is skipped. Items already
// appended for the frame stay.
void CQuadSpiDecoder::Fail(LONGLONG start, LONGLONG frameEnd, LONGLONG* position)
{
    items.Append(kQuadSpiError, 0, start, frameEnd);
    *position = frameEnd;
}

bool CQuadSpiDecoder::ReadCommandFrame(LONGLONG* position)
{
    LONGLONG frameEnd = 0;
    if (!NextSelectWindow(chipSelect, position, m_captureEnd, &frameEnd)) return false;
    const LONGLONG frameStart = *position;
    // After a command of fixed length the window may go on without a clock: nothing more in it.
    LONGLONG next = *position;
    // Without this check, a window held open after a complete command, such as an erase with its 8
    // + 24 clocks, would fail the next opcode read and get an error item. If a clock does rise
    // before the window ends, a new opcode is expected, and fewer than eight rises give an error.
    if (m_afterFixedCommand && (!clock.NextRise(&next) || next > frameEnd)) {
        m_afterFixedCommand = false;
        *position = frameEnd;
        return true;
    }
    m_afterFixedCommand = false;
    unsigned long long opcode = 0;
    if (!ReadPhaseBits(position, frameEnd, 8, L::kIo0, false, &opcode)) {
        Fail(frameStart, frameEnd, position);
        return false;
    }
    const auto entry = m_table.find(static_cast<int>(opcode));
    // The phases of an unknown opcode are unknown too, so the error covers the frame from its
    // start, opcode included.
    if (entry == m_table.end()) {
        Fail(frameStart, frameEnd, position);
        return false;
    }
    const QuadSpiCommand& command = entry->second;
    // The opcode is kept as the value because several can share one code: 0x60 and 0xC7 are both
    // CE.
    items.Append(command.code, static_cast<int>(opcode), frameStart, *position);
    for (const QuadSpiPhase& phase : command.phases) {
        const bool dummy = phase.field == kQuadSpiDummy;
        if (phase.bits == 0) {
            // Bytes up to the frame end; a partial last byte is dropped.
            unsigned long long byte = 0;
            // ReadPhaseBits moves the position, so the start of each byte is saved beforehand and
            // renewed after each append.
            for (LONGLONG start = *position;
                 *position < frameEnd && ReadPhaseBits(position, frameEnd, 8, phase.lines, false, &byte);
                 start = *position)
                items.Append(FieldCode(phase), static_cast<int>(byte), start, *position);
            *position = frameEnd;
            return true;
        }
        const LONGLONG start = *position;
        unsigned long long value = 0;
        // A window that closes inside a phase gives an error from that phase's start only; the
        // command and its finished phases remain in the timeline.
        if (!ReadPhaseBits(position, frameEnd, phase.bits, phase.lines, dummy, &value)) {
            Fail(start, frameEnd, position);
            return false;
        }
        items.Append(FieldCode(phase), static_cast<int>(value), start, *position);
    }
    // A command of fixed length: further clocks in the same frame start a new command.
    m_afterFixedCommand = true;
    return true;
}
