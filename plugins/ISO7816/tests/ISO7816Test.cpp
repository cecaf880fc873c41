// The ISO 7816 plug-in: its decoder on generated card traffic (beside an independent reading of
// the same signal), its record, its CSV file and its dialogs.
#include <gtest/gtest.h>

#include "ISO7816Plug.h"
#include "Iso7816Model.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ColorButton.h"

using namespace iso7816_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, id)); }

constexpr LONGLONG kClock = 4;                  // samples a CLK period in the generated captures
constexpr LONGLONG kEtuSamples = kClock * 372;  // at the default ETU

struct Run {
    std::unique_ptr<PlugCapture> capture;
    CISO7816Plug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

// The generator's signal for `value`, decoded with the settings it implies and then `settings`.
std::unique_ptr<Run> Decode(const std::string& value, std::vector<std::pair<std::string, std::string>> options = {},
                            std::vector<std::pair<const char*, const char*>> settings = {})
{
    auto run = std::make_unique<Run>();
    GeneratorArguments arguments;
    for (const auto& [name, text] : options)
        arguments.Set(name, text);
    GeneratedSignal signal;
    std::string why;
    EXPECT_TRUE(FindSignalGenerator("iso7816")->make(value, arguments, &signal, &why)) << why;
    CString refusal;
    for (const auto& [field, text] : signal.settings)
        EXPECT_TRUE(run->plug.SetSetting(field.c_str(), text.c_str(), &refusal)) << field;
    for (const auto& [field, text] : settings)
        EXPECT_TRUE(run->plug.SetSetting(field, text, &refusal)) << field << ": " << refusal.GetString();
    run->capture = std::make_unique<PlugCapture>(std::move(signal.capture), signal.channels, 1e6f);
    run->analyzed = run->capture->Analyze(run->plug, run->rows);
    return run;
}

// The packets of the packet row as the model writes them (error packets as "ERR").
std::vector<iso_model::Packet> PlugPackets(const CISO7816Decoder& d)
{
    std::vector<iso_model::Packet> packets;
    for (const ResultItem& item : d.packets) {
        if (item.type >= kIsoAtrPacket && item.type <= kIsoErrorPacket) {
            static const char* const kinds[] = {"", "ATR", "PPS", "CMD", "I", "R", "S", "ERR"};
            packets.push_back({kinds[item.type], {}});
        } else if (item.type >= kIsoFirstField && !packets.empty()) {
            packets.back().fields.push_back({kIsoFieldNames[item.type - kIsoFirstField], item.value});
        }
    }
    return packets;
}

std::vector<int> FrameTypes(const CISO7816Decoder& d, int type)
{
    std::vector<int> values;
    for (const ResultItem& item : d.frames)
        if (item.type == type) values.push_back(item.value);
    return values;
}

// The model's reading of the I/O line (channel 1) of a run's capture.
std::vector<iso_model::Packet> ModelPackets(Run& run)
{
    ISampleSource& source = run.capture->edges->Source();
    auto high = [&](LONGLONG pos) { return (source.GetSample(pos).Words[0] & 2u) != 0; };
    return iso_model::ParseT0Cycle(iso_model::ReadCharacters(high, 0, source.GetEnd(), kEtuSamples));
}

TEST(ISO7816Decode, PacketsAgreeWithAnIndependentReading)
{
    const char* const cases[] = {
        "0x3B,0x00",                                                              // no interface, no history
        "0x3B,0x94,0x11,0x81,0x31,0x12,0x02,0x41,0x42,0x43,0x44,0x5C",            // TA1, TD1 .. TB3, history, TCK
        "0x3B,0x02,0x14,0x50,0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x00,0x90,0x00",  // command with ACK = INS
        "0x3B,0x00,0x00,0xB0,0x00,0x00,0x03,0x60,0x4F,0x01,0x4F,0x02,0xB0,0x03,0x61,0x10",  // NULL, ~INS, ACK
        "0x3B,0x00,0xFF,0x10,0x11,0xFE,0x00,0xC0,0x00,0x00,0x01,0x55,0x6C,0x01",            // PPS, skipped byte
    };
    for (const char* value : cases) {
        auto run = Decode(value);
        ASSERT_TRUE(run->analyzed) << value;
        EXPECT_EQ(PlugPackets(run->plug.Decoder()), ModelPackets(*run)) << value;
    }
}

TEST(ISO7816Decode, CheckByteFollowsTd1Alone)
{
    // The plug-in reads TCK only when TD1 names a protocol other than T=0; the protocol's own rule
    // also counts later TDs. ATR 3B 80 80 01 5A: TD1 says T=0, TD2 T=1, so TCK 5A belongs to the
    // ATR, while the plug-in ends the ATR before it (a deliberate difference).
    auto run = Decode("0x3B,0x80,0x80,0x01,0x5A");
    const auto plug = PlugPackets(run->plug.Decoder());
    const auto model = ModelPackets(*run);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model[0].fields.back(), (iso_model::Field{"TCK", 0x5A}));
    ASSERT_GE(plug.size(), 1u);
    EXPECT_EQ(plug[0].fields.back(), (iso_model::Field{"TD", 0x01}));
}

