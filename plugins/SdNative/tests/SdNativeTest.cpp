// The SD/MMC native-bus plug-in: the decoder on a card's generated traffic in every bus width and
// data rate, the settings record and its older versions, the dialog, the drawing and the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SdNativePlug.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/SdSignals.h"

using namespace sdnative_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Blocks are 8 bytes long to keep the generated traffic short. `Decode` sets the plug-in's block
// size to match.
constexpr int kBlock = 8;

// CLK, CMD and the DAT lines as one DATA bus (host buses 0, 1, 2), at 1 MHz with an 8-sample clock.
struct NativeCapture : PlugCapture {
    NativeCapture(const std::vector<SdCommand>& commands, const SdNativeBus& bus)
        : PlugCapture(Make(commands, bus), SdNativeChannels(bus))
    {
        // Three host buses remain, and bus 2 takes in all the DAT lines. Channels 0 and 1 are CLK
        // and CMD, so the data lines start at channel 2: a width of 4 covers channels 2 to 5.
        buses.resize(3);
        ChannelMask data;
        for (int line = 0; line < bus.width; ++line)
            data.set(static_cast<size_t>(2 + line));
        buses[2].Mask = data;
        buses[2].Name = "DATA";
    }
    // Static because it runs while the base class is being initialised, before this object's own
    // members exist.
    static std::unique_ptr<CEdgeCapture> Make(const std::vector<SdCommand>& commands, const SdNativeBus& bus)
    {
        CSignalBuilder signal(SdNativeChannels(bus));
        // The commands are added while the argument is evaluated, so the signal is complete when
        // `Build` starts, and their return value gives it its length.
        return signal.Build(AddSdNativeCommands(signal, bus, commands, 0));
    }
    // Sets the plug-in up to match the generated bus and runs the analysis. The default clock is
    // the real one: 1 MHz at 8 samples a clock is 125 kHz. Settings not assigned here, such as the
    // card type, keep what the test chose beforehand.
    BOOL Decode(CSdNativePlug& plug, const SdNativeBus& bus, const char* clock = "125kHz")
    {
        CSdNativeSettings& s = plug.GetSettings();
        s.clockBus = 0;
        s.cmdBus = 1;
        s.dataBus = 2;
        s.busWidth = bus.width;
        s.samplingMode = bus.ddr ? kSdNativeDdr : kSdNativeSdr;
        s.blockSize = bus.blockLength;
        s.clockText = clock;
        PlugRowList rows{};
        const BOOL result = Analyze(plug, rows);
        // Taken even when the analysis fails, so a test can check that a refusal adds no rows.
        rowCount = rows.Count;
        return result;
    }
    int rowCount = 0;
};

SdNativeBus Bus(int width = 4, bool ddr = false)
{
    SdNativeBus bus;
    bus.width = width;
    bus.ddr = ddr;
    bus.blockLength = kBlock;
    return bus;
}

// Values come in timeline order, so comparing the result checks the sequence as well as the
// content.
std::vector<int> Values(const ResultTimeline& timeline, int type)
{
    std::vector<int> values;
    for (const ResultItem& item : timeline)
        if (item.type == type) values.push_back(item.value);
    return values;
}

TEST(SdNativeDecode, BlocksReadAndWrittenOnEveryBusWidthAndRate)
{
    const struct {
        int width;
        bool ddr;
    } buses[] = {{1, false}, {4, false}, {4, true}, {8, false}, {8, true}};
    for (const auto& b : buses) {
        const SdNativeBus bus = Bus(b.width, b.ddr);
        // CMD17 reads a single block and CMD24 writes one, so one capture covers both directions
        // of the data lines.
        NativeCapture capture({{17, 0x200}, {24, 0x400}}, bus);
        CSdNativePlug plug;
        ASSERT_TRUE(capture.Decode(plug, bus)) << b.width << b.ddr;
        const CSdNativeDecoder& d = plug.Decoder();
        // A read block, then the written block, its CRC status and the busy period.
        EXPECT_EQ(Values(d.dataItems, kSdnDataPacket).size(), 2u) << b.width << b.ddr;
        // Only the written block is answered with a CRC status. The value 2 is binary 010, the SD
        // code for data accepted.
        EXPECT_EQ(Values(d.dataItems, kSdnCrcStatus), (std::vector<int>{2})) << b.width << b.ddr;
        EXPECT_EQ(Values(d.dataItems, kSdnBusy), (std::vector<int>{0})) << b.width << b.ddr;
        // The bytes of the read block followed by those of the written one, 16 values. The
        // generator gives each command its own data, so swapped blocks would show.
        std::vector<int> expected;
        for (int index : {17, 24})
            for (int i = 0; i < kBlock; ++i)
                expected.push_back(SdBlockByte(index, 0, i));
        EXPECT_EQ(Values(d.dataItems, kSdnDataByte), expected) << b.width << b.ddr;
        // Each index appears twice, once in the command and once in its R1 response, which repeats
        // it.
        EXPECT_EQ(Values(d.cmdItems, kSdnIndex), (std::vector<int>{17, 17, 24, 24})) << b.width << b.ddr;
        EXPECT_EQ(capture.rowCount, 2);
    }
}

