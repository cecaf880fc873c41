// The Modified Miller plug-in: its record (the unit rides on the bit time), its dialog, and its
// decoder on generated frames.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "MilerPlug.h"
#include "PlugCapture.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/LineCodeSynth.h"

using namespace miler_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

// At this rate one sample lasts one microsecond, so sample counts can serve directly as bit times
// and as expected times.
constexpr float kRate = 1e6f;

struct Frames {
    std::vector<unsigned> words, parity, starts;
};

// Splits a timeline by item type and keeps its order, so each list can be compared directly with
// the words sent. The cast to unsigned brings back 32-bit words such as 0xDEADBEEF, which the
// decoder passes on as a negative int.
Frames Collect(const ResultTimeline& t)
{
    Frames f;
    for (const ResultItem& item : t) {
        if (item.type == kMilerDataItem) f.words.push_back(static_cast<unsigned>(item.value));
        if (item.type == kMilerParityItem) f.parity.push_back(static_cast<unsigned>(item.value));
        if (item.type == kMilerStartItem) f.starts.push_back(static_cast<unsigned>(item.value));
    }
    return f;
}

// Tells the plug-in the format the signal is made with. The synthesiser marks a missing start or
// parity bit with a negative number, which must become the enum's "none" value. The error range,
// first bit and filter are not set here and keep what the record holds.
void Configure(CMilerSettings& s, const LineCodeFrames& f)
{
    s.bitTime.Format("%lld", static_cast<long long>(f.bitSamples));
    s.unit = kMilerUs;
    s.dataLength.Format("%d", f.bits);
    s.startBit = f.startBit < 0 ? kMilerNoStart : f.startBit;
    s.parity = f.parity < 0 ? kMilerNoParity : f.parity;
    s.bitOrder = f.msbFirst ? 1 : 0;
    s.idleLevel = f.idleHigh ? 1 : 0;
}

