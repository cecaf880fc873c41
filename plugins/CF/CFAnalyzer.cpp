/*
 * Turns a capture of a CompactFlash card's True IDE bus into rows of timed items: bus values, ATA
 * commands, register accesses and strobe timing. Analyze finds the strobes, has DecodeAll make one
 * value row for each output row, and then lets DecodeCommands derive the other rows. That step
 * takes row 0 as the address and row 1 as the data, so hidden value rows are removed only after
 * it. An item carries a number, either a bus value or an index into a shared text table, which
 * ItemText resolves for drawing and lookups. SerializeState stores and restores the settings,
 * colours and output rows.
 */
#include "CFAnalyzer.h"

#include <algorithm>

#include "framework/ItemDrawing.h"
#include "framework/PlugRows.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace {

constexpr LONGLONG kStrobeSlack = 10;  // a strobe may fall this many samples after its address value
constexpr int kCommandReach = 6;       // a command with seven accesses before it also covers six of them
// These three texts have to match, letter for letter, what DecodeRegisterAccesses builds from
// "Read " or "Write " and a name in AtaRegisterNames. Equal text gets an equal code, and the code
// is what gets compared; renaming a register in just one place would silently stop commands or
// transfers from being found.
constexpr char kCommandRegister[] = "Write COMMAND REG";
constexpr char kReadData[] = "Read DATA REG";
constexpr char kWriteData[] = "Write DATA REG";

// Writes the words in order with no count before them, so the number of words in a mask is part of
// the record's layout. LoadMaskWords has to read exactly as many.
void StoreMaskWords(CArchive& ar, const ChannelMask& mask)
{
    for (DWORD word : mask.Words)
        ar << word;
}

ChannelMask LoadMaskWords(CArchive& ar)
{
    ChannelMask mask;
    for (DWORD& word : mask.Words)
        ar >> word;
    return mask;
}

// The channels whose levels make a bus value: the mask's lowest 32, the lowest first (bit 0).
std::vector<int> ValueChannels(const ChannelMask& mask)
{
    // Walking the channels upwards leaves the list sorted, which the reader below needs to tell
    // neighbours from the first and last entry. The limit of 32 matches the bits of a DWORD;
    // higher channels of the mask add nothing to the value.
    std::vector<int> channels;
    for (size_t c = 0; c < ChannelMask::size() && channels.size() < 32; ++c)
        if (mask.test(c)) channels.push_back(static_cast<int>(c));
    return channels;
}

// A bus value read from whole samples: the levels of its channels (the lowest 32 of the mask),
// the lowest channel becoming bit 0. Channels that lie side by side in one word of the sample (the
// usual wiring) are read with one shift.
class CBusValueReader {
public:
    explicit CBusValueReader(const ChannelMask& mask) : m_channels(ValueChannels(mask))
    {
        // An empty mask has no first channel to ask for. The reader then stays on the slow path
        // with nothing to loop over and gives 0.
        if (m_channels.empty()) return;
        const int first = m_channels.front();
        const int last = m_channels.back();
        // The list is sorted and free of duplicates, so the span equals the count exactly when
        // there is no gap: channels 40 to 47 give 47 - 40 + 1 = 8. They lie in word 1, with shift
        // 8 and mask 0xFF. A group that crosses a word boundary cannot be read with one shift and
        // keeps the slow path.
        const bool adjacent = last - first + 1 == static_cast<int>(m_channels.size());
        if (!adjacent || first / 32 != last / 32) return;
        m_word = first / 32;
        m_shift = first % 32;
        // A full 32 channels need their own case, because shifting a 32-bit value by 32 is
        // undefined in C++.
        m_mask = m_channels.size() == 32 ? ~DWORD{0} : (DWORD{1} << m_channels.size()) - 1;
    }
    DWORD operator()(const ChannelMask& sample) const
    {
        if (m_word >= 0) return (sample.Words[m_word] >> m_shift) & m_mask;
        DWORD value = 0;
        // The place in the list, not the channel number, decides the bit: channels 3, 5 and 9
        // become bits 0, 1 and 2.
        for (size_t bit = 0; bit < m_channels.size(); ++bit)
            value |= static_cast<DWORD>(sample.test(static_cast<size_t>(m_channels[bit]))) << bit;
        return value;
    }

private:
    std::vector<int> m_channels;
    int m_word = -1;  // the word holding them all side by side, else -1
    int m_shift = 0;
    DWORD m_mask = 0;
};