TEST(SdNativeDecode, RegistersApplicationCommandsAndMultipleBlockTransfers)
{
    const SdNativeBus bus = Bus();
    // The third value marks an application command. CMD55 comes before it, as the standard
    // requires for the next command to be read as ACMD41.
    NativeCapture capture({{2}, {9, 0xB3680000}, {55}, {41, 0x40FF8000, true}, {18, 0}, {25, 0}}, bus);
    CSdNativePlug plug;
    ASSERT_TRUE(capture.Decode(plug, bus));
    const CSdNativeDecoder& d = plug.Decoder();
    // CMD2's CID: MID, two OEM bytes, five name bytes, two revision digits, serial, date.
    EXPECT_EQ(Values(d.cmdItems, kSdnCidMid).size(), 1u);
    EXPECT_EQ(Values(d.cmdItems, kSdnCidOem).size(), 2u);
    EXPECT_EQ(Values(d.cmdItems, kSdnCidName).size(), 5u);
    EXPECT_EQ(Values(d.cmdItems, kSdnCidRevision).size(), 2u);
    EXPECT_EQ(Values(d.cmdItems, kSdnCsd8).size(), 1u);
    // ACMD41 is the application command whose response is R3.
    EXPECT_EQ(Values(d.cmdItems, kSdnAppIndex), (std::vector<int>{41}));
    // The upper half of the register in the response. It differs from the upper half of the
    // argument, 0x40FF, so the value cannot have come from the command.
    EXPECT_EQ(Values(d.cmdItems, kSdnOcrHigh), (std::vector<int>{0x80FF}));
    EXPECT_EQ(Values(d.cmdItems, kSdnAppCommandPacket).size(), 1u);
    // CMD18 and CMD25 each end with CMD12: two blocks each, the written ones acknowledged.
    EXPECT_EQ(Values(d.dataItems, kSdnDataPacket).size(), 4u);
    EXPECT_EQ(Values(d.dataItems, kSdnCrcStatusPacket).size(), 2u);
    EXPECT_EQ(Values(d.dataItems, kSdnBusyPacket).size(), 2u);
    const std::vector<int> indices = Values(d.cmdItems, kSdnIndex);
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 12), 4);  // two CMD12 and their R1
}

TEST(SdNativeDecode, TheCardTypeChoosesTheTableAndUnknownIndicesReadR1)
{
    const SdNativeBus bus = Bus();
    NativeCapture capture({{8, 0x1AA}, {14}}, bus);  // CMD14 is in the MMC table only
    // Both card types decode the same capture, so any difference in the results comes from the
    // setting alone.
    for (int card : {kSdNativeSdCard, kSdNativeMmcCard}) {
        CSdNativePlug plug;
        // Set before `Decode`, which leaves the card type alone.
        plug.GetSettings().cardType = card;
        ASSERT_TRUE(capture.Decode(plug, bus));
        const std::vector<DecodedItem> items = PlugCapture::Items(plug);
        std::vector<std::string> names;
        for (const DecodedItem& item : items)
            if (item.row == 1 && item.type == kSdnIndex) names.push_back(item.text);
        // SD: CMD8 answered with R7; MMC reads R1 there, whose index field shows the name too.
        if (card == kSdNativeSdCard) {
            EXPECT_EQ(names, (std::vector<std::string>{"SEND_IF_COND", "SEND_IF_COND", "UNKNOW", "UNKNOW"}));
            // The check pattern is the low byte of the argument, which the card returns: 0x1AA
            // gives 0xAA.
            EXPECT_EQ(Values(plug.Decoder().cmdItems, kSdnCheckPattern), (std::vector<int>{0xAA}));
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"SEND_EXT_CSD", "SEND_EXT_CSD", "BUSTEST_R", "BUSTEST_R"}));
            // Under MMC the same response is read as R1, which has no check pattern field.
            EXPECT_TRUE(Values(plug.Decoder().cmdItems, kSdnCheckPattern).empty());
        }
    }
}

