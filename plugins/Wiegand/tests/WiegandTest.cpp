// The Wiegand plug-in: its record, its dialog, and its decoder on generated frames.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "WiegandPlug.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/Wiegand/WiegandSynth.h"

using namespace wiegand_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

// Items as "type:value" in timeline order, fillers left out.
std::vector<std::string> Items(const ResultTimeline& t)
{
    std::vector<std::string> items;
    for (const ResultItem& item : t)
        if (item.type != kIdleItemType) items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
    return items;
}

struct Frames {
    CSignalBuilder signal{2};
    LONGLONG at = 0;
    WiegandTiming timing;
    Frames()
    {
        signal.Set(0, 0, true);
        signal.Set(1, 0, true);
        at = timing.frameGap;
    }
    void Add(const std::vector<int>& bits) { at = AddWiegandBits(signal, bits, timing, at) + timing.frameGap; }
    std::unique_ptr<CEdgeCapture> Build() const { return signal.Build(at); }
};

struct Decoded {
    CWiegandPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

void Analyze(Decoded& d, std::unique_ptr<CEdgeCapture> capture)
{
    PlugCapture host(std::move(capture), 2);
    d.analyzed = host.Analyze(d.plug, d.rows);
}

TEST(WiegandDecode, FixedFormatsCutTheirFields)
{
    const struct {
        int type;
        int totalBits;
        unsigned long long data;
        std::vector<std::string> items;
    } cases[] = {
        // 26 bits, FC 1 and CC 1: 1, 00000001, 0000000000000001, 0.
        {kWiegand26, 26, 0x010001, {"1:0", "2:1", "4:1", "5:1", "7:1"}},
        {kWiegand26, 26, 0xA5F00F, {"1:0", "2:1", "4:165", "5:61455", "7:1"}},
        {kWiegand34, 34, 0x1234ABCDull, {"1:0", "2:1", "4:4660", "5:43981", "7:1"}},
        {kWiegand39, 39, (0x1FFFFull << 20) | 0x54321, {"1:0", "2:1", "4:131071", "5:344865", "7:1"}},
        {kWiegand44,
         44,
         (0x7Eull << 34) | (0xABCull << 22) | 0x3FFFFF,
         {"1:0", "2:1", "3:126", "4:2748", "5:4194303", "7:1"}},
    };
    for (const auto& c : cases) {
        Frames frames;
        frames.Add(WiegandFrameBits(c.totalBits, c.data));
        Decoded d;
        d.plug.GetSettings().type = c.type;
        d.plug.GetSettings().totalBits = 5;  // the format's own counts replace it
        Analyze(d, frames.Build());
        EXPECT_EQ(Items(d.plug.Decoder().frames), c.items) << c.totalBits;
        EXPECT_EQ(d.plug.GetSettings().totalBits, c.totalBits);
    }
}

TEST(WiegandDecode, ParityHalvesAndDataBlocks)
{
    // 39 bits: the first half is 18 data bits, the second 19. A 1 in data bit 18 (the second
    // half's first) changes only the trailing parity.
    std::vector<int> bits = WiegandFrameBits(39, 0);
    bits[1 + 18] = 1;
    Frames frames;
    frames.Add(bits);
    bits = WiegandFrameBits(39, 0);
    bits[1 + 17] = 1;  // the first half's last bit, CC's first: only the leading parity
    frames.Add(bits);
    Decoded d;
    d.plug.GetSettings().type = kWiegand39;
    Analyze(d, frames.Build());
    EXPECT_EQ(Items(d.plug.Decoder().frames), (std::vector<std::string>{"1:0", "2:1", "4:0", "5:262144", "7:0", "1:0",
                                                                        "2:0", "4:0", "5:524288", "7:1"}));

    // "Other", 20 bits in blocks of 8: one block of 2 bits, then two of 8.
    Frames other;
    other.Add(WiegandFrameBits(20, 0x2A5C3));
    Decoded blocks;
    blocks.plug.GetSettings().type = kWiegandOther;
    blocks.plug.GetSettings().totalBits = 20;
    blocks.plug.GetSettings().blockBits = 8;
    Analyze(blocks, other.Build());
    EXPECT_EQ(Items(blocks.plug.Decoder().frames),
              (std::vector<std::string>{"1:0", "2:1", "6:2", "6:165", "6:195", "7:1"}));
    EXPECT_STREQ(blocks.plug.CsvText(), "Time,Time,DATA...\r\n30ms,0x2,0xA5,0xC3,\r\n");
}

TEST(WiegandDecode, PulsesTimeoutsAndOverlaps)
{
    const std::vector<int> frame = WiegandFrameBits(26, 0x010001);
    // A low pulse of 2 samples is no bit, one of 3 is.
    for (const LONGLONG pulse : {2, 3}) {
        Frames frames;
        frames.timing.pulse = pulse;
        frames.Add(frame);
        Decoded d;
        Analyze(d, frames.Build());
        EXPECT_EQ(d.plug.Decoder().frames.Size(), pulse == 3 ? 5u : 0u) << pulse;
    }
    // A short frame waits for more bits; a pulse after the timeout starts a new frame and the
    // short one leaves nothing.
    Frames late;
    late.Add(std::vector<int>(frame.begin(), frame.begin() + 10));
    late.Add(frame);
    Decoded d;
    Analyze(d, late.Build());
    EXPECT_EQ(Items(d.plug.Decoder().frames), (std::vector<std::string>{"1:0", "2:1", "4:1", "5:1", "7:1"}));

    // A Data1 pulse that ends where a Data0 pulse begins is no bit: the attempt is given up.
    CSignalBuilder touching(2);
    touching.Set(0, 0, true);
    touching.Set(1, 0, true);
    touching.Set(1, 100, false);
    touching.Set(1, 150, true);
    touching.Set(0, 150, false);
    touching.Set(0, 200, true);
    Decoded overlap;
    Analyze(overlap, touching.Build(40000));
    EXPECT_TRUE(overlap.plug.Decoder().frames.IsEmpty());
    EXPECT_FALSE(overlap.analyzed);  // fewer than 4 items: no row
}

TEST(WiegandDecode, TimeoutTexts)
{
    // Ten bits of a frame, 2 ms of quiet, a whole frame; bits come every 1000 samples (1 MHz).
    // A timeout below the quiet drops the ten bits; a longer one, or one that does not read (no
    // gap is then too long), makes them the start of a frame that is cut wrongly; one below the
    // bit interval (2khz: 500 samples) lets no frame finish.
    const std::vector<int> frame = WiegandFrameBits(26, 0x123456);
    const std::vector<std::string> clean{"1:0", "2:1", "4:18", "5:13398", "7:1"};
    const struct {
        const char* text;
        const char* outcome;
    } cases[] = {{"1ms", "clean"}, {"1.5MS", "clean"}, {"2khz", "none"},
                 {"10ms", "cut"},  {"10 ms", "cut"},   {"10", "cut"}};
    for (const auto& c : cases) {
        Frames frames;
        frames.timing.frameGap = 2000;
        frames.Add(std::vector<int>(frame.begin(), frame.begin() + 10));
        frames.Add(frame);
        Decoded d;
        d.plug.GetSettings().timeout = c.text;
        Analyze(d, frames.Build());
        const std::vector<std::string> items = Items(d.plug.Decoder().frames);
        const char* outcome = items == clean ? "clean" : items.empty() ? "none" : "cut";
        EXPECT_STREQ(outcome, c.outcome) << c.text;
    }
}

TEST(WiegandPlug, RowCsvAndLabels)
{
    Frames frames;
    frames.Add(WiegandFrameBits(26, 0x010001));
    frames.Add(WiegandFrameBits(26, 0xFF1234));
    Decoded d;
    d.plug.GetSettings().rowName = "Reader";
    d.plug.GetSettings().rowPosition = 2;
    Analyze(d, frames.Build());
    ASSERT_EQ(d.rows.Count, 1);
    EXPECT_STREQ(d.rows.Rows[0].Name, "Reader");
    EXPECT_EQ(d.rows.Rows[0].Position, 2);
    EXPECT_STREQ(d.plug.CsvText(), "Time,Type,DATA,Type,DATA,\r\n30ms,FC,0x1,CC,0x1,\r\n86ms,FC,0xFF,CC,0x1234,\r\n");
    std::vector<std::string> labels;
    for (const DecodedItem& item : PlugCapture::Items(d.plug))
        labels.push_back(item.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"", "Right", "FC:0x1", "CC:0x1", "Right", "", "Right", "FC:0xFF",
                                                "CC:0x1234", "Right"}));
}

