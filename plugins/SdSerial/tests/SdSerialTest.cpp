// The SD card SPI-mode plug-in: the decoder on a card's generated traffic, the settings record,
// the dialog, the rows, the drawing and the CSV export.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SdSerialPlug.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/SdSignals.h"

using namespace sdserial_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Used for the generated card and for the plug-in's block length, which must agree or the decoder
// would look for the CRC in the wrong place.
constexpr int kBlock = 16;

// A capture of generated traffic together with the settings needed to decode it. Make() is static
// because it runs while the base class is being constructed, before this object's own members
// exist.
struct SdCapture : PlugCapture {
    explicit SdCapture(const std::vector<SdCommand>& commands, int spiMode = 0, int blocks = 2)
        : PlugCapture(Make(commands, spiMode, blocks), kSdSpiChannels)
    {}
    static std::unique_ptr<CEdgeCapture> Make(const std::vector<SdCommand>& commands, int spiMode, int blocks)
    {
        SdSpiCard card;
        // The plug-in's mode choice is turned into CPOL * 2 + CPHA as in the generator: choice 1
        // becomes 2, and choice 2 becomes 1.
        card.timing.mode = (spiMode == 1 || spiMode == 3 ? 2 : 0) + (spiMode >= 2 ? 1 : 0);
        card.blockLength = kBlock;
        card.blocks = blocks;
        CSignalBuilder signal(kSdSpiChannels);
        // The signal is filled while the argument is worked out, before Build() runs. The 20 extra
        // samples let the capture run on past the end of the last stretch.
        return signal.Build(AddSdSpiCommands(signal, card, commands, 0) + 20);
    }
    // Sets the mode and the block length before analysing. The mode has to be the one the capture
    // was made with.
    BOOL Decode(CSdSerialPlug& plug, int spiMode = 0)
    {
        plug.GetSettings().spiMode = spiMode;
        plug.GetSettings().blockLength = std::to_string(kBlock).c_str();
        PlugRowList rows{};
        const BOOL result = Analyze(plug, rows);
        rowCount = rows.Count;
        return result;
    }
    int rowCount = 0;
};

// "type:value" of each item that is not a field of a packet (packets, Busy, Stop, ErrorData).
std::string Outline(const ResultTimeline& timeline)
{
    // Relies on the packet types being numbered from kSdCommandPacket upwards, with the field
    // types below it.
    std::string text;
    for (const ResultItem& item : timeline)
        if (item.type >= kSdCommandPacket)
            text += (text.empty() ? "" : " ") + std::to_string(item.type) + ":" + std::to_string(item.value);
    return text;
}

// The values of the items of one type, in order.
std::vector<int> Values(const ResultTimeline& timeline, int type)
{
    std::vector<int> values;
    for (const ResultItem& item : timeline)
        if (item.type == type) values.push_back(item.value);
    return values;
}

// Packet boxes carry the value 0. A data response packet carries the card's answer, 5 for an
// accepted block, and a busy item carries 0.
const std::string kCmd = std::to_string(kSdCommandPacket) + ":0";
const std::string kAcmd = std::to_string(kSdAppCommandPacket) + ":0";
const std::string kResponse = std::to_string(kSdResponsePacket) + ":0";
const std::string kData = std::to_string(kSdDataPacket) + ":0";
const std::string kAccepted = std::to_string(kSdDataResponsePacket) + ":5";
const std::string kBusy = std::to_string(kSdBusyItem) + ":0";