TEST(SdNativeDecode, AClockFasterThanTheRealOneEndsEveryDataRead)
{
    const SdNativeBus bus = Bus();
    NativeCapture capture({{17, 0x200}}, bus);
    CSdNativePlug plug;
    // 25 MHz is 200 times the generated 125 kHz. The data block is then not found, while the
    // command and its response still decode.
    ASSERT_TRUE(capture.Decode(plug, bus, "25MHz"));
    EXPECT_TRUE(Values(plug.Decoder().dataItems, kSdnDataPacket).empty());
    EXPECT_EQ(Values(plug.Decoder().cmdItems, kSdnIndex), (std::vector<int>{17, 17}));
}

TEST(SdNativeDecode, ADataBusWiderThanTheBusWidthIsRefused)
{
    SdNativeBus bus = Bus(4);
    NativeCapture capture({{17, 0x200}}, bus);
    CSdNativePlug plug;
    // The capture is already built with four data lines. Changing the width afterwards affects
    // only the setting that `Decode` makes, so a 4-line bus meets a width of 1.
    bus.width = 1;
    EXPECT_FALSE(capture.Decode(plug, bus));
    EXPECT_EQ(capture.rowCount, 0);
}

// A record as older versions wrote it: the version as a double, the fields up to that version.
std::vector<BYTE> OldRecord(double version, int widthField)
{
    CSdNativeSettings s;
    // Written as given, even when it is not a valid width, so that the tests can produce old flags
    // and records to be refused.
    s.busWidth = widthField;
    CMemFile file;
    {
        // The inner block ends the archive's life before the file is measured. The archive buffers
        // its output, and the length would be too small before it is flushed.
        CArchive ar(&file, CArchive::store);
        ar << version;
        for (const SettingsField& field : CSdNativeSettings::Fields().Fields()) {
            // A 2.0 record leaves out the fields of versions 3 and 4, and a 3.0 record only those
            // of version 4.
            if (field.since > static_cast<int>(version)) continue;
            if (field.kind == FieldKind::Text)
                ar << *field.text(&s);
            else
                ar << *field.number(&s);
        }
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    // Writing left the file position at the end, where a read would return nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(SdNativeSettings, VersionsAndBusWidthsOnLoad)
{
    const struct {
        double version;
        int width;
        BOOL loads;
        int loadedWidth;
    } cases[] = {
        {2.0, 1, TRUE, 4},  {2.0, 0, TRUE, 1},  {3.0, 7, TRUE, 4},  // a flag before version 4
        {4.0, 8, TRUE, 8},  {4.0, 1, TRUE, 1},  {4.0, 5, FALSE, 0},
        {4.0, 0, FALSE, 0}, {1.9, 4, FALSE, 0}, {5.0, 4, FALSE, 0},
    };
    for (const auto& c : cases) {
        CSdNativeSettings s;
        // Zero is a width no successful load produces, so a refused record is seen to leave it
        // unchanged.
        s.busWidth = 0;
        s.saveCsv = 1;
        EXPECT_EQ(kit_checks::LoadRecord(OldRecord(c.version, c.width), s), c.loads) << c.version << " " << c.width;
        EXPECT_EQ(s.busWidth, c.loadedWidth) << c.version << " " << c.width;
        if (c.loads) {
            // The stored value is the default 0. A 2.0 record does not hold the field, so the 1
            // set above remains, while later versions overwrite it.
            EXPECT_EQ(s.saveCsv, c.version >= 3 ? 0 : 1) << c.version;
        }
    }
    // Stored: the double 4.0, then every field.
    CSdNativeSettings s;
    const std::vector<BYTE> bytes = kit_checks::StoreSettings(s);
    EXPECT_EQ(bytes, OldRecord(4.0, 4));
    // 4.0 as a little-endian IEEE double: the high bytes 0x40 and 0x10 come last.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 8), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0x10, 0x40}));
    // Cut short before the version ends: refused, the record kept. After it, the fields the
    // record holds whole load and the rest keep their values.
    CSdNativeSettings kept;
    kept.blockSize = 77;
    // Cuts the record at 0, 3 and 6 bytes, each of them within the version.
    for (size_t cut = 0; cut < 8; cut += 3)
        EXPECT_FALSE(
            kit_checks::LoadRecord(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), kept));
    EXPECT_EQ(kept.blockSize, 77);
    CSdNativeSettings shortened;
    shortened.blockSize = 77;
    shortened.clockBus = 5;
    // Eight bytes of version, four for the first field and two of the second, which is therefore
    // incomplete.
    ASSERT_TRUE(kit_checks::LoadRecord(std::vector<BYTE>(bytes.begin(), bytes.begin() + 8 + 4 + 2), shortened));
    EXPECT_EQ(shortened.clockBus, s.clockBus);  // the first field, whole
    // The block size lies beyond the cut, so the value set before loading remains.
    EXPECT_EQ(shortened.blockSize, 77);
    // Every field away from its default survives store and load, byte for byte (the version is a
    // double, so the kit's check of int versions does not apply).
    CSdNativeSettings changed;
    for (const SettingsField& field : CSdNativeSettings::Fields().Fields()) {
        if (field.kind == FieldKind::Text)
            *field.text(&changed) = CString(field.name) + " 文字";
        else
            *field.number(&changed) = kit_checks::OtherValue(field, *field.number(&changed));
    }
    // The loop can pick a width that is within the declared range but refused on load, so a valid
    // one other than the default is set last.
    changed.busWidth = 8;
    const std::vector<BYTE> stored = kit_checks::StoreSettings(changed);
    CSdNativeSettings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(stored, loaded));
    // Storing the loaded record again and comparing bytes covers every field without naming them
    // one by one.
    EXPECT_EQ(kit_checks::StoreSettings(loaded), stored);
    // A field out of its range refuses the record.
    for (auto bad : {+[](CSdNativeSettings& r) { r.blockSize = 0; }, +[](CSdNativeSettings& r) { r.cardType = 2; },
                     +[](CSdNativeSettings& r) { r.dataPosition = -1; }}) {
        // Each function spoils one field of a default record: a block size below 1, a card type
        // beyond the two choices, a negative position. The unary plus turns the lambdas into plain
        // function pointers, which gives the list a single element type.
        CSdNativeSettings wrong;
        bad(wrong);
        EXPECT_FALSE(kit_checks::LoadRecord(kit_checks::StoreSettings(wrong), kept));
    }
    // None of the refused loads above touched the record they were given.
    EXPECT_EQ(kept.blockSize, 77);
    ExpectFormNamesItsFields<CSdNativeSettings>();
}

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(SdNativeDialogs, OkPlacesTheRowsAndRefusesWidthsAndClocksItCannotRead)
{
    CSignalBuilder signal(6);
    PlugCapture capture(signal.Build(10), 6);
    const struct {
        const char* width;
        const char* clock;
        bool accepted;
    } cases[] = {{"8", "52MHz", true}, {"5", "25MHz", false}, {"4", "0Hz", false}, {"4", "hz", false}};
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese})
        for (const auto& c : cases) {
            // Created anew for each case, so the number of message boxes counts from zero.
            vyn::testkit::FakeDialogs boxes;
            CSdNativePlug plug;
            plug.SetLanguage(language);
            // With the CMD bus at 2, a place after it is position 3, which differs from the
            // default 0.
            plug.GetSettings().cmdBus = 2;
            ModalDriver modal;
            modal.Then([&](CWnd& dialog) {
                vyn::testkit::SetText(dialog, kBusWidth, c.width);
                vyn::testkit::SetText(dialog, kClockText, c.clock);
                // Entry 1 of the position list is the place after the bus.
                Combo(dialog, kCmdPosition)->SetCurSel(1);
                Click(dialog, IDOK);
                if (c.accepted) return IDOK;
                // After a refusal the dialog is still open, so it is cancelled to let `ShowSetup`
                // return.
                Click(dialog, IDCANCEL);
                return IDCANCEL;
            });
            EXPECT_EQ(plug.ShowSetup(&capture.info), c.accepted ? TRUE : FALSE) << c.width << c.clock;
            EXPECT_EQ(boxes.Boxes().size(), c.accepted ? 0u : 1u) << c.width << c.clock;
            // A cancelled dialog leaves the default width of 4, even in the case where 5 was typed
            // in.
            EXPECT_EQ(plug.GetSettings().busWidth, c.accepted ? 8 : 4);
            EXPECT_EQ(plug.GetSettings().cmdPosition, c.accepted ? 3 : 0);  // below CMD bus 2
        }
}