// Also the size of the two arrays that DecodeAll keeps on the stack.
constexpr int kChangeBatch = 64;  // changes read from the source at once

}  // namespace

// The order matters where one address has two entries: DecodeRegisterAccesses takes the first
// whose strobe fits, so reading is tried first for most registers, but writing for 0x17 and 0x0E.
// The list of access codes built there runs parallel to this table.
const std::vector<AtaRegisterName>& AtaRegisterNames()
{
    static const std::vector<AtaRegisterName> names{
        {0x10, kCfRead, "DATA REG"},          {0x10, kCfWrite, "DATA REG"},
        {0x11, kCfRead, "ERROR REG"},         {0x11, kCfWrite, "FEATURE REG"},
        {0x12, kCfRead, "SECTOR COUNT REG"},  {0x12, kCfWrite, "SECTOR COUNT REG"},
        {0x13, kCfRead, "SECTOR REG"},        {0x13, kCfWrite, "SECTOR REG"},
        {0x14, kCfRead, "CYLINDER LOW REG"},  {0x14, kCfWrite, "CYLINDER LOW REG"},
        {0x15, kCfRead, "CYLINDER HIGH REG"}, {0x15, kCfWrite, "CYLINDER HIGH REG"},
        {0x16, kCfRead, "DEVICE HEAD REG"},   {0x16, kCfWrite, "DEVICE HEAD REG"},
        {0x17, kCfWrite, "COMMAND REG"},      {0x17, kCfRead, "STATUS REG"},
        {0x0E, kCfWrite, "CONTROL REG"},      {0x0E, kCfRead, "ASTATUS REG"},
    };
    return names;
}

// Searched from the front for an exact match, so the entries need no order, but a code should
// appear once, as a second entry would not be reached. A data value not listed here yields no
// command item.
const std::vector<AtaCommandName>& AtaCommandNames()
{
    static const std::vector<AtaCommandName> names{
        {0x08, "RESET"},
        {0x10, "RECALIBRATE"},
        {0x20, "READ"},
        {0x30, "WRITE"},
        {0x40, "VERIFY"},
        {0x70, "SEEK"},
        {0x90, "DIAGNOSE"},
        {0x91, "SET DRIVE PARAMETERS"},
        {0xC4, "READ MULTIPLE"},
        {0xC5, "WRITE MULTIPLE"},
        {0xC6, "SET MULTIPLE"},
        {0xC8, "READ DMA"},
        {0xCA, "WRITE DMA"},
        {0xDA, "GET MEDIA STATUS"},
        {0xE0, "STANDBY IMMEDIATE"},
        {0xE1, "IDLE IMMEDIATE"},
        {0xEF, "SETFEATURES"},
        {0xEC, "IDENTIFY"},
        {0xED, "MEDIA EJECT"},
    };
    return names;
}

// As with the other name and description methods, the caller's buffer has to hold kPlugTextSize
// characters, the limit given to CopyText.
void CCFAnalyzer::GetChineseName(char* text) { CopyText(text, kPlugTextSize, "CF卡协议分析"); }

void CCFAnalyzer::GetChineseDescription(char* text)
{
    CopyText(
        text, kPlugTextSize,
        "CF卡True IDE模式解码插件详细的对在True IDE模式下操作CF卡的时序作分析，具体的分析出读写设备寄存器、分析读"
        "写寄存器的数据内容、分析操作CF卡的ATA命令及其参数、解释读写时序并以图形的方式形象描绘出来。支持CF+协议。");
}