// CMD55 makes the next command an application command even though chip select rises between them,
// so index 41 must appear under the application type and not among the plain ones.
TEST(SdSerialDecode, InitialisationCommandsAndTheirResponses)
{
    // CMD0, CMD8 (R7), CMD55 and ACMD41 each in a stretch of its own, CMD58 (R3).
    SdCapture capture({{0}, {8, 0x1AA}, {55}, {41, 0x40000000, true}, {58}});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    const CSdSerialDecoder& d = plug.Decoder();
    EXPECT_EQ(Outline(d.in), kCmd + " " + kCmd + " " + kCmd + " " + kAcmd + " " + kCmd);
    EXPECT_EQ(Values(d.in, kSdCommandItem), (std::vector<int>{0, 8, 55, 58}));
    EXPECT_EQ(Values(d.in, kSdAppCommandItem), (std::vector<int>{41}));
    // One value for each frame, in order. The 0x40 is the top byte of ACMD41's argument
    // 0x40000000, and the 0xAA below is the low byte of CMD8's 0x1AA.
    EXPECT_EQ(Values(d.in, kSdArgument1Item), (std::vector<int>{0, 0, 0, 0x40, 0}));
    EXPECT_EQ(Values(d.in, kSdArgument4Item), (std::vector<int>{0, 0xAA, 0, 0, 0}));
    // These are the bare seven-bit values, without the end bit: CMD0's last byte on the wire is
    // 0x95, which is 0x4A shifted left with a 1 added.
    EXPECT_EQ(Values(d.in, kSdCrcItem), (std::vector<int>{0x4A, 0x43, 0x32, 0x3B, 0x7E}));
    // Each response: R1 of CMD0 and CMD55, R7 of CMD8, R1 of ACMD41 (application table), R3.
    EXPECT_EQ(Outline(d.out), kResponse + " " + kResponse + " " + kResponse + " " + kResponse + " " + kResponse);
    // CMD0 answers 1, CMD55 and ACMD41 answer 0. The first bytes of CMD8's and CMD58's responses
    // have item types of their own and so are missing from this list.
    EXPECT_EQ(Values(d.out, kSdR1Item), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Values(d.out, kSdR7FirstItem), (std::vector<int>{1}));
    EXPECT_EQ(Values(d.out, kSdR3FirstItem), (std::vector<int>{0}));
    // The four bytes 80 FF 80 00 make one item. The value doesn't fit a positive int, hence the
    // cast from unsigned.
    EXPECT_EQ(Values(d.out, kSdOcrItem), (std::vector<int>{static_cast<int>(0x80FF8000u)}));
    EXPECT_EQ(capture.rowCount, 2);
    // The first packet opens each timeline with no filler before it.
    EXPECT_EQ(d.in[0].type, kSdCommandPacket);
    EXPECT_EQ(d.out[0].type, kSdResponsePacket);
}

TEST(SdSerialDecode, ResponseFieldsAreNamedByTheirResponse)
{
    SdCapture capture({{5}, {52, 0x80001000}, {8, 0x1AA}});  // R4, R5, R7
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    std::vector<std::string> labels;
    // Row 1 is the Out row. The type range works because the R4, R5 and R7 fields and the echo are
    // numbered one after another, and cutting the text at the colon leaves the label without its
    // value.
    for (const DecodedItem& item : PlugCapture::Items(plug))
        if (item.row == 1 && item.type >= kSdR4FirstItem && item.type <= kSdEchoBackItem)
            labels.push_back(item.text.substr(0, item.text.find(':')));
    EXPECT_EQ(labels, (std::vector<std::string>{"R4[1]", "R4[2]", "R5[1]", "R5[2]", "R7[1]", "R7[2]", "echo_back"}));
}

// Covers both ways an application command can follow CMD55: ACMD13 within the same stretch and
// ACMD6 in a new one. ACMD6 has no table entry, yet it must still use up the application state so
// that the CMD13 after it is read as a plain command.
TEST(SdSerialDecode, AnApplicationCommandInTheSameStretchAndOneTheTableLacks)
{
    SdCommand acmd13{13, 0, true};
    acmd13.sameStretch = true;
    SdCommand acmd6{6, 2, true};  // SET_BUS_WIDTH: no entry in the SPI-mode table
    SdCapture capture({{55}, acmd13, {55}, acmd6, {13}});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    const CSdSerialDecoder& d = plug.Decoder();
    EXPECT_EQ(Outline(d.in), kCmd + " " + kAcmd + " " + kCmd + " " + kAcmd + " " + kCmd);
    // ACMD13 answers R2; ACMD6 R1; the plain CMD13 after them R2 again.
    EXPECT_EQ(Values(d.out, kSdR1Item), (std::vector<int>{0, 0, 0}));
    // The three R1 values above come from the two CMD55 and from ACMD6, and these two R2 values
    // from ACMD13 and CMD13.
    EXPECT_EQ(Values(d.out, kSdR2FirstItem), (std::vector<int>{0, 0}));
}

