// The 8051 plug-in's section of the capture document. Counts and lengths come from a file: each is
// checked against what the archive still holds before anything is read for it.
#include "Bus8051Settings.h"
#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kMaxNameBytes = 255;
// The smallest row record: colour, mask, position and two empty names.
constexpr ULONGLONG kMinRowBytes = 4 + sizeof(ChannelMask) + 4 + 4 + 4;
// A colour mark is a 4-byte colour plus its kind narrowed to one byte, as StoreContext writes it.
// Change this together with that record, or LoadCount misjudges how many marks can fit.
constexpr ULONGLONG kMarkBytes = 4 + 1;

// Words go out through one unsigned int each, in array order; LoadMask reads them back the same
// way, so both must change together.
void StoreMask(CArchive& ar, const ChannelMask& mask)
{
    for (DWORD word : mask.Words)
        ar << static_cast<unsigned int>(word);
}

ChannelMask LoadMask(CArchive& ar)
{
    ChannelMask mask;
    for (DWORD& word : mask.Words) {
        unsigned int value = 0;
        ar >> value;
        word = value;
    }
    return mask;
}

// A name as its length and one byte a character.
void StoreName(CArchive& ar, const CString& name)
{
    ar << name.GetLength();
    ar.Write(name.GetString(), static_cast<UINT>(name.GetLength()));
}

// The length is tested before the text is allocated, so a damaged length cannot demand a huge
// buffer. Zero is valid and gives an empty name without a read; 255 passes if that many bytes
// remain, 256 is refused. A refusal leaves the name as it was.
bool LoadName(CArchive& ar, CString* name, const char* what)
{
    int length = 0;
    ar >> length;
    if (length < 0 || length > kMaxNameBytes || static_cast<ULONGLONG>(length) > ar.RemainingBytes()) {
        VYN_TRACE("8051", "section refused: the %s length %d is negative, over %d or beyond the section", what, length,
                  kMaxNameBytes);
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) ar.ReadExact(text.data(), static_cast<UINT>(length));
    *name = CString(std::move(text));
    return true;
}

// The product is taken in 64 bits so that a large count cannot wrap round and pass. With 5-byte
// colour marks and 12 bytes left, a count of 2 passes (10 bytes) and 3 is refused (15 bytes). The
// check is a lower bound: names make rows longer, and LoadName tests those itself.
bool LoadCount(CArchive& ar, ULONGLONG recordBytes, int* count, const char* what)
{
    ar >> *count;
    if (*count < 0 || static_cast<ULONGLONG>(*count) * recordBytes > ar.RemainingBytes()) {
        VYN_TRACE("8051", "section refused: %d %s cannot be in what is left of it", *count, what);
        return false;
    }
    return true;
}

// No tags are written, so the order of these statements is the format and LoadContext must match
// it item by item.
void StoreContext(CArchive& ar, const C8051BusContext& c)
{
    ar << static_cast<int>(c.OutputRows.size());
    for (const OutputRowInfo& row : c.OutputRows) {
        ar << row.Colour;
        StoreMask(ar, row.Mask);
        ar << row.Position;
        StoreName(ar, row.Name);
        StoreName(ar, row.BusName);
    }
    ar << static_cast<int>(c.KindColours.size());
    for (const KindColour& mark : c.KindColours)
        ar << mark.Colour << static_cast<BYTE>(mark.Kind);
    const C8051BusSetup& s = c.setup;
    for (const ChannelMask* mask : {&s.aleMask, &s.psenMask, &s.p0Mask, &s.p2Mask})
        StoreMask(ar, *mask);
    ar << s.outputPosition << s.showMachineCode << s.showDisassembly << s.nopFill << s.exportBin << s.entryAddress;
    ar << s.binPath << s.exportTxt << s.txtPath << s.reserved1 << s.reserved2 << s.aleEdgeNumber;
}

bool LoadContext(CArchive& ar, C8051BusContext& c)
{
    int rows = 0;
    if (!LoadCount(ar, kMinRowBytes, &rows, "output rows")) return false;
    // The record being filled starts as a copy of the current one, so its old rows must go first
    // or the loaded rows would be added after them.
    c.OutputRows.clear();
    for (int i = 0; i < rows; ++i) {
        OutputRowInfo row;
        ar >> row.Colour;
        row.Mask = LoadMask(ar);
        ar >> row.Position;
        if (!LoadName(ar, &row.Name, "row name") || !LoadName(ar, &row.BusName, "bus name")) return false;
        c.OutputRows.push_back(row);
    }
    int marks = 0;
    if (!LoadCount(ar, kMarkBytes, &marks, "colour marks")) return false;
    c.KindColours.clear();
    for (int i = 0; i < marks; ++i) {
        KindColour mark;
        // Read through a BYTE because one byte is stored for each kind.
        BYTE kind = 0;
        ar >> mark.Colour >> kind;
        mark.Kind = kind;
        c.KindColours.push_back(mark);
    }
    C8051BusSetup& s = c.setup;
    for (ChannelMask* mask : {&s.aleMask, &s.psenMask, &s.p0Mask, &s.p2Mask})
        *mask = LoadMask(ar);
    ar >> s.outputPosition >> s.showMachineCode >> s.showDisassembly >> s.nopFill >> s.exportBin >> s.entryAddress;
    ar >> s.binPath >> s.exportTxt >> s.txtPath >> s.reserved1 >> s.reserved2 >> s.aleEdgeNumber;
    return true;
}

// Loads into a copy and moves it over the record only when load succeeds, so a refusal or an
// archive exception halfway leaves the caller's record unchanged. Exceptions of other types pass
// through, also before the record is touched.
template <class Record, class Load>
BOOL LoadWhole(CArchive& ar, Record& record, Load load)
{
    Record loaded = record;
    try {
        if (!load(ar, loaded)) return FALSE;
    } catch (const CArchiveException& e) {
        VYN_TRACE("8051", "section refused: %s", e.what());
        return FALSE;
    }
    record = std::move(loaded);
    return TRUE;
}

}  // namespace

BOOL SerializeBusContext(CArchive& ar, C8051BusContext& context)
{
    if (ar.IsStoring()) {
        StoreContext(ar, context);
        return TRUE;
    }
    return LoadWhole(ar, context, LoadContext);
}

BOOL SerializeSettings(CArchive& ar, C8051Settings& settings)
{
    // One list of integer fields serves both directions, so their order cannot differ between
    // saving and loading. The two chains below it must be kept in the same order by hand.
    auto fields = [](CArchive& a, C8051Settings& s, bool storing) {
        int* ints[] = {&s.aleChoice,       &s.psenChoice,      &s.p0Choice, &s.p2Choice,
                       &s.showMachineCode, &s.showDisassembly, &s.nopFill,  &s.exportBin};
        for (int* value : ints)
            storing ? (void)(a << *value) : (void)(a >> *value);
        if (storing) {
            a << s.entryAddressText << s.binPath << s.exportTxt << s.txtPath << s.machineCodeColour
              << s.disassemblyColour << s.aleEdgeNumber;
        } else {
            a >> s.entryAddressText >> s.binPath >> s.exportTxt >> s.txtPath >> s.machineCodeColour >>
                s.disassemblyColour >> s.aleEdgeNumber;
        }
        return true;
    };
    // Storing changes nothing in the settings, so it needs no copy; an archive exception here goes
    // to the caller.
    if (ar.IsStoring()) return fields(ar, settings, true), TRUE;
    return LoadWhole(ar, settings, [&](CArchive& a, C8051Settings& s) { return fields(a, s, false); });
}