TEST(ISO7816Decode, AtrFieldsAndCommandOfTheIsoExample)
{
    auto run = Decode("0x3B,0x00;0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x00,0x90,0x00");
    ASSERT_TRUE(run->analyzed);
    const auto packets = PlugPackets(run->plug.Decoder());
    // Each reset cycle begins with an ATR: the second cycle's first bytes are read as one and fail.
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[0], (iso_model::Packet{"ATR", {{"TS", 0x3B}, {"T0", 0}}}));
    const auto resets = FrameTypes(run->plug.Decoder(), kIsoResetItem);
    EXPECT_EQ(resets.size(), 2u);

    auto command = Decode("0x3B,0x00,0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x00,0x90,0x00");
    const auto read = PlugPackets(command->plug.Decoder());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], (iso_model::Packet{"CMD",
                                          {{"CLA", 0xA0},
                                           {"INS", 0xA4},
                                           {"P1", 0},
                                           {"P2", 0},
                                           {"P3", 2},
                                           {"ACK", 0xA4},
                                           {"DATA", 0x3F},
                                           {"DATA", 0},
                                           {"SW1", 0x90},
                                           {"SW2", 0}}}));
    EXPECT_EQ(FrameTypes(command->plug.Decoder(), kIsoDataItem).size(), 12u);
    EXPECT_EQ(FrameTypes(command->plug.Decoder(), kIsoErrorFrame).size(), 0u);
}

TEST(ISO7816Decode, GuardTimePulledLowIsAnErrorFrame)
{
    auto run = Decode("0x3B,0x00!,0x00");
    ASSERT_TRUE(run->analyzed);
    const CISO7816Decoder& d = run->plug.Decoder();
    EXPECT_EQ(FrameTypes(d, kIsoRightFrame).size(), 2u);
    EXPECT_EQ(FrameTypes(d, kIsoErrorFrame).size(), 1u);
    EXPECT_EQ(FrameTypes(d, kIsoDataItem), (std::vector<int>{0x3B, 0x00, 0x00}));
    EXPECT_EQ(FrameTypes(d, kIsoParityItem), (std::vector<int>{1, 0, 0}));  // 0x3B has five ones
}

TEST(ISO7816Decode, T1BlocksAndTheirCheckBytes)
{
    // ATR 3B 80 01 81 (TD1 announces T=1, so TCK follows), then an S-block, an R-block and an I-block.
    const char* const value =
        "0x3B,0x80,0x01,0x81,0x00,0xC1,0x01,0xFE,0x3E,0x00,0x80,0x00,0x80,0x00,0x00,0x02,"
        "0x12,0x34,0x26";
    auto lrc = Decode(value, {}, {{"protocol", "T=1"}});
    auto packets = PlugPackets(lrc->plug.Decoder());
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].fields.back(), (iso_model::Field{"TCK", 0x81}));
    EXPECT_EQ(packets[1],
              (iso_model::Packet{"S", {{"NAD", 0}, {"PCB", 0xC1}, {"LEN", 1}, {"DATA", 0xFE}, {"EDC", 0x3E}}}));
    EXPECT_EQ(packets[2], (iso_model::Packet{"R", {{"NAD", 0}, {"PCB", 0x80}, {"LEN", 0}, {"EDC", 0x80}}}));
    EXPECT_EQ(packets[3].kind, "I");
    EXPECT_EQ(packets[3].fields.back(), (iso_model::Field{"EDC", 0x26}));

    // With block end CRC the check is two characters, the first the high byte.
    auto crc = Decode("0x3B,0x80,0x01,0x81,0x00,0x80,0x00,0x12,0x34", {}, {{"protocol", "T=1"}, {"blockEnd", "crc"}});
    packets = PlugPackets(crc->plug.Decoder());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].fields.back(), (iso_model::Field{"EDC", 0x1234}));
}