TEST(SdSerialDecode, SingleBlockReadInEverySpiMode)
{
    // The capture and the plug-in get the same mode, so a wrong sampling edge or idle level in one
    // of the four shows up as wrong data bytes.
    for (int mode = 0; mode < 4; ++mode) {
        SdCapture capture({{17, 0x200}}, mode);
        CSdSerialPlug plug;
        ASSERT_TRUE(capture.Decode(plug, mode));
        const CSdSerialDecoder& d = plug.Decoder();
        EXPECT_EQ(Outline(d.out), kResponse + " " + kData) << mode;
        const std::vector<int> data = Values(d.out, kSdDataItem);
        // An assertion and not an expectation, because the loop below indexes the list up to
        // kBlock.
        ASSERT_EQ(data.size(), static_cast<size_t>(kBlock)) << mode;
        for (int i = 0; i < kBlock; ++i)
            EXPECT_EQ(data[static_cast<size_t>(i)], SdBlockByte(17, 0, i)) << mode << " byte " << i;
        EXPECT_EQ(Values(d.out, kSdStartItem), (std::vector<int>{0xFE})) << mode;
        // The two CRC16 bytes form a single item, and the command's CRC7 lies on the other
        // timeline.
        EXPECT_EQ(Values(d.out, kSdCrcItem).size(), 1u) << mode;
    }
}

TEST(SdSerialDecode, WritesGiveDataResponsesBusyAndTheStopToken)
{
    SdCapture capture({{24, 0x400}, {25, 0x600}});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    const CSdSerialDecoder& d = plug.Decoder();
    EXPECT_EQ(Outline(d.in),
              kCmd + " " + kData + " " + kCmd + " " + kData + " " + kData + " " + std::to_string(kSdStopItem) + ":253");
    // A command frame gives a start item of 0, its start bit, and a block gives its token. CMD24
    // therefore adds 0 and 0xFE, and CMD25 adds 0 and then 0xFC for its two blocks.
    EXPECT_EQ(Values(d.in, kSdStartItem), (std::vector<int>{0, 0xFE, 0, 0xFC, 0xFC}));
    // CMD25's two blocks have an answer and a busy period each. The busy item at the end belongs
    // to the stop token, 0xFD or 253, which gets no data response.
    EXPECT_EQ(Outline(d.out), kResponse + " " + kAccepted + " " + kBusy + " " + kResponse + " " + kAccepted + " " +
                                  kBusy + " " + kAccepted + " " + kBusy + " " + kBusy);
}

TEST(SdSerialDecode, MultipleBlockReadEndsWithStopTransmission)
{
    SdCapture capture({{18, 0}}, 0, 3);
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    const CSdSerialDecoder& d = plug.Decoder();
    // CMD12 is sent while the card is still sending the last six bytes of the third block, so the
    // host's line has to be read during the card's data.
    EXPECT_EQ(Values(d.in, kSdCommandItem), (std::vector<int>{18, 12}));
    // R1 of CMD18, three blocks, then CMD12's R1 and its busy period.
    EXPECT_EQ(Outline(d.out), kResponse + " " + kData + " " + kData + " " + kData + " " + kResponse + " " + kBusy);
}