void CCFAnalyzer::GetEnglishDescription(char* text)
{
    CopyText(
        text, kPlugTextSize,
        "CF card True IDE mode analysis plug-in can perform detailed timing analysis to the CF card data under the "
        "True IDE mode,finding out the read/write operations to the device register,the ATA commands and their "
        "parameters.Support CF plus version.");
}

void CCFAnalyzer::GetEnglishName(char* text) { CopyText(text, kPlugTextSize, "CF Card Analysis"); }

// Reads from the last character backwards, each place weighing sixteen times the one before. A
// character other than 0-9 and A-F counts as a zero digit but still takes up its place: "0x1F"
// gives 31, and lower-case letters count as zero. Empty text gives 0. From the ninth place on the
// weight has been shifted out to 0, so only the last eight characters matter.
int CCFAnalyzer::ParseHexDigits(const CString& text)
{
    unsigned value = 0, weight = 1;
    for (int i = text.GetLength() - 1; i >= 0; --i, weight <<= 4) {
        const char c = text[i];
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                      : 0;
        value += digit * weight;
    }
    return static_cast<int>(value);
}

// An empty row is refused and takes no number, and the false result tells the caller not to report
// it. Whether the ends ascend is worked out once here, before the items are moved away, so that
// FirstDrawnItem need not test it at each drawing.
bool CCFAnalyzer::AppendResultRow(CfItemRow&& row, int style)
{
    if (row.empty()) return false;
    const bool endsAscend =
        std::is_sorted(row.begin(), row.end(), [](const CfItem& a, const CfItem& b) { return a.End < b.End; });
    m_rows.push_back({std::move(row), style, endsAscend});
    return true;
}

// The rows behind the removed one move down by one, so row numbers held by the caller are out of
// date afterwards.
void CCFAnalyzer::RemoveResultRow(int row)
{
    if (row < 0 || row >= GetResultRowCount()) return;
    m_rows.erase(m_rows.begin() + row);
}

void CCFAnalyzer::ClearResults()
{
    m_rows.clear();
    m_texts.clear();  // no item refers to them any more
    m_textCodes.clear();
}

// Gives each different text one number, its index in m_texts. The candidate index is the table's
// size before the insertion, so a new text is appended at exactly that place, while a known text
// returns its old number. Items can thus be compared by code instead of by string.
DWORD CCFAnalyzer::TextCode(const CString& text)
{
    const auto [entry, added] = m_textCodes.try_emplace(text.str(), static_cast<DWORD>(m_texts.size()));
    if (added) m_texts.push_back(text);
    return entry->second;
}