// A capture built by hand: RST high from 0, I/O low for `lowCycles` CLK cycles after an idle etu.
std::unique_ptr<CEdgeCapture> LowRun(LONGLONG lowCycles)
{
    CSignalBuilder signal(3);
    signal.Set(2, 0, true);
    signal.Set(1, 0, true);
    const LONGLONG start = 20 * kEtuSamples + kClock / 2;  // on a CLK falling edge
    signal.Set(1, start, false);
    signal.Set(1, start + lowCycles * kClock, true);
    const LONGLONG end = start + 40 * kEtuSamples;
    for (LONGLONG clock = 0; clock < end; clock += kClock) {
        signal.Set(0, clock, true);
        signal.Set(0, clock + kClock / 2, false);
    }
    return signal.Build(end);
}

TEST(ISO7816Decode, ClockCountedRunsCountFromAThirdOfAnEtu)
{
    // Low runs of 248 cycles or more still make a start bit (a frame is found); 247 make none.
    for (const auto& [cycles, starts] : {std::pair<LONGLONG, size_t>{372, 1}, {248, 1}, {247, 0}}) {
        CISO7816Plug plug;
        CString why;
        for (const auto& [field, text] : {std::pair<const char*, const char*>{"clkBus", "0"},
                                          {"ioBus", "1"},
                                          {"rstBus", "2"},
                                          {"timingMode", "etu"}})
            ASSERT_TRUE(plug.SetSetting(field, text, &why));
        PlugCapture capture(LowRun(cycles), 3);
        PlugRowList rows{};
        capture.Analyze(plug, rows);
        EXPECT_EQ(FrameTypes(plug.Decoder(), kIsoStartBitItem).size(), starts) << cycles;
    }
}