TEST(WiegandSettings, RoundTripAndRefusals)
{
    ExpectSettingsRoundTrip<CWiegandSettings>();
    ExpectFormNamesItsFields<CWiegandSettings>();
    // A negative timeout would stall the decode: refused on load, the record kept.
    CWiegandSettings written;
    written.timeout = "-5ms";
    written.rowName = "X";
    CWiegandSettings read;
    EXPECT_FALSE(kit_checks::LoadRecord(kit_checks::StoreRecord(CWiegandSettings::Fields(), &written), read));
    EXPECT_EQ(read.rowName, "Wiegand");
    // The layout: version, the two buses, the position, the name.
    const CWiegandSettings defaults;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CWiegandSettings::Fields(), &defaults);
    const BYTE head[] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 'W'};
    ASSERT_GE(bytes.size(), sizeof head);
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
}

TEST(WiegandDialogs, PositionBlockBitsTimeoutAndCancel)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 3);
    vyn::testkit::FakeDialogs boxes;
    CWiegandPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    CString caption, after;
    modal.Then([&](CWnd& dialog) {
        dialog.GetWindowText(caption);
        auto* position = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition));
        position->GetLBText(1, after);
        position->SetCurSel(1);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kData1))->SetCurSel(2);
        vyn::testkit::SetText(dialog, kTimeout, "-1ms");
        Click(dialog, IDOK);  // refused: a negative timeout
        vyn::testkit::SetText(dialog, kTimeout, "5ms");
        vyn::testkit::SetText(dialog, kBlockBits, "0");
        Click(dialog, IDOK);  // refused: blocks of no bits
        vyn::testkit::SetText(dialog, kBlockBits, "4");
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_STREQ(caption, "Wiegand设置");
    EXPECT_STREQ(after, "After DATA Bus");
    const CWiegandSettings& s = plug.GetSettings();
    EXPECT_EQ(s.rowPosition, 2);  // "after", whatever the buses
    EXPECT_EQ(s.data1Bus, 2);
    EXPECT_EQ(s.timeout, "5ms");
    EXPECT_EQ(s.blockBits, 4);
    EXPECT_EQ(s.evenColour, 0x0000FF);  // the colour buttons give back what they were shown
    EXPECT_EQ(s.packetColour, 0x009900);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "The timeout \"-1ms\" cannot be negative.");

    // Reopened, the dialog shows "after" again; Cancel keeps every change out of the record.
    int shownPosition = -1;
    modal.Then([&](CWnd& dialog) {
        auto* position = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition));
        shownPosition = position->GetCurSel();
        position->SetCurSel(0);
        Click(dialog, kSaveCsv);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(shownPosition, 1);
    EXPECT_EQ(plug.GetSettings().rowPosition, 2);
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);
}

TEST(WiegandDialogs, TemplatesFitAndIdentity)
{
    CWiegandPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        plug.GetName(text);
        EXPECT_STREQ(text, "Wiegand");
        plug.GetVersion(text);
        EXPECT_STREQ(text, "2.15");
    }
}

TEST(WiegandDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CWiegandPlug plug;
    SaveSetupPictures(plug, &capture.info, "Wiegand");
}

}  // namespace