TEST(SdNativeDialogs, TemplatesFitTheScreen)
{
    CSdNativePlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(SdNativeDialogs, Pictures)
{
    CSdNativePlug plug;
    CSignalBuilder signal(6);
    PlugCapture capture(signal.Build(10), 6);
    SaveSetupPictures(plug, &capture.info, "sdnative");
}

// Draws one row into a recorder instead of a device context and returns the texts in the order
// they were drawn.
std::vector<CString> DrawnTexts(CSdNativePlug& plug, int width, int row, LONGLONG first, LONGLONG last)
{
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    plug.Draw(nullptr, width, 25, 0, row, first, last);
    // The recorder is local to this function, so the plug-in must not keep its address after the
    // return.
    plug.SetDrawRecorder(nullptr);
    std::vector<CString> texts;
    for (const DrawRecord& r : recorder.records)
        if (r.kind == DrawRecord::kText) texts.push_back(r.text);
    return texts;
}

TEST(SdNativeDraw, NamesUnknownIndicesAndDrawsNothingWithoutRoom)
{
    const SdNativeBus bus = Bus();
    NativeCapture capture({{17, 0x200}, {14}}, bus);
    CSdNativePlug plug;
    ASSERT_TRUE(capture.Decode(plug, bus));
    const LONGLONG end = capture.edges->Source().GetEnd();
    // The row is made very wide so that the fields have room for their texts.
    const std::vector<CString> texts = DrawnTexts(plug, 400000, 1, 0, end);
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("READ_SINGLE_BLOCK")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("UNKNOW")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("ToCard")), texts.end());
    EXPECT_FALSE(DrawnTexts(plug, 400000, 0, 0, end).empty());  // the DATA row
    // With a width of 0 nothing is drawn, over the same samples that gave texts above.
    EXPECT_TRUE(DrawnTexts(plug, 0, 1, 0, end).empty());
    EXPECT_TRUE(DrawnTexts(plug, 1000, 1, 100, 109).empty());
}