TEST(ISO7816Decode, BaudTextsGiveSamplesPerEtu)
{
    const struct {
        const char* text;
        double rate;
        LONGLONG samples;
    } cases[] = {
        {"9600", 1e6, 104}, {"40K", 1e6, 25}, {"1M", 100e6, 100}, {"400k", 1e6, 2}, {"9600x", 1e6, 104},
        {"x", 1e6, 1},      {"4O0", 1e6, 1},  {"2M", 1e6, 1},     {"", 1e6, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoSamplesPerEtu(c.text, c.rate), c.samples) << c.text;

    // Decoding by baud rate needs no clock: 1 MHz / 672 baud = 1488 samples an etu.
    auto run = Decode("0x3B,0x00", {}, {{"timingMode", "baud"}, {"baud", "672"}, {"clkBus", "1"}});
    EXPECT_EQ(FrameTypes(run->plug.Decoder(), kIsoDataItem), (std::vector<int>{0x3B, 0x00}));
}

TEST(ISO7816Decode, AutoModifyTakesTheAnnouncedTiming)
{
    // TA1 0x13: Fi 372, Di 4, so 93 cycles an etu; TD1 0x01: T=1.
    auto run = Decode("0x3B,0x90,0x13,0x01,0x00", {}, {{"autoModify", "1"}});
    EXPECT_EQ(run->plug.GetSettings().etu, 93);
    EXPECT_EQ(run->plug.GetSettings().protocol, kIsoProtocolT1);
    EXPECT_EQ(IsoEtuFromFiDi(0x96), 512u / 32u);
}

TEST(ISO7816Decode, RstThatNeverChangesIsOneCycle)
{
    CSignalBuilder signal(3);
    signal.Set(1, 0, true);
    PlugCapture capture(signal.Build(1000), 3);
    CISO7816Plug plug;
    PlugRowList rows{};
    EXPECT_FALSE(capture.Analyze(plug, rows));  // fewer than 4 frame items: no rows
    EXPECT_EQ(FrameTypes(plug.Decoder(), kIsoResetItem).size(), 1u);
    EXPECT_EQ(plug.Decoder().frames[0].start, 0);
}

TEST(ISO7816Plug, RowsAndCsv)
{
    auto run = Decode("0x3B,0x00!,0xA0,0xA4,0x00,0x00,0x00,0x90,0x00", {}, {{"displayFormat", "decimal"}});
    ASSERT_TRUE(run->analyzed);
    ASSERT_EQ(run->rows.Count, 2);
    EXPECT_STREQ(run->rows.Rows[0].Name, "Frame");
    EXPECT_STREQ(run->rows.Rows[1].Name, "Packet");
    const std::string csv = run->plug.CsvText().GetString();
    const size_t header = csv.find("\r\n\r\n");
    ASSERT_EQ(csv.rfind("# Date:", 0), 0u);
    EXPECT_EQ(csv.substr(header + 4),
              "Packet Record\r\nTime,PacketType\r\n"
              "5.952ms,P_RESET\n41.664ms,P_CMD\n"
              "Frame Record\r\nTime,Data\r\n"
              "5.952ms, 59 \r\n23.808ms, 0 \r\n41.664ms, 160 \r\n59.52ms, 164 \r\n77.376ms, 0 \r\n95.232ms, 0 \r\n"
              "113.088ms, 0 \r\n130.944ms, 144 \r\n148.8ms, 0 \r\n");

    auto single = Decode("0x3B,0x00", {}, {{"usePacketRow", "0"}});
    ASSERT_EQ(single->rows.Count, 1);
    EXPECT_NE(std::string(single->plug.CsvText().GetString()).find("5.952ms,P_RESET"), std::string::npos);
    EXPECT_EQ(single->plug.ExportPath("E:\\ISO7816"), "E:\\ISO7816.csv");
    EXPECT_EQ(single->plug.ExportPath("x.csv"), "x.csv");
}

TEST(ISO7816Settings, EveryFieldRoundTripsAndOlderVersionsLoad)
{
    ExpectSettingsRoundTrip<CISO7816Settings>();
    ExpectFormNamesItsFields<CISO7816Settings>();

    // A version 1 record: the first 28 fields; F, D, baud, mode, save flag and path stay.
    CISO7816Settings written;
    written.csvPath = "";
    written.etu = 512;
    written.ioBus = 2;
    std::vector<BYTE> bytes = kit_checks::StoreRecord(CISO7816Settings::Fields(), &written);
    const size_t tail = 4 + 4 + (1 + 3) + 4 + 4 + 1;  // f, d, "40K", mode, save, ""
    bytes.resize(bytes.size() - tail);
    bytes[0] = 1;
    CISO7816Settings read;
    read.f = 512;
    read.baud = "9600";
    read.timingMode = kIsoDefaultBaud;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, read));
    EXPECT_EQ(read.etu, 512);
    EXPECT_EQ(read.ioBus, 2);
    EXPECT_EQ(read.f, 512);
    EXPECT_EQ(read.baud, "9600");
    EXPECT_EQ(read.timingMode, kIsoDefaultBaud);

    // An ETU, F or D of 0 would divide by zero: such a record is refused.
    for (int CISO7816Settings::*field : {&CISO7816Settings::etu, &CISO7816Settings::f, &CISO7816Settings::d}) {
        CISO7816Settings zero;
        zero.*field = 0;
        CISO7816Settings target;
        EXPECT_FALSE(kit_checks::LoadRecord(kit_checks::StoreRecord(CISO7816Settings::Fields(), &zero), target));
    }
}