// The read that fails has no block to wait for. The error token must end the wait, or the two
// writes after it would not be decoded as commands and data.
TEST(SdSerialDecode, ADataErrorTokenLeavesLaterTransfersDecoded)
{
    SdCommand failedRead{17, 0x200};
    failedRead.dataError = true;
    SdCapture capture({failedRead, {24, 0x400}, {25, 0}});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    const CSdSerialDecoder& d = plug.Decoder();
    // The token is an item by itself, in place of a data packet.
    EXPECT_EQ(Values(d.out, kSdErrorDataItem), (std::vector<int>{0x0D}));
    EXPECT_EQ(Outline(d.in), kCmd + " " + kCmd + " " + kData + " " + kCmd + " " + kData + " " + kData + " " +
                                 std::to_string(kSdStopItem) + ":253");
}

TEST(SdSerialDecode, FramesThatDoNotParseAndSecondCommandsOfAStretchAreSkipped)
{
    // Without a CMD55 before it, a second command that shares the stretch is passed over, unlike
    // ACMD13 in the test above.
    SdCommand second{13};
    second.sameStretch = true;
    SdCapture capture({{9}, second, {10}});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    // CMD13 in CMD9's stretch is not read; CMD10 in the next one is.
    EXPECT_EQ(Values(plug.Decoder().in, kSdCommandItem), (std::vector<int>{9, 10}));

    // MOSI held high in a stretch: nothing, and the plug-in lists no rows.
    SerialTiming timing;
    CSignalBuilder high(kSdSpiChannels);
    // The words are added while the argument is worked out, before Build() runs. With MOSI high
    // there is no start bit, so no frame begins.
    PlugCapture quiet(high.Build(AddSerialWords(high, {0, 1, 2, 3}, timing, {{0xFF, 0xFF}, {0xFF, 0xFF}}, 0)),
                      kSdSpiChannels);
    CSdSerialPlug quietPlug;
    PlugRowList rows{};
    // GetRows() returns FALSE when neither timeline holds a decoded item, and the count stays at
    // the 0 it was set to.
    EXPECT_FALSE(quiet.Analyze(quietPlug, rows));
    EXPECT_EQ(rows.Count, 0);
}

TEST(SdSerialRows, ACardThatNeverAnswersStillShowsItsCommands)
{
    SdCommand silent{0};
    silent.silentCard = true;
    SdCapture capture({silent});
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    EXPECT_TRUE(plug.Decoder().out.IsEmpty());
    // Both rows are listed, because the commands on the In line are enough for GetRows().
    EXPECT_EQ(capture.rowCount, 2);
}

// Guards the byte layout that saved documents depend on: the order given by the Stored() numbers,
// and the values version 2 adds at the end.
TEST(SdSerialSettings, TheRecordKeepsItsLayoutAndLoadsVersionOne)
{
    CSdSerialSettings s;
    s.saveCsv = 1;
    // Integers take four bytes, lowest first, and a short string is a length byte followed by its
    // characters. The head expected below is therefore 35 bytes long.
    const std::vector<BYTE> bytes = kit_checks::StoreSettings(s);
    // Version 2, the four buses, In row (position, "In"), Out row (position, "Out").
    const std::vector<BYTE> head{2, 0, 0, 0, 0, 0, 0, 0,   1,   0, 0, 0, 2, 0, 0,   0,   3,  0,
                                 0, 0, 0, 0, 0, 0, 2, 'I', 'n', 0, 0, 0, 0, 3, 'O', 'u', 't'};
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // The save flag and the path once more after the eighteen colours.
    const size_t path = static_cast<size_t>(s.csvPath.GetLength()) + 1;
    // Steps back over the path, whose size counts its length byte, to the four bytes of the flag
    // before it.
    const std::vector<BYTE> tail(bytes.end() - static_cast<long>(4 + path), bytes.end() - static_cast<long>(path));
    EXPECT_EQ(tail, (std::vector<BYTE>{1, 0, 0, 0}));

    // Version 1 ends with the colours.
    std::vector<BYTE> first(bytes.begin(), bytes.end() - static_cast<long>(4 + path));
    // The version is the first integer and its lowest byte comes first, so changing one byte makes
    // this a version 1 record.
    first[0] = 1;
    CSdSerialSettings loaded;
    // Cleared first, so that a 1 after loading can only have come from the flag's earlier place in
    // the record.
    loaded.saveCsv = 0;
    ASSERT_TRUE(kit_checks::LoadRecord(first, loaded));
    EXPECT_EQ(loaded.saveCsv, 1);
    std::vector<BYTE> none = bytes;
    // Version 0 lies below the oldest version accepted, so the load fails.
    none[0] = 0;
    EXPECT_FALSE(kit_checks::LoadRecord(none, loaded));

    // A document saved from a dialog that listed no SPI mode holds -1.
    CSdSerialSettings unset;
    // -1 is no item of the mode list, but it is inside the field's range and must come back
    // unchanged.
    unset.spiMode = kSdSerialNoMode;
    ASSERT_TRUE(kit_checks::LoadRecord(kit_checks::StoreSettings(unset), loaded));
    EXPECT_EQ(loaded.spiMode, kSdSerialNoMode);

    ExpectSettingsRoundTrip<CSdSerialSettings>();
    ExpectFormNamesItsFields<CSdSerialSettings>();
}