TEST(SdNativeExport, CommandsAndResponsesBecomeLines)
{
    vyn::testkit::TempFolder folder;
    const SdNativeBus bus = Bus();
    NativeCapture capture({{16, 0x200}}, bus);
    CSdNativePlug plug;
    plug.GetSettings().saveCsv = 1;
    // The path has no extension. `ExportPath` adds it, which is why the file is read back as
    // native.csv.
    plug.GetSettings().csvPath = (folder / "native").c_str();
    // The export happens as part of the analysis once `saveCsv` is on, so there is no separate
    // call for it.
    ASSERT_TRUE(capture.Decode(plug, bus));
    EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    const std::string text = vyn::testkit::ReadFileText(folder / "native.csv");
    // Searching backwards from position 0 can only match at the start, so this tests that the text
    // begins with the header.
    EXPECT_EQ(text.rfind("Time,Transmitter,CMD,CMD Parameter,CRC\r\nBus Name:CMD\r\n", 0), 0u) << text;
    // CMD16 is 0x10, and its argument 0x00000200 is split into the bytes 0, 0, 2 and 0.
    EXPECT_NE(text.find(",ToCard,0x10,0x0;0x0;0x2;0x0,"), std::string::npos) << text;
    // The response gives the card status 0x00000900 as two 16-bit halves, so it has two parameters
    // where the command has four.
    EXPECT_NE(text.find(",ToHost,0x10,0x0;0x900,"), std::string::npos) << text;
}

}  // namespace