TEST(ISO7816Dialogs, PositionsFollowTheIoBusAndCancelKeepsTheRecord)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CISO7816Plug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            Combo(dialog, kIoBus)->SetCurSel(2);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kIoBus, CBN_SELCHANGE), 0);
            Combo(dialog, kFramePosition)->SetCurSel(1);
            Click(dialog, kModeBaud);
            EXPECT_FALSE(dialog.GetDlgItem(kEtu)->IsWindowEnabled());
            EXPECT_TRUE(dialog.GetDlgItem(kBaud)->IsWindowEnabled());
            EXPECT_FALSE(dialog.GetDlgItem(kAutoModify)->IsWindowEnabled());
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "ISO7816设置" : "ISO7816Setup");
        EXPECT_EQ(plug.GetSettings().framePosition, 3);
        EXPECT_EQ(plug.GetSettings().packetPosition, 2);
        EXPECT_EQ(plug.GetSettings().timingMode, kIsoDefaultBaud);

        modal.Then([&](CWnd& dialog) {
            Click(dialog, kModeFd);
            Click(dialog, kUsePacketRow);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(plug.GetSettings().timingMode, kIsoDefaultBaud);
        EXPECT_EQ(plug.GetSettings().usePacketRow, 1);
    }
}

TEST(ISO7816Dialogs, ColoursHaveTheirOwnDialog)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    CISO7816Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    bool cancelledInner = false;
    constexpr UINT kFrameColours[] = {kFrameStartColour, kDataColour,  kFrameEndColour, kRightColour,
                                      kErrorColour,      kResetColour, kPauseColour,    kStopColour};
    modal.Then([&](CWnd& dialog) {
        // The frame colours are the main dialog's; the packet colours have a dialog of their own.
        for (UINT id : kFrameColours)
            EXPECT_NE(vyn::testkit::FindControl(dialog, id), nullptr) << id;
        static_cast<CColorButton*>(vyn::testkit::FindControl(dialog, kPauseColour))->SetColor(RGB(1, 2, 3));
        Click(dialog, kDisplaySetup);  // the colour dialog, cancelled
        cancelledInner = true;
        Click(dialog, IDOK);
        return IDOK;
    });
    modal.Then([&](CWnd& colours) {
        CString caption;
        colours.GetWindowText(caption);
        EXPECT_STREQ(caption, "Color Setup");
        EXPECT_EQ(vyn::testkit::FindControl(colours, kDataColour), nullptr);
        for (UINT id : {kAtrColour, kPpsColour, kCommandColour, kIBlockColour, kRBlockColour, kSBlockColour})
            EXPECT_NE(vyn::testkit::FindControl(colours, id), nullptr) << id;
        Click(colours, IDCANCEL);
        return IDCANCEL;
    });
    const int before = plug.GetSettings().atrColour;
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_TRUE(cancelledInner);
    EXPECT_EQ(plug.GetSettings().atrColour, before);
    EXPECT_EQ(plug.GetSettings().pauseColour, static_cast<int>(RGB(1, 2, 3)));
}

TEST(ISO7816Dialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CISO7816Plug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(),
                       {kPlugSetupDialog, kPlugSetupDialog | 1, kColoursDialog, kColoursDialog | 1});
}

TEST(ISO7816Dialogs, Pictures)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    CISO7816Plug plug;
    SaveSetupPictures(plug, &capture.info, "ISO7816");
    if (std::getenv("VYN_PICTURES") == nullptr) return;  // skipped above
    // The colour dialog that "Display Setup" opens.
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        const std::string path = std::string(std::getenv("VYN_PICTURES")) + "/ISO7816-colours-" +
                                 (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        ModalDriver modal;
        bool saved = false;
        modal.Then([&](CWnd& dialog) {
            Click(dialog, kDisplaySetup);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        modal.Then([&](CWnd& colours) {
            saved = vyn::testkit::RenderToPng(colours, path.c_str());
            Click(colours, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        EXPECT_TRUE(saved) << path;
    }
}

TEST(ISO7816Dialogs, IdentityTexts)
{
    CISO7816Plug plug;
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageChinese);
    plug.GetDescription(text);
    EXPECT_STREQ(text, "基于ISO7816传输协议，对逻辑分析仪采集回来的数据按照ISO7816协议进行解码");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.60");
    plug.GetId(text);
    EXPECT_STREQ(text, "ISO7816");
    plug.GetName(text);
    EXPECT_STREQ(text, "ISO7816");
}

}  // namespace