// Keeps the plug-in alive after Analyze has returned and its capture is gone, since the tests go
// on to read the decoder's timelines.
struct Decoded {
    CMilerPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

// The settings must be in place before this call, because the decoding happens inside it. The
// signal starts at sample 0, so item positions can be worked out from the format alone.
void Analyze(Decoded& d, const LineCodeFrames& f, const std::vector<unsigned>& words)
{
    CSignalBuilder signal(1);
    const LONGLONG end = AddMillerWords(signal, 0, f, words, 0);
    PlugCapture host(signal.Build(end), 1, kRate);
    d.analyzed = host.Analyze(d.plug, d.rows);
}

// Starts from an idle-high line with a start bit 0 and odd parity; the callback changes only what
// a case needs.
LineCodeFrames Format(void (*change)(LineCodeFrames&))
{
    LineCodeFrames f;
    f.idleHigh = true;
    f.startBit = 0;
    f.parity = 0;
    change(f);
    return f;
}

TEST(MilerDecode, WordsEqualWhatWasSent)
{
    // Each case varies another part of the format. The words include all zeros, which put a pause
    // at the start of every cell after a start bit 0, and all ones, which put it in the middle; 32
    // bits is the longest word the settings accept.
    const struct {
        const char* name;
        LineCodeFrames format;
        std::vector<unsigned> words;
    } cases[] = {
        {"start 0, odd parity", Format([](auto&) {}), {0x55, 0xA3, 0x00, 0xFF, 0x80}},
        {"start 1 after a long idle", Format([](auto& f) { f.startBit = 1; }), {0x12, 0xE7}},
        {"even parity, MSB first, 16 bits",
         Format([](auto& f) { f.parity = 1, f.msbFirst = true, f.bits = 16; }),
         {0xBEEF, 0x0001}},
        {"no parity, idle low", Format([](auto& f) { f.parity = -1, f.idleHigh = false; }), {0x3C, 0x81}},
        {"7-bit words, a longer bit", Format([](auto& f) { f.bits = 7, f.bitSamples = 64; }), {0x7F, 0x2A}},
        {"32-bit words", Format([](auto& f) { f.bits = 32; }), {0xDEADBEEF, 0x00000001}},
    };
    for (const auto& c : cases) {
        Decoded d;
        Configure(d.plug.GetSettings(), c.format);
        Analyze(d, c.format, c.words);
        ASSERT_TRUE(d.analyzed) << c.name;
        const Frames f = Collect(d.plug.Decoder().decoded);
        EXPECT_EQ(f.words, c.words) << c.name;
        EXPECT_EQ(f.starts, std::vector<unsigned>(c.words.size(), c.format.startBit)) << c.name;
        if (c.format.parity >= 0) {
            // The item holds the result of the check, so 1 is expected whatever bit was sent. For
            // 0x55 with odd parity the word has four ones and the parity bit is 1: the sum 5 is
            // odd, which gives 1.
            EXPECT_EQ(f.parity, std::vector<unsigned>(c.words.size(), 1)) << c.name;
        }
        // One row for the frames and one for the bit cells.
        EXPECT_EQ(d.rows.Count, 2) << c.name;
    }
}

TEST(MilerDecode, FramesCellsAndParity)
{
    // Without a start bit the words follow one another, chained, until a gap of more than 1.5 bits.
    LineCodeFrames chained = Format([](auto& f) { f.startBit = -1, f.parity = -1, f.gapBits = 0; });
    Decoded run;
    // Configure leaves the first bit at its default 0, so the first word must begin with a 0. Sent
    // least significant bit first, 0x96 does; the later words may begin with either, as the frame
    // is already running.
    Configure(run.plug.GetSettings(), chained);
    Analyze(run, chained, {0x96, 0x01, 0xF0});
    EXPECT_EQ(Collect(run.plug.Decoder().decoded).words, (std::vector<unsigned>{0x96, 0x01, 0xF0}));

    // Even parity over five ones: the parity bit is 1, and right.
    LineCodeFrames even = Format([](auto& f) { f.parity = 1; });
    Decoded parity;
    Configure(parity.plug.GetSettings(), even);
    Analyze(parity, even, {0x1F, 0x1F});
    // Five ones and the parity bit make 6, and the decoder takes (6 - 1) & 1 = 1 for even parity.
    EXPECT_EQ(Collect(parity.plug.Decoder().decoded).parity, (std::vector<unsigned>{1, 1}));
    const ResultTimeline& bits = parity.plug.Decoder().bits;
    // Cell 0 is the start bit and cells 1 to 8 are the word, which puts the parity bit at index 9.
    // Here the value is the bit itself, unlike in the decoded timeline. The size is asserted first
    // because the lines below index into it.
    ASSERT_GE(bits.Size(), 10u);
    EXPECT_EQ(bits[9].type, kMilerParityItem);
    EXPECT_EQ(bits[9].value, 1);

    // After a long idle a start bit 1 begins T/2 before its first pause; every cell is one bit.
    LineCodeFrames one = Format([](auto& f) { f.startBit = 1; });
    Decoded first;
    Configure(first.plug.GetSettings(), one);
    Analyze(first, one, {0x00});
    const MilerTiming t = MilerTimingFor(first.plug.GetSettings(), kRate);
    const ResultTimeline& cells = first.plug.Decoder().bits;
    // The start cell begins after leadBits idle bits, and a 1 has its pause half a bit later: with
    // 20 samples a bit, 10 samples into the cell.
    const LONGLONG firstPause = one.leadBits * one.bitSamples + one.bitSamples / 2;
    ASSERT_GE(cells.Size(), 10u);
    EXPECT_EQ(cells[0].start, firstPause - t.t / 2);
    // Covers the eight data cells and the parity cell. A gap or an overlap between neighbours
    // would show that the cell length has drifted from the line's.
    for (size_t i = 1; i < 10; ++i)
        EXPECT_EQ(cells[i].start, cells[i - 1].end) << i;
}

TEST(MilerDecode, IncompleteWordsShowOnlyWithoutTheFilter)
{
    // A frame of five bits where eight are expected: the pause of the next cell never comes.
    LineCodeFrames five = Format([](auto& f) { f.bits = 5, f.parity = -1; });
    for (const int filter : {1, 0}) {
        Decoded d;
        LineCodeFrames expected = five;
        // Only the plug-in is told eight bits; the signal is still made from the five-bit format.
        expected.bits = 8;
        Configure(d.plug.GetSettings(), expected);
        d.plug.GetSettings().filter = filter;
        Analyze(d, five, {0x15, 0x0A});
        // Without the filter the five bits collected so far are emitted as a word. They were
        // pushed least significant first, so the short word has the same value as the one sent.
        const std::vector<unsigned> words = filter ? std::vector<unsigned>{} : std::vector<unsigned>{0x15, 0x0A};
        EXPECT_EQ(Collect(d.plug.Decoder().decoded).words, words) << filter;
    }
}

TEST(MilerPlug, RowsAndCsv)
{
    const LineCodeFrames f = Format([](auto&) {});
    Decoded d;
    Configure(d.plug.GetSettings(), f);
    d.plug.GetSettings().position = 1;
    Analyze(d, f, {0x41, 0x42});
    ASSERT_EQ(d.rows.Count, 2);
    EXPECT_STREQ(d.rows.Rows[0].Name, "Out");
    EXPECT_STREQ(d.rows.Rows[1].Name, "Bit");
    EXPECT_EQ(d.rows.Rows[1].Position, 1);
    // Only the data items become lines, so neither the start nor the parity bit appears. At one
    // sample a microsecond the times are also sample positions.
    EXPECT_STREQ(d.plug.CsvText(), "Time,Data\r\n100us,0x41\r\n380us,0x42\r\n");
    std::vector<std::string> texts;
    // Takes the first item of the frame row that is not a word, then the first two cells of the
    // bit row. These are the start bit 0 and the lowest bit of 0x41, a 1. The items of row 0 have
    // to come first for this order.
    for (const DecodedItem& item : PlugCapture::Items(d.plug))
        if (item.row == 1 && texts.size() < 3)
            texts.push_back(item.text);
        else if (item.row == 0 && item.type != kMilerDataItem && texts.empty())
            texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"START", "0", "1"}));
}