TEST(SdSerialSettings, BlockLengthTextIsReadWithoutOverflow)
{
    // Leading digits count and what follows them is dropped. A text without leading digits gives
    // 0, and one too large for an int stays at INT_MAX.
    const struct {
        const char* text;
        int length;
    } cases[] = {{"512", 512}, {" 64x", 64}, {"abc", 0}, {"-5", 0}, {"", 0}, {"99999999999999999999", INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(SdSerialBlockLength(c.text), c.length) << c.text;
}

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(SdSerialDialogs, EnglishListsTheModesAndPositionsAndOkPlacesTheRows)
{
    // Five channels, one more than the plug-in uses, so the default buses 0 to 3 exist and a
    // position after the last of them is not the end of the capture.
    CSignalBuilder signal(5);
    PlugCapture capture(signal.Build(10), 5);
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CSdSerialPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        int modes = 0, inPositions = 0, outPositions = 0;
        CString caption, secondMode;
        // The steps run while ShowSetup() below has the dialog open. They write to locals captured
        // by reference, which are checked once it has returned.
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            modes = Combo(dialog, kSpiMode)->GetCount();
            Combo(dialog, kSpiMode)->GetLBText(1, secondMode);
            inPositions = Combo(dialog, kInPosition)->GetCount();
            outPositions = Combo(dialog, kOutPosition)->GetCount();
            Combo(dialog, kSpiMode)->SetCurSel(3);
            // Item 1 is the entry for after the bus, and item 0 the one before it.
            Combo(dialog, kInPosition)->SetCurSel(1);
            Combo(dialog, kOutPosition)->SetCurSel(1);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        const bool chinese = language == kPlugLanguageChinese;
        EXPECT_STREQ(caption, chinese ? "SdSerial设置" : "SdSerial Setup");
        EXPECT_EQ(modes, 4);
        // The Chinese list keeps its own spelling, with a zero in CP0L, so the expected text must
        // not be tidied up.
        EXPECT_STREQ(secondMode, chinese ? "CP0L=1 CPHA=0" : "CPOL=1 CPHA=0");
        EXPECT_EQ(inPositions, 2);
        EXPECT_EQ(outPositions, 2);
        EXPECT_EQ(plug.GetSettings().spiMode, kSdSerialCpol1Cpha1);
        // After bus n is stored as n + 1, so DataOut on bus 3 gives 4 on the next line.
        EXPECT_EQ(plug.GetSettings().inPosition, 3);  // below DataIn (bus 2)
        EXPECT_EQ(plug.GetSettings().outPosition, 4);
    }
}

TEST(SdSerialDialogs, TextsThatNameNoClockOrLengthAreRefusedAndCancelKeepsTheRecord)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    const struct {
        const char* clock;
        const char* length;
        bool accepted;
    } cases[] = {{"12.5MHz", "512", true},
                 {"0Hz", "512", false},
                 {"hz", "512", false},
                 {"fast", "512", false},
                 {"25kHZ", "5l2", false}};
    for (const auto& c : cases) {
        // Stands in for message boxes during the case, so that a refusal is recorded and can be
        // counted.
        vyn::testkit::FakeDialogs boxes;
        CSdSerialPlug plug;
        plug.SetLanguage(kPlugLanguageEnglish);
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            vyn::testkit::SetText(dialog, kClockText, c.clock);
            vyn::testkit::SetText(dialog, kBlockLength, c.length);
            Click(dialog, IDOK);
            // A refused OK leaves the dialog open, so it has to be cancelled for ShowSetup() to
            // return.
            if (c.accepted) return IDOK;
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_EQ(plug.ShowSetup(&capture.info), c.accepted ? TRUE : FALSE) << c.clock;
        // One box for a refusal, even though two texts are checked, and none when the texts are
        // accepted.
        EXPECT_EQ(boxes.Boxes().size(), c.accepted ? 0u : 1u) << c.clock;
        // After a refusal and Cancel the record still holds its default clock text.
        EXPECT_STREQ(plug.GetSettings().clockText, c.accepted ? c.clock : "25kHZ") << c.clock;
    }
}