CString CCFAnalyzer::ItemText(const CfItem& item) const
{
    if (item.Kind != kCfValueItem) return m_texts[item.Code];
    // The value in upper-case hexadecimal without leading zeros, as "%X" writes it.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Eight digits are enough for a 32-bit value. They are filled in from the right: for 0x1F, F
    // goes to place 7 and 1 to place 6, and the result begins at 8 - 2 = 6.
    char digits[8];
    int count = 0;
    DWORD value = item.Code;
    // The test comes after the first digit, so that a value of 0 is written as "0" and not as
    // empty text.
    do {
        digits[7 - count++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    return CString(digits + 8 - count, count);
}

// Uses a checked access: a row number out of range, a negative one included, throws
// std::out_of_range, unlike ResultRowStyle and ItemTextAt, which return a fallback.
TextItemRow CCFAnalyzer::ResultRowItems(int row) const
{
    TextItemRow items;
    for (const CfItem& item : m_rows.at(static_cast<size_t>(row)).items)
        items.push_back({item.Start, item.End, ItemText(item), item.Kind});
    return items;
}

int CCFAnalyzer::ResultRowStyle(int row) const
{
    return row >= 0 && row < GetResultRowCount() ? m_rows[static_cast<size_t>(row)].style : kCfOutlined;
}

// Looks up the two strobes by bus name and takes their masks from this capture, overwriting those
// held in the settings. If several buses share a name, the last one counts. Both strobes have to
// be found, or Analyze stops before decoding.
BOOL CCFAnalyzer::ResolveStrobes()
{
    if (!ResolveOutputRows()) return FALSE;
    bool iord = false, iowr = false;
    if (m_captureInfo != nullptr && m_captureInfo->Buses != nullptr)
        for (const PlugBusEntry& bus : *m_captureInfo->Buses) {
            if (bus.Name == m_settings.iordName) m_settings.iordMask = bus.Mask, iord = true;
            if (bus.Name == m_settings.iowrName) m_settings.iowrMask = bus.Mask, iowr = true;
        }
    if (!iord || !iowr)
        VYN_TRACE("cf", "analysis refused: the strobe %s is not a bus of the capture",
                  (!iord ? m_settings.iordName : m_settings.iowrName).GetString());
    return iord && iowr;
}

BOOL CCFAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    m_captureInfo = info;
    if (!BeginAnalysis(info, out, source)) return FALSE;
    ClearResults();
    // These two are members filled by appending, so items left from an earlier run would otherwise
    // mix with the new ones.
    m_registerRow.clear();
    m_timingRow.clear();
    if (!ResolveStrobes()) return FALSE;
    struct Reported {
        int position;
        CString name;
    };
    std::vector<Reported> reported;
    int decoded = 0;
    for (int r = 0; r < GetOutputRowCount(); ++r) {
        // DecodeAll takes its channels from this member, so it has to be set before each call. The
        // first output row without channels ends the loop, and the rows after it are not decoded
        // either.
        m_decodeMask = GetOutputRowMask(r);
        if (m_decodeMask.none()) break;
        if (DecodeAll(info)) ++decoded;
        reported.push_back({GetOutputRowPosition(r), GetOutputRowName(r)});
    }
    if (decoded > 0) {
        // The derived rows are placed by the value rows they explain: commands at the data row's
        // position, register accesses and timing at the address row's. With only an address row
        // the data position is -1.
        const int addressPosition = reported[0].position;
        const int dataPosition = reported.size() > 1 ? reported[1].position : -1;
        bool commandRow = false, registerRow = false, timingRow = false;
        // DecodeCommands appends its rows in the order command, register, timing. The lines below
        // report them in that same order, so that each reported name keeps the number of its
        // result row.
        DecodeCommands(&commandRow, &registerRow, &timingRow);
        if (commandRow) reported.push_back({dataPosition, "DataCmd"});
        if (registerRow) reported.push_back({addressPosition, "AddrCmd"});
        if (timingRow) reported.push_back({addressPosition, "Time"});
    }
    // The value rows that are not to be shown go, the address row first.
    const bool addressRemoved = !m_settings.showAddressValues && !reported.empty();
    // The removal waits until here because the command decoding reads both value rows. The same
    // index is dropped from both lists to keep them in step.
    if (addressRemoved) {
        reported.erase(reported.begin());
        RemoveResultRow(0);
    }
    if (!m_settings.showDataValues && decoded > 1) {
        // Once the address row is gone, the data row has moved from index 1 to 0.
        const int dataRow = addressRemoved ? 0 : 1;
        reported.erase(reported.begin() + dataRow);
        RemoveResultRow(dataRow);
    }
    for (const Reported& row : reported)
        if (!AddRow(out, row.position, row.name)) break;
    return TRUE;
}

// Turns the bus selected by m_decodeMask into runs of equal value. With 5 on samples 0 to 9 and 7
// on samples 10 to 19, the items are 0 to 10 with value 5 and 10 to 19 with value 7. An empty
// capture yields no item and FALSE.
BOOL CCFAnalyzer::DecodeAll(const PlugCaptureInfo*)
{
    ISampleSource* source = Source();
    const LONGLONG end = CaptureEnd();
    const CBusValueReader busValue(m_decodeMask);
    CfItemRow row;
    // A run of one value ends where the next begins (they share that sample); the last run ends
    // at the capture's last sample. Each change's sample gives the next run's value. The changes
    // are read a batch at a time: the source's walk then costs one call per batch.
    DWORD value = end > 0 ? busValue(source->GetSample(0)) : 0;
    LONGLONG start = 0;
    LONGLONG positions[kChangeBatch];
    ChannelMask samples[kChangeBatch];
    // NextChanges moves pos forward itself, so each round goes on where the last batch stopped; a
    // batch of zero ends the walk.
    for (LONGLONG pos = 0; end > 0;) {
        const int found = source->NextChanges(&pos, m_decodeMask, positions, samples, kChangeBatch);
        for (int k = 0; k < found; ++k) {
            const DWORD next = busValue(samples[k]);
            // A change need not alter the value: in a mask of more than 32 channels the upper ones
            // are watched but not read. Skipping such changes keeps one run from being split, and
            // the position test prevents runs of no length.
            if (next == value || positions[k] <= start) continue;
            row.push_back({start, positions[k], value, static_cast<BYTE>(kCfValueItem)});
            start = positions[k];
            value = next;
        }
        if (found == 0) break;
    }
    // Closes the run still open at the end. For a bus that never changes this is the only item.
    if (start < end) row.push_back({start, end - 1, value, static_cast<BYTE>(kCfValueItem)});
    return AppendResultRow(std::move(row), kCfOutlined) ? TRUE : FALSE;
}

// Moves pos to the next place where the strobe has the wanted level. A position of 0 or less is
// refused, so an address value that begins at sample 0 yields no register access.
bool CCFAnalyzer::SeekStrobe(const ChannelMask& mask, LONGLONG* pos, bool high)
{
    if (*pos <= 0) return false;
    return (high ? SeekHigh(mask, pos) : SeekLow(mask, pos)) != FALSE;
}

// Matches each address value with a register and then with the strobe of that register's
// direction. A strobe that falls and rises again makes one access item, which spans the whole
// address value rather than just the strobe. Without an address row there is nothing to do.
void CCFAnalyzer::DecodeRegisterAccesses()
{
    if (!m_settings.registerDecode || GetResultRowCount() == 0) return;
    // Each register's access text and the timing texts, once.
    const std::vector<AtaRegisterName>& registers = AtaRegisterNames();
    // Holds one code for each table entry, at the same index, so the loop below handles no
    // strings.
    std::vector<DWORD> accessCodes;
    for (const AtaRegisterName& entry : registers)
        accessCodes.push_back(TextCode(CString(entry.direction == kCfRead ? "Read " : "Write ") + entry.name));
    for (int direction : {kCfRead, kCfWrite}) {
        const CString prefix = direction == kCfRead ? "Read " : "Write ";
        // Index 0 is for reading and 1 for writing; AddTimingItems chooses the same way.
        DWORD* codes = m_timingCodes[direction == kCfRead ? 0 : 1];
        codes[0] = TextCode(prefix + "Adjust Time");     // address valid to strobe fall
        codes[1] = TextCode(prefix + "Data Time");       // strobe low
        codes[2] = TextCode(prefix + "Data Keep Time");  // strobe rise to address change
    }
    // At most one access an address value, three intervals an access.
    m_registerRow.reserve(m_rows[0].items.size());
    if (m_settings.timing) m_timingRow.reserve(3 * m_rows[0].items.size());
    for (const CfItem& address : m_rows[0].items) {
        // The whole bus value is compared with the table, so a further channel in the address mask
        // that is high makes the match fail.
        const int value = static_cast<int>(address.Code);
        for (size_t e = 0; e < registers.size(); ++e) {
            const AtaRegisterName& entry = registers[e];
            if (entry.address != value) continue;
            const bool read = entry.direction == kCfRead;
            const ChannelMask& strobe = read ? m_settings.iordMask : m_settings.iowrMask;
            LONGLONG fall = address.Start;
            // With an address value ending at sample 200, a fall at 209 still belongs to it and
            // one at 210 does not. Failing here moves on to the next table entry, which lets the
            // other direction of the same address be tried.
            if (!SeekStrobe(strobe, &fall, false) || fall >= address.End + kStrobeSlack) continue;
            LONGLONG rise = fall;
            if (!SeekStrobe(strobe, &rise, true)) break;  // a strobe that never rises names no access
            m_registerRow.push_back({address.Start, address.End, accessCodes[e], static_cast<BYTE>(kCfRegisterItem)});
            AddTimingItems(address.Start, fall, rise, address.End, entry.direction);
            break;
        }
    }
}

// The four instants are address start, strobe fall, strobe rise and address end, and neighbouring
// intervals share an instant. With 100, 120, 160 and 180 the items last 20, 40 and 20 samples.
void CCFAnalyzer::AddTimingItems(LONGLONG t0, LONGLONG t1, LONGLONG t2, LONGLONG t3, int direction)
{
    if (!m_settings.timing) return;
    const DWORD* codes = m_timingCodes[direction == kCfRead ? 0 : 1];
    const BYTE kind = kCfTimingItem;
    m_timingRow.push_back({t0, t1, codes[0], kind});
    m_timingRow.push_back({t1, t2, codes[1], kind});
    m_timingRow.push_back({t2, t3, codes[2], kind});
}

// Builds the register accesses first, since the commands are found by comparing data values with
// them. Trimming the data row needs both value rows and at least one access; otherwise that row
// stays as decoded. The register row is moved into the results only at the end, because the steps
// before it still read it through the reference.
void CCFAnalyzer::DecodeCommands(bool* commandRow, bool* registerRow, bool* timingRow)
{
    DecodeRegisterAccesses();
    const CfItemRow& registers = m_registerRow;
    if (GetResultRowCount() > 1 && !m_rows[1].items.empty() && m_settings.commandDecode && !registers.empty()) {
        CfItemRow commands;
        const DWORD commandRegister = TextCode(kCommandRegister);
        // Only the data values seen during register accesses stay, cut at the access's end. Both
        // rows run in time order and the accesses do not overlap, so one pass over each serves:
        // the accesses ending before a value cannot hold it nor any later one. The kept values
        // move down in place (no second row of fresh memory).
        CfItemRow& data = m_rows[1].items;
        size_t kept = 0, r = 0;
        // Taken by copy because the loop writes into the row it walks. The write index cannot pass
        // the read index, so no unread value is overwritten.
        for (CfItem d : data) {
            // The two samples of tolerance let an access begin slightly after the data value. For
            // a value starting at 100, an access ending at 101 is passed over while one ending at
            // 102 is kept; an access starting at 102 is accepted, one starting at 103 is not.
            while (r < registers.size() && registers[r].End < d.Start + 2)
                ++r;
            if (r == registers.size() || registers[r].Start > d.Start + 2 || registers[r].Start > d.End) continue;
            // Data that stays on the bus after the access is cut off here, so the item shows only
            // the part belonging to the access.
            d.End = std::min(d.End, registers[r].End);
            data[kept++] = d;
        }
        // What lies beyond the kept items is left over from moving them down. Even if nothing is
        // kept, the row itself stays as number 1, which the removal in Analyze relies on.
        while (data.size() > kept)
            data.pop_back();
        size_t from = 0;
        for (const CfItem& d : data) {
            const int code = static_cast<int>(d.Code);
            const auto command = std::find_if(AtaCommandNames().begin(), AtaCommandNames().end(),
                                              [code](const AtaCommandName& c) { return c.code == code; });
            // The ends of the kept values ascend, so an access that ends before this one cannot
            // cover a later value, and the index need not go back.
            while (from < registers.size() && registers[from].End < d.End)
                ++from;
            if (command == AtaCommandNames().end()) continue;
            // Stricter than the trimming above: the access has to contain the data value
            // completely, without the two samples of tolerance.
            for (size_t j = from; j < registers.size() && registers[j].Start <= d.Start; ++j) {
                const CfItem& access = registers[j];
                if (access.End < d.End || access.Code != commandRegister) continue;
                // With enough accesses before it the command shows its set-up accesses too.
                const bool reach = j > kCommandReach;
                // With the command at index 7, the item starts at access 1 and so covers six
                // accesses and the command itself. At index 6 or lower it covers just the data
                // value, and its text lacks the word "Command".
                commands.push_back({reach ? registers[j - kCommandReach].Start : d.Start, d.End,
                                    TextCode(CString(command->name) + (reach ? " Command" : "")),
                                    static_cast<BYTE>(kCfCommandItem)});
                break;
            }
        }
        // The length item is added behind the commands although it may lie earlier in time, and
        // command items may overlap. The ends in this row therefore need not ascend.
        MeasureTransfer(registers, commands);
        *commandRow = AppendResultRow(std::move(commands), kCfFilled);
    }
    *registerRow = AppendResultRow(std::move(m_registerRow), kCfFilled);
    *timingRow = *registerRow && AppendResultRow(std::move(m_timingRow), kCfOutlined);
}

// Adds one item with the size of the first data transfer. The run ends at the first access of
// another kind, even if data accesses follow later: 256 reads in a row give "Read Data Length is
// 512 Bytes". Without a data-register access nothing is added.
void CCFAnalyzer::MeasureTransfer(const CfItemRow& registers, CfItemRow& commands)
{
    // The first run of data-register accesses of one direction, two bytes an access.
    const DWORD readData = TextCode(kReadData), writeData = TextCode(kWriteData);
    const auto first = std::find_if(registers.begin(), registers.end(),
                                    [&](const CfItem& r) { return r.Code == readData || r.Code == writeData; });
    if (first == registers.end()) return;
    const auto after =
        std::find_if(first, registers.end(), [&first](const CfItem& r) { return r.Code != first->Code; });
    // The run holds at least its first access, so there is an element before its end to take the
    // end time from.
    const LONGLONG start = first->Start, end = std::prev(after)->End;
    if (start <= 0 || end <= 0) return;
    CString text;
    text.Format("%s Data Length is %d Bytes", first->Code == readData ? "Read" : "Write",
                static_cast<int>(after - first) * 2);
    commands.push_back({start, end, TextCode(text), static_cast<BYTE>(kCfLengthItem)});
}

// Returns the text of the first item that covers both a and b. Items of the command row can
// overlap, and there the row's order decides. When nothing fits, the caller's text is left
// untouched.
BOOL CCFAnalyzer::ItemTextAt(int row, LONGLONG a, LONGLONG b, CString* text) const
{
    if (row < 0 || row >= GetResultRowCount()) return FALSE;
    for (const CfItem& item : m_rows[static_cast<size_t>(row)].items) {
        if (item.Start > a || item.End < b) continue;
        *text = ItemText(item);
        return TRUE;
    }
    return FALSE;
}

size_t CCFAnalyzer::FirstDrawnItem(const CfResultRow& resultRow, LONGLONG first)
{
    // Found by halving where the ends ascend, as in all rows but the command row.
    const CfItemRow& row = resultRow.items;
    if (!resultRow.endsAscend) return FirstItemReaching(row, first);
    // With ends at 10, 20 and 30 and a window starting at 20, the result is index 1: an item that
    // ends exactly at the window's start is still drawn. If every item ends earlier, the result is
    // the row's size.
    const auto before = [first](const CfItem& item) { return item.End < first; };
    return static_cast<size_t>(std::partition_point(row.begin(), row.end(), before) - row.begin());
}

void CCFAnalyzer::Draw(int row, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last)
{
    ItemBand band;
    if (width <= 0 || !BeginDraw(row, dc, width, height, top, first, last, &band)) return;
    // Rows numbered beyond the declared output rows have no colour of their own and take the
    // default.
    const int colour = row < GetOutputRowCount() ? GetOutputRowColour(row) : kCfDefaultRowColour;
    const CfResultRow& resultRow = m_rows[static_cast<size_t>(row)];
    DrawItemsFrom(
        band, resultRow.items, FirstDrawnItem(resultRow, first), [this](const CfItem& item) { return ItemText(item); },
        KindColours(), colour, ResultRowStyle(row) == kCfFilled);
}

// The two counts come from the caller and are not written here, so loading needs the same numbers
// that were in force when storing. Both halves have to keep the same order of fields, as nothing
// in the record marks where one begins.
void CCFAnalyzer::SerializeState(CArchive* ar, int marks, int rows)
{
    CFSettings& s = m_settings;
    if (ar->IsStoring()) {
        *ar << s.showAddressValues << s.registerDecode << s.showDataValues << s.commandDecode << s.timing;
        StoreMaskWords(*ar, s.iordMask);
        StoreMaskWords(*ar, s.iowrMask);
        *ar << s.iordName << s.iowrName;
        // Storing stops at the colours that exist even if the caller asks for more; the rows below
        // are limited in the same way.
        for (int m = 0; m < marks && m < static_cast<int>(KindColours().size()); ++m) {
            const KindColour& mark = KindColours()[static_cast<size_t>(m)];
            *ar << static_cast<DWORD>(mark.Colour) << static_cast<BYTE>(mark.Kind);
        }
        for (int r = 0; r < rows && r < GetOutputRowCount(); ++r) {
            *ar << GetOutputRowColour(r);
            StoreMaskWords(*ar, GetOutputRowMask(r));
            *ar << GetOutputRowPosition(r) << GetOutputRowName(r) << OutputRows()[static_cast<size_t>(r)].BusName;
        }
        return;
    }
    // Checked before anything is read, so counts beyond the limits cannot drive the loops below,
    // and the analyzer is still unchanged when the exception leaves.
    if (marks < 0 || marks > kCfMaxMarks || rows < 0 || rows > kCfMaxOutputRows) {
        VYN_TRACE("cf", "settings refused: %d colours and %d rows (at most %d and %d)", marks, rows, kCfMaxMarks,
                  kCfMaxOutputRows);
        throw CArchiveException(CArchiveException::badIndex);
    }
    // Everything is read into local objects first. If the archive throws halfway, the present
    // settings, colours and rows remain as they were.
    CFSettings loaded;
    *ar >> loaded.showAddressValues >> loaded.registerDecode >> loaded.showDataValues >> loaded.commandDecode >>
        loaded.timing;
    loaded.iordMask = LoadMaskWords(*ar);
    loaded.iowrMask = LoadMaskWords(*ar);
    *ar >> loaded.iordName >> loaded.iowrName;
    std::vector<KindColour> colours;
    for (int m = 0; m < marks; ++m) {
        DWORD colour = 0;
        BYTE kind = 0;
        *ar >> colour >> kind;
        // The record holds the colour before the kind, while KindColour takes the kind first.
        colours.push_back({kind, static_cast<int>(colour)});
    }
    std::vector<OutputRowInfo> declared;
    for (int r = 0; r < rows; ++r) {
        OutputRowInfo row;
        *ar >> row.Colour;
        row.Mask = LoadMaskWords(*ar);
        *ar >> row.Position >> row.Name >> row.BusName;
        declared.push_back(row);
    }
    // Everything was read: the analyzer takes it.
    m_settings = loaded;
    // The calls below add to what is there, so the old colours and rows have to go first.
    ClearAll();
    for (const KindColour& mark : colours)
        AddKindColour(mark.Kind, mark.Colour);
    for (const OutputRowInfo& row : declared)
        AddOutputRow(row);
}