TEST(MilerSettings, TheUnitRidesOnTheBitTime)
{
    // The new values differ from the defaults and still pass the text check made on loading.
    ExpectSettingsRoundTrip<CMilerSettings>([](CMilerSettings& s) {
        s.bitTime = "2.5";
        s.dataLength = "16";
        s.errorRange = "0.2";
    });
    ExpectFormNamesItsFields<CMilerSettings>();
    CMilerSettings written;
    written.unit = kMilerMs;
    // Written straight from the field table, past Serialize, so the bit time goes out as a bare
    // "0.9" and the unit is not in the bytes at all.
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CMilerSettings::Fields(), &written);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("0.9"), std::string::npos);
    CMilerSettings read;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, read));  // through Serialize: the suffix goes on
    const std::vector<BYTE> suffixed = kit_checks::StoreSettings(written);
    EXPECT_NE(std::string(suffixed.begin(), suffixed.end()).find("0.9ms"), std::string::npos);
    ASSERT_TRUE(kit_checks::LoadRecord(suffixed, read));
    EXPECT_EQ(read.bitTime, "0.9");
    // The object had microseconds before this load, so milliseconds can only have come from the
    // suffix.
    EXPECT_EQ(read.unit, kMilerMs);
    // A bare bit time keeps the unit the object has.
    CMilerSettings bare;
    // Neither the default unit nor the one in the written object, so the expectation fails if
    // loading resets or changes it.
    bare.unit = kMilerNs;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, bare));
    EXPECT_EQ(bare.unit, kMilerNs);

    // The rows stand on both sides of the limits: a bit time above 0 and up to 3600 s, an error
    // range below 1 and a word of 1 to 32 bits. In "infs" the final s is taken as the unit, which
    // leaves "inf" to be refused as a number.
    const struct {
        const char* time;
        const char* range;
        const char* length;
        bool loads;
    } cases[] = {{"0.9us", "0.1", "8", true},  {"0s", "0.1", "8", false},     {"3600s", "0.1", "8", true},
                 {"3601s", "0.1", "8", false}, {"1e30us", "0.1", "8", false}, {"infs", "0.1", "8", false},
                 {"0.9", "1", "8", false},     {"0.9", "0.1", "0", false},    {"0.9", "0.1", "33", false}};
    for (const auto& c : cases) {
        CMilerSettings s;
        s.bitTime = c.time;
        s.errorRange = c.range;
        s.dataLength = c.length;
        s.unit = -1;  // no suffix added: the text goes as it is
        CMilerSettings target;
        EXPECT_EQ(kit_checks::LoadRecord(kit_checks::StoreRecord(CMilerSettings::Fields(), &s), target) != FALSE,
                  c.loads)
            << c.time << " " << c.range << " " << c.length;
    }
}

TEST(MilerDialogs, OkChecksTextsCancelKeepsTheRecord)
{
    CSignalBuilder signal(1);
    // The rate differs from the record's default of 1e6, so the check after OK shows that it was
    // taken from the capture.
    PlugCapture capture(signal.Build(10), 1, 4e6f);
    vyn::testkit::FakeDialogs boxes;
    CMilerPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    // Queued before ShowSetup, which does not return until the dialog closes. The refused OK
    // leaves the dialog open, so the same callback can correct the text and press OK again.
    modal.Then([&](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kErrorRange, "1.5");
        Click(dialog, IDOK);  // refused
        vyn::testkit::SetText(dialog, kErrorRange, "0.3");
        // The index in the list is the enum value, which ties the order of the unit choices to
        // MilerUnit.
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kUnit))->SetCurSel(kMilerMs);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().errorRange, "0.3");
    EXPECT_EQ(plug.GetSettings().unit, kMilerMs);
    EXPECT_EQ(plug.GetSettings().sampleRate, 4e6f);
    // Exactly one message: the first OK was refused with it, and the second went through without
    // any.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "The error range \"1.5\" must lie from 0 up to (not including) 1.");

    modal.Then([&](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kBitTime, "7");
        Click(dialog, kSaveCsv);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    // The edits were made in the dialog only. The record still has the bit time it had after the
    // earlier OK.
    EXPECT_EQ(plug.GetSettings().bitTime, "0.9");
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);
}

TEST(MilerDialogs, TemplatesFitAndIdentity)
{
    CMilerPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    // Set before the name is read, since the descriptor holds it in two languages; the id and the
    // version have one text each.
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "Modified Miler Coding analysis");
    plug.GetId(text);
    EXPECT_STREQ(text, "Miler");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "4.20");
}

TEST(MilerDialogs, Pictures)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    CMilerPlug plug;
    SaveSetupPictures(plug, &capture.info, "Miler");
}

}  // namespace