TEST(SdSerialDialogs, TemplatesFitTheScreen)
{
    CSdSerialPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(SdSerialDialogs, Pictures)
{
    CSdSerialPlug plug;
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    SaveSetupPictures(plug, &capture.info, "sdserial");
}

TEST(SdSerialDraw, CommandsAreDrawnByNameAndAnUnknownIndexWithoutOne)
{
    SdCapture capture({{17, 0x200}, {11}});  // CMD11 has no entry
    CSdSerialPlug plug;
    ASSERT_TRUE(capture.Decode(plug));
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    // Drawing goes to the recorder, so no device context is needed. The end of the capture is
    // passed so that both commands are in view.
    plug.Draw(nullptr, 200000, 25, 0, 0, 0, capture.edges->Source().GetEnd());
    // The recorder is declared after the plug-in and is destroyed before it, so it is detached
    // here to leave no dangling pointer behind.
    plug.SetDrawRecorder(nullptr);
    std::vector<CString> texts;
    for (const DrawRecord& r : recorder.records)
        if (r.kind == DrawRecord::kText) texts.push_back(r.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("READ_SINGLE_GLOCK")), texts.end());
    // The argument 0x200 is sent as 00 00 02 00, so its third byte is 2, padded to two digits by
    // the style's 8-bit width.
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("ARG[3]:0x02")), texts.end());
    // CMD11's frame is drawn (its arguments) without a name for the index.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CString("ARG[1]:0x00")), 2);
    EXPECT_EQ(Values(plug.Decoder().in, kSdCommandItem), (std::vector<int>{17, 11}));
}

// The export runs as part of the analysis once saving is switched on, so the flag and the path are
// set before Decode().
TEST(SdSerialExport, CommandFramesBecomeLinesAndThePathGetsItsExtension)
{
    vyn::testkit::TempFolder folder;
    SdCapture capture({{0}, {24, 0x400}});
    CSdSerialPlug plug;
    plug.GetSettings().saveCsv = 1;
    plug.GetSettings().csvPath = (folder / "sd.CSV").c_str();
    ASSERT_TRUE(capture.Decode(plug));
    EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    // The upper-case extension is not taken as the expected one, so ".csv" is added after it.
    const std::string text = vyn::testkit::ReadFileText(folder / "sd.CSV.csv");
    EXPECT_EQ(text.rfind("Time,Transmitter,CMD,CMD Parameter,CRC\r\nBus Name:In\r\n", 0), 0u) << text;
    // Values are unpadded in the export, so a zero byte is 0x0. CMD24 below is index 0x18, and its
    // argument 0x400 splits into 0, 0, 4 and 0.
    EXPECT_NE(text.find(",ToCard,0x0,0x0;0x0;0x0;0x0,0x4A\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",ToCard,0x18,0x0;0x0;0x4;0x0,"), std::string::npos) << text;
}

}  // namespace
