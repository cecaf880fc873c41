// The battery-charger plug-in: its decoder on CAN frames put on the line by the protocol's own
// rules, the message table and parameter labels, the record, the dialogs and the drawing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BusxferPlug.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "framework/DrawSurface.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ColorButton.h"
#include "tests/CanLineBits.h"

using namespace busxfer_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

constexpr LONGLONG kBit = 10;  // samples a bit at 1 MHz: 100 kbit/s

std::vector<bool> Bits(const char* levels)
{
    std::vector<bool> bits;
    for (const char* c = levels; *c != '\0'; ++c)
        if (*c == '0' || *c == '1') bits.push_back(*c == '1');
    return bits;
}

std::vector<bool> Frames(const std::vector<CanFrameSpec>& frames, int gap = 11)
{
    std::vector<bool> bits;
    for (const CanFrameSpec& frame : frames) {
        std::vector<bool> one = CanFrameBits(frame);
        bits.insert(bits.end(), one.begin(), one.end());
        bits.insert(bits.end(), static_cast<size_t>(gap), true);
    }
    return bits;
}

CanFrameSpec Message(unsigned id, std::vector<unsigned char> data, int dlc = -1)
{
    return {id, true, false, dlc, std::move(data)};
}

// The line high when recessive, so the record's inversion is cleared.
struct BxRun {
    explicit BxRun(const std::vector<bool>& bits, bool detail = true)
        : capture(Line(bits), 1),
          end(static_cast<LONGLONG>(bits.size() + 24) * kBit)
    {
        CBusxferSettings& s = plug.GetSettings();
        s.busFrequency = 100, s.invert = 0, s.drawDetail = detail ? 1 : 0;
        analyzed = capture.Analyze(plug, rows);
    }
    static std::unique_ptr<CEdgeCapture> Line(const std::vector<bool>& bits)
    {
        std::vector<bool> all(12, true);
        all.insert(all.end(), bits.begin(), bits.end());
        all.insert(all.end(), 12, true);
        CSignalBuilder signal(1);
        return signal.Build(AddLineBits(signal, 0, all, kBit, 0));
    }
    const ResultTimeline& Items() const { return plug.Decoder().frames; }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const ResultItem& item : Items())
            if (item.type != kIdleItemType) types.push_back(item.type);
        return types;
    }
    std::vector<int> Values(int type) const
    {
        std::vector<int> values;
        for (const ResultItem& item : Items())
            if (item.type == type) values.push_back(item.value);
        return values;
    }
    // The parameter labels of the timeline, in order.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (size_t i = 0; i < Items().Size(); ++i)
            if (Items()[i].type >= kBxFirstParameter && Items()[i].type <= kBxLastParameter) {
                labels.push_back(plug.ParameterLabel(Items(), i).GetString());
                // The items whose bytes a label shows are drawn with it, not by themselves.
                if (Items()[i].type == kBxMaker || Items()[i].type == kBxProtocolVersion) i += 1;
                if (Items()[i].type == kBxVin) i += 6;
            }
        return labels;
    }
    vyn::testkit::FakeDialogs boxes;
    PlugCapture capture;
    CBusxferPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
    LONGLONG end;  // the capture's last sample
};

TEST(BusxferDecode, BrmSplitsItsIdentifierAndItsMultiplexedData)
{
    BxRun run(Frames({Message(0x18E4E5F4, {0x01, 0x00, 0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x0D})}));
    ASSERT_TRUE(run.analyzed);
    EXPECT_EQ(run.Types(), (std::vector<int>{kBxBrm,
                                             kBxSof,
                                             kBxPriority,
                                             kBxReserve,
                                             kBxDataPage,
                                             kBxPfHigh,
                                             kBxSrr,
                                             kBxIde,
                                             kBxPfLow,
                                             kBxPduSpecific,
                                             kBxSourceAddress,
                                             kBxRtr,
                                             kBxR1,
                                             kBxR0,
                                             kBxDlc,
                                             kBxData,
                                             22,
                                             23,
                                             kBxCrc,
                                             kBxAck,
                                             kBxEnd}));
    EXPECT_EQ(run.Values(kBxPriority), std::vector<int>{6});
    EXPECT_EQ(run.Values(kBxReserve), std::vector<int>{0});
    EXPECT_EQ(run.Values(kBxDataPage), std::vector<int>{0});
    EXPECT_EQ(run.Values(kBxPfHigh), std::vector<int>{0x39});
    EXPECT_EQ(run.Values(kBxPfLow), std::vector<int>{0});
    EXPECT_EQ(run.Values(kBxPduSpecific), std::vector<int>{0xE5});
    EXPECT_EQ(run.Values(kBxSourceAddress), std::vector<int>{0xF4});
    EXPECT_EQ(run.Values(22), std::vector<int>{0x000102});
    EXPECT_EQ(run.Values(23), std::vector<int>{0x0A0B0C0D});
    // The sub-fields tile the identifier; the charge count spans D1..D3.
    const ResultTimeline& items = run.Items();
    std::optional<ResultItem> d1;
    for (const ResultItem& item : items)
        if (item.type == 22) d1 = item;
    ASSERT_TRUE(d1.has_value());
    EXPECT_GE(d1->end - d1->start, 24 * kBit);  // three bytes and the stuff bits among them
}

TEST(BusxferDecode, ShortMessagesOtherFramesAndTheCompactView)
{
    // A BRM with DLC 4 and a CMTC with DLC 3: frame, identifier and DLC, no data item.
    BxRun shortOnes(Frames({Message(0x18E4E5F4, {1, 2, 3, 4}), Message(0x18E6F4E5, {1, 2, 3})}));
    ASSERT_TRUE(shortOnes.analyzed);
    EXPECT_EQ(shortOnes.Values(kBxBrm).size(), 1u);
    EXPECT_EQ(shortOnes.Values(kBxCmtc).size(), 1u);
    EXPECT_EQ(shortOnes.Values(kBxDlc), (std::vector<int>{4, 3}));
    for (int type : shortOnes.Types())
        EXPECT_FALSE(type == kBxData || (type >= kBxFirstParameter && type <= kBxLastParameter)) << type;
    // Any other identifier: item 57, the plain identifier items, one item per data byte; a
    // standard frame and a remote frame beside it.
    BxRun other(Frames({Message(0x1ABCDEF0 & 0x1FFFFFFF, {0xA5, 0x5A}),
                        {0x123, false, false, -1, {7}},
                        {0x18E4E5F4, true, true, 0, {}}}));
    ASSERT_TRUE(other.analyzed);
    EXPECT_EQ(other.Values(kBxOtherFrame).size(), 2u);
    EXPECT_EQ(other.Values(kBxRemoteFrame).size(), 1u);
    EXPECT_EQ(other.Values(kBxIdBasic), (std::vector<int>{0x1ABCDEF0 >> 18, 0x123, 0x18E4E5F4 >> 18}));
    EXPECT_EQ(other.Values(kBxIdExtend), (std::vector<int>{0x1ABCDEF0 & 0x3FFFF, 0x18E4E5F4 & 0x3FFFF}));
    EXPECT_EQ(other.Values(kBxData), (std::vector<int>{0xA5, 0x5A, 7}));
    EXPECT_TRUE(other.Values(kBxPriority).empty()) << "a remote frame is no message";
    // Compact: one identifier item with the 29-bit value, the DLC item from R1 on.
    BxRun compact(Frames({Message(0x18E4E5F4, {0})}), false);
    ASSERT_TRUE(compact.analyzed);
    EXPECT_EQ(compact.Types(),
              (std::vector<int>{kBxBrm, kBxSof, kBxId, kBxDlc, kBxCrc, kBxAck, kBxEnd}));  // DLC 1: no data
    EXPECT_EQ(compact.Values(kBxId), std::vector<int>{0x18E4E5F4});
    const ResultItem& id = compact.Items()[3];
    const ResultItem& dlc = compact.Items()[4];
    EXPECT_EQ(dlc.start, id.end) << "the identifier reaches the RTR, the DLC item begins at R1 after it";
}

// A frame after the three-bit intermission is found (the whole recessive run after the ACK
// delimiter counts toward the idle time a frame start needs).
TEST(BusxferDecode, FrameAfterTheShortestIntermission)
{
    BxRun run(Frames({Message(0x10FF05F4, {1, 2, 3, 4}), Message(0x10FF05E5, {5, 6, 7, 8})}, 3));
    ASSERT_TRUE(run.analyzed);
    EXPECT_EQ(run.Values(71).size(), 1u);
    EXPECT_EQ(run.Values(72).size(), 1u);
    EXPECT_EQ(run.Values(kBxData), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Every field of a standard frame lies on its bits, stuff bits left out, however its CRC meets
// the delimiter: its last run reaching into the delimiter (and on over a recessive ACK slot),
// ending with the CRC, or five equal bits ending with the CRC (a stuff bit among them or not) and
// the stuff bit after them (skipped before the delimiter). Each frame is sent several times: the
// line's changes are read ahead in growing batches, and the later copies lie wholly inside one.
TEST(BusxferDecode, FieldsLieOnTheirBitsHoweverTheCrcEnds)
{
    struct Case {
        const char* name;
        const char* crcEnding;  // the line bits before the delimiter, as FrameWhoseCrcEnds takes them
        bool ackRecessive;
    };
    const Case cases[] = {
        {"recessive CRC end", "0111", false},
        {"recessive CRC end, ACK slot recessive", "0111", true},
        {"dominant CRC end", "1000", false},
        // Five CRC bits that are no stuff bit themselves, then the stuff bit.
        {"stuff bit after five dominant CRC bits", "01000001", false},
        {"stuff bit after five recessive CRC bits", "10111110", false},
        // A stuff bit, four CRC bits of its level, then the stuff bit those five call for.
        {"stuff bit after a stuff bit and four dominant CRC bits", "11111000001", false},
        {"stuff bit after a stuff bit and four recessive CRC bits", "00000111110", false},
    };
    const std::map<int, int> widths = {{kBxSof, 1}, {kBxIdBasic, 11}, {kBxRtr, 1},  {kBxIde, 1},
                                       {kBxR0, 1},  {kBxDlc, 4},      {kBxData, 8}, {kBxCrc, 15}};
    constexpr int kCopies = 8;
    constexpr int kGap = 11;
    constexpr int kHeadBits = 19 + 8 + 15;  // one data byte, up to the CRC's end
    for (const Case& c : cases) {
        std::vector<bool> line = CanFrameBits(FrameWhoseCrcEnds(c.crcEnding));
        const auto size = static_cast<LONGLONG>(line.size());
        const size_t ackSlot = line.size() - 9;
        line[ackSlot] = c.ackRecessive;
        const std::vector<int> places = UnstuffedBitPlaces(line, kHeadBits);
        std::vector<bool> copies;
        for (int k = 0; k < kCopies; ++k) {
            copies.insert(copies.end(), line.begin(), line.end());
            copies.insert(copies.end(), static_cast<size_t>(kGap), true);
        }
        BxRun run(copies);
        ASSERT_TRUE(run.analyzed) << c.name;
        // Each frame's items in order, the frame's first.
        std::vector<std::vector<ResultItem>> frames;
        for (const ResultItem& item : run.Items()) {
            if (item.type == kBxOtherFrame) frames.emplace_back();
            if (!frames.empty() && item.type != kIdleItemType) frames.back().push_back(item);
        }
        ASSERT_EQ(frames.size(), static_cast<size_t>(kCopies)) << c.name;
        for (int k = 0; k < kCopies; ++k) {
            const std::vector<ResultItem>& items = frames[static_cast<size_t>(k)];
            auto at = [&](LONGLONG bit) { return (12 + k * (size + kGap) + bit) * kBit; };
            const std::string label = std::string(c.name) + ", copy " + std::to_string(k);
            ASSERT_EQ(items.size(), widths.size() + 3) << label;  // the frame, its fields, ACK and EOF
            EXPECT_EQ(items[0].start, at(0)) << label;
            EXPECT_EQ(items[0].end, at(size)) << label;
            int bit = 0;
            for (size_t i = 1; i <= widths.size(); ++i) {
                const ResultItem& field = items[i];
                const int width = widths.at(field.type);
                EXPECT_EQ(field.start, at(places[static_cast<size_t>(bit)])) << label << ", bit " << bit;
                // The CRC reaches over its delimiter.
                const LONGLONG end = field.type == kBxCrc ? size - 9 : places[static_cast<size_t>(bit + width - 1)] + 1;
                EXPECT_EQ(field.end, at(end)) << label << ", bit " << bit;
                bit += width;
            }
            const ResultItem& ack = items[widths.size() + 1];
            const ResultItem& eof = items[widths.size() + 2];
            EXPECT_EQ(ack.type, kBxAck) << label;
            EXPECT_EQ(ack.start, at(size - 9)) << label;
            EXPECT_EQ(ack.end, at(size - 7)) << label;
            EXPECT_EQ(ack.value, c.ackRecessive ? 1 : 0) << label;
            EXPECT_EQ(eof.type, kBxEnd) << label;
            EXPECT_EQ(eof.start, at(size - 7)) << label;
            EXPECT_EQ(eof.end, at(size)) << label;
            EXPECT_EQ(eof.value, 0x7F) << label;
        }
    }
}

// A stuff bit and four recessive CRC bits call for a dominant stuff bit: without it the delimiter
// is a sixth recessive bit where the stuffing still holds.
TEST(BusxferDecode, AStuffBitLeftOutAfterTheCrcBreaksTheStuffing)
{
    std::vector<bool> line = CanFrameBits(FrameWhoseCrcEnds("00000111110"));
    line.erase(line.end() - 11);  // the stuff bit before the delimiter
    BxRun run(line);
    EXPECT_EQ(run.Types(), std::vector<int>{kBxPassiveError});
}

// Messages back to back at two samples a bit, the sender's clock fast or slow against the
// sampling, the line rising to recessive late or early or neither: every message reads as with
// the nominal bit time.
TEST(BusxferDecode, MessagesAtTwoSamplesABitWithTheSendersClockDrifting)
{
    const char* text = "x10ff05f4:01020304,x10ff05e5:a0b0c0d0,x14e8e5f4:00ff0f80,x18e7e5f4:aa";
    auto typesAndValues = [text](const char* drift, const char* phase, const char* skew) {
        vyn::testkit::FakeDialogs boxes;  // the decode time is shown after each analysis
        GeneratorArguments options;
        for (const auto& [name, value] : {std::pair{"bit-samples", "2"},
                                          {"gap", "3"},
                                          {"repeat", "3"},
                                          {"can-drift", drift},
                                          {"can-phase", phase},
                                          {"can-skew", skew}})
            options.Set(name, value);
        GeneratedSignal signal;
        std::string why;
        EXPECT_TRUE(FindSignalGenerator("can")->make(text, options, &signal, &why)) << why;
        PlugCapture capture(std::move(signal.capture), 1);
        CBusxferPlug plug;
        plug.GetSettings().busFrequency = 500;
        plug.GetSettings().invert = 0;
        PlugRowList rows{};
        EXPECT_TRUE(capture.Analyze(plug, rows));
        std::vector<std::pair<int, int>> items;
        for (const ResultItem& item : plug.Decoder().frames)
            if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
        return items;
    };
    const auto nominal = typesAndValues("0", "0", "0");
    ASSERT_GT(nominal.size(), 12u * 3);
    for (const char* skew : {"0", "-300", "300"})
        for (const char* drift : {"-10000", "-5000", "5000", "10000"})
            for (const char* phase : {"0", "100", "500", "900"})
                EXPECT_EQ(typesAndValues(drift, phase, skew), nominal)
                    << drift << " ppm, phase " << phase << ", rise " << skew << "/1000 sample late";
}

TEST(BusxferDecode, ErrorAndOverloadFramesReplaceTheFrame)
{
    struct Case {
        const char* bits;
        int type;
    };
    for (const Case& c : {Case{"0000000 1", kBxActiveError}, Case{"0 1 0000000 1", kBxOverload},
                          Case{"0 0 1111111 000", kBxPassiveError}}) {
        BxRun run(Bits(c.bits));  // too few items for a row, but decoded
        EXPECT_EQ(run.Types(), std::vector<int>{c.type}) << c.bits;
        EXPECT_EQ(run.Items().Last().end, run.end) << "the timeline reaches the capture end";
    }
}

TEST(BusxferDecode, RecordWithoutABitTimeIsRefused)
{
    BxRun run(Frames({Message(0x18E4E5F4, {1})}));
    run.plug.GetSettings().busFrequency = 0;
    run.boxes.Boxes();
    PlugRowList rows{};
    EXPECT_FALSE(run.capture.Analyze(run.plug, rows));
}

TEST(BusxferDecode, EachDecodeShowsItsTime)
{
    BxRun run(Frames({Message(0x18E4E5F4, {1})}));
    ASSERT_TRUE(run.analyzed);
    const auto boxes = run.boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "解码时间");
    EXPECT_EQ(run.rows.Count, 1);
}

TEST(BusxferLabels, ParametersInTheirUnits)
{
    // BRM page 3: maker characters, battery type, reserved byte, day, month, year.
    BxRun brm(Frames({Message(0x18E4E5F4, {3, 'A', 'B', 3, 0, 15, 6, 39}),
                      Message(0x183DE5F4, {10, 55, 75, 40, 0x21, 0x34, 0x0F, 0xA0}),
                      Message(0x183CF4E5, {0, 30, 0x21, 0x34, 0x0F, 0xA0}),
                      Message(0x18E5E5F4, {'L', 'F', 'V', '1', '2', '3', '4', 0x99})}));
    ASSERT_TRUE(brm.analyzed);
    EXPECT_EQ(brm.Labels(),
              (std::vector<std::string>{
                  "电池生产厂商:'A''B'", "电池类型:磷酸铁锂电池", ":15日", ":6月", ":2024年", "估计充满时间:10min",
                  "当前SOC:55%", "电池组最高温度:25℃", "电池组最低温度:-10℃", "电流测量值:50A", "电压测量值:400V",
                  "累计充电时间:30min", "电流输出值:50A", "电压输出值:400V", "VIN:'L''F''V''1''2''3''4'"}));
    EXPECT_EQ(brm.Values(kBxData).back(), 0x99) << "the VIN message's last byte";
}

std::vector<BYTE> Stored(const CBusxferSettings& settings)
{
    return kit_checks::StoreRecord(CBusxferSettings::Fields(), &settings);
}

TEST(BusxferSettings, DefaultRecordInArchiveOrder)
{
    CMemFile expected;
    {
        CArchive ar(&expected, CArchive::store);
        ar << 2 << 100 << 0 << 0 << CString("OutBus") << 0 << 1;
        for (int colour :
             {0x329632, 0x323296, 0x963296, 0x969632, 0x329696, 0x00FF00, 0x000000, 0x0000FF, 0x00FFFF, 0xFF0000,
              0x00FF00, 0xFFFF00, 0xFF00FF, 0xFFFFFF, 0xC8C8C8, 0x00C8C8, 0xC800C8, 0xC8C800, 0xC8C814, 0xC814C8,
              0x14C8C8, 0x02C8C8, 0xC802C8, 0xC8C802, 0x020202, 0x646464, 0x141414, 0xC80000, 0x00C800})
            ar << colour;
        ar << 0 << CString("0x01") << 1 << 1;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(expected.GetLength()));
    expected.SeekToBegin();
    expected.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(Stored(CBusxferSettings{}), bytes);
}

TEST(BusxferSettings, RoundTripVersionsAndTheUnarchivedSaveFields)
{
    ExpectSettingsRoundTrip<CBusxferSettings>();
    ExpectFormNamesItsFields<CBusxferSettings>();
    CBusxferSettings s;
    s.busFrequency = 250, s.cemColour = 0x123456, s.rowName = "充电";
    std::vector<BYTE> bytes = Stored(s);
    for (BYTE version : {1, 3}) {  // every version from 1 on reads the same layout
        bytes[0] = version;
        CBusxferSettings loaded;
        ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded)) << int(version);
        EXPECT_EQ(loaded.busFrequency, 250);
        EXPECT_EQ(loaded.cemColour, 0x123456);
        EXPECT_EQ(loaded.rowName, "充电");
    }
    bytes[0] = 0;
    CBusxferSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(bytes, kept));
    EXPECT_EQ(kept.busFrequency, 100);
    kept.saveToFile = 1, kept.savePath = "/kept.xls";
    bytes[0] = 2;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, kept));
    EXPECT_EQ(kept.saveToFile, 1);
    EXPECT_EQ(kept.savePath, "/kept.xls");
}

TEST(BusxferDialogs, TemplatesFitAndIdentity)
{
    CBusxferPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(),
                       {kPlugSetupDialog, kPlugSetupDialog | 1, kFrameColoursDialog, kFrameColoursDialog | 1,
                        kSectionColoursDialog, kSectionColoursDialog | 1});
    char text[kPlugTextSize];
    plug.GetId(text);
    EXPECT_STREQ(text, "Busxfer");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.0");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "BMS and off-board charger communication protocol");
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
}

void SetColour(CWnd& dialog, UINT id, COLORREF colour)
{
    static_cast<CColorButton*>(vyn::testkit::FindControl(dialog, id))->SetColor(colour);
}

TEST(BusxferDialogs, OpensOnTheStoredRowPositionAndTheColourDialogsEditTheRecord)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CBusxferPlug plug;
        plug.SetLanguage(language);
        plug.GetSettings().busIndex = 1, plug.GetSettings().rowPosition = 2;  // after bus 1
        int shownPosition = -1;
        ModalDriver modal;
        CString frequencyTip, formatTip;
        modal.Then([&](CWnd& dialog) {
            shownPosition = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->GetCurSel();
            frequencyTip = vyn::testkit::GetToolTip(dialog, kFrequency);
            formatTip = vyn::testkit::GetToolTip(dialog, kChar);
            Click(dialog, kSectionColours);
            Click(dialog, kFrameColours);
            Click(dialog, IDOK);
            return IDOK;
        });
        modal.Then([&](CWnd& colours) {  // the button beside "ACK"
            SetColour(colours, kAckColour, 0x010203);
            Click(colours, IDOK);
            return IDOK;
        });
        modal.Then([&](CWnd& colours) {  // the CEM button
            SetColour(colours, kMessageColours[14], 0x040506);
            Click(colours, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(shownPosition, 1);
        EXPECT_EQ(plug.GetSettings().rowPosition, 2) << "OK keeps the row after its bus";
        EXPECT_EQ(plug.GetSettings().ackColour, 0x010203);
        EXPECT_EQ(plug.GetSettings().eofColour, 0xFFFFFF);
        EXPECT_EQ(plug.GetSettings().cemColour, 0x040506);
        const bool chinese = language == kPlugLanguageChinese;
        EXPECT_STREQ(frequencyTip, chinese ? "请输入数据总线的波特率" : "please input baundrate");
        EXPECT_STREQ(formatTip, chinese ? "请选择分析后数据显示类型" : "please select data show type");
    }
}

// A colour confirmed in a colour dialog stays when the settings dialog is then cancelled; a
// cancelled colour dialog changes nothing.
TEST(BusxferDialogs, ConfirmedColoursStayWhenTheSettingsAreCancelled)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    vyn::testkit::FakeDialogs boxes;
    CBusxferPlug plug;
    const COLORREF ack = plug.GetSettings().ackColour;
    plug.GetSettings().busFrequency = 250;
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kFrameColours);
        Click(dialog, kSectionColours);
        vyn::testkit::SetText(dialog, kFrequency, "500");
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    modal.Then([&](CWnd& colours) {
        SetColour(colours, kMessageColours[14], 0x040506);
        Click(colours, IDOK);
        return IDOK;
    });
    modal.Then([&](CWnd& colours) {
        SetColour(colours, kAckColour, 0x010203);
        Click(colours, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().cemColour, 0x040506);
    EXPECT_EQ(plug.GetSettings().ackColour, ack);
    EXPECT_EQ(plug.GetSettings().busFrequency, 250) << "Cancel keeps the other settings";
}

// The frequency box while typed in: each key's text read as a number and brought into 0..1500, 0
// shown as an empty box; OK reads an empty box as 1000.
TEST(BusxferDialogs, FrequencyBoxClampsWhileTypingAndAnEmptyBoxIsAThousand)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    struct Case {
        const char* before;  // the box's text
        const char* key;     // then typed at its end
        const char* shown;
        int stored;  // after OK
    };
    const Case cases[] = {
        {"15", "0", "150", 150}, {"150", "0", "1500", 1500}, {"160", "0", "1500", 1500},
        {"", "0", "", 1000},     {"", "-", "", 1000},        {"", "x", "", 1000},
        {"1", "x", "1", 1},      {"", "7", "7", 7},          {"99999999999", "9", "1500", 1500},
    };
    vyn::testkit::FakeDialogs boxes;
    for (const Case& c : cases) {
        CBusxferPlug plug;
        CString shown;
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            vyn::testkit::SetText(dialog, kFrequency, c.before);
            vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, kFrequency),
                                  static_cast<UINT>(std::toupper(c.key[0])), true, c.key);
            shown = vyn::testkit::GetText(dialog, kFrequency);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info)) << c.before << c.key;
        EXPECT_STREQ(shown, c.shown) << c.before << c.key;
        EXPECT_EQ(plug.GetSettings().busFrequency, c.stored) << c.before << c.key;
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << "OK refused: " << boxes.Boxes()[0].text.GetString();
}

// The save controls: "use" enables the path, its browse button and the repeat check, and all
// three go into the record (never into documents) on OK.
TEST(BusxferDialogs, SaveControlsFollowTheUseCheck)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    const struct {
        int language;
        const char *use, *browse, *repeat;
    } cases[] = {
        {kPlugLanguageChinese, "使用", "浏览", "重复采集时保存"},
        {kPlugLanguageEnglish, "Use", "Broswer", "Save File Repeat"},
    };
    for (const auto& c : cases) {
        CBusxferPlug plug;
        plug.SetLanguage(c.language);
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            EXPECT_EQ(vyn::testkit::GetText(dialog, kSaveToFile), c.use);
            EXPECT_EQ(vyn::testkit::GetText(dialog, kBrowse), c.browse);
            EXPECT_EQ(vyn::testkit::GetText(dialog, kAppendOnRepeat), c.repeat);
            for (UINT id : {kSavePath, kBrowse, kAppendOnRepeat})
                EXPECT_FALSE(vyn::testkit::FindControl(dialog, id)->IsWindowEnabled()) << id;
            Click(dialog, kSaveToFile);
            for (UINT id : {kSavePath, kBrowse, kAppendOnRepeat})
                EXPECT_TRUE(vyn::testkit::FindControl(dialog, id)->IsWindowEnabled()) << id;
            vyn::testkit::SetText(dialog, kSavePath, "/tmp/frames.xls");
            Click(dialog, kAppendOnRepeat);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(plug.GetSettings().saveToFile, 1);
        EXPECT_EQ(plug.GetSettings().appendOnRepeat, 1);
        EXPECT_EQ(plug.GetSettings().savePath, "/tmp/frames.xls");
    }
}

// A record whose frequency lies outside 0..1500 opens with 1000 in the box; one inside shows as it is.
TEST(BusxferDialogs, StoredFrequencyOutOfRangeShowsAsAThousand)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    const std::pair<int, const char*> cases[] = {{2000, "1000"}, {-1, "1000"}, {1500, "1500"}, {250, "250"}};
    vyn::testkit::FakeDialogs boxes;
    for (const auto& [stored, shown] : cases) {
        CBusxferPlug plug;
        plug.GetSettings().busFrequency = stored;
        CString text;
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            text = vyn::testkit::GetText(dialog, kFrequency);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(text, shown) << stored;
        EXPECT_EQ(plug.GetSettings().busFrequency, stored) << "Cancel keeps the record as it was";
    }
}

TEST(BusxferDialogs, Pictures)
{
    CBusxferPlug plug;
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    SaveSetupPictures(plug, &capture.info, "Busxfer");
    if (std::getenv("VYN_PICTURES") == nullptr) return;  // skipped above
    // The two colour dialogs, opened from the settings dialog.
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        const std::string folder = std::getenv("VYN_PICTURES");
        const std::string suffix = language == kPlugLanguageChinese ? "-zh.png" : "-en.png";
        ModalDriver modal;
        int saved = 0;
        modal.Then([&](CWnd& dialog) {
            Click(dialog, kFrameColours);
            Click(dialog, kSectionColours);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        for (const char* name : {"Busxfer-frame-colours", "Busxfer-section-colours"})
            modal.Then([&, name](CWnd& colours) {
                saved += vyn::testkit::RenderToPng(colours, (folder + "/" + name + suffix).c_str()) ? 1 : 0;
                Click(colours, IDCANCEL);
                return IDCANCEL;
            });
        plug.ShowSetup(&capture.info);
        EXPECT_EQ(saved, 2);
    }
}

TEST(BusxferDraw, WideFramesShowTheirLabelsNarrowOnesTheBoxAlone)
{
    BxRun run(Frames({Message(0x183DE5F4, {10, 55, 75, 40, 0x21, 0x34, 0x0F, 0xA0}), Message(0x18E4E5F4, {0})}));
    ASSERT_TRUE(run.analyzed);
    const ResultTimeline& items = run.Items();
    const LONGLONG last = items.Last().end;
    CDrawRecorder recorder;
    SetDrawRecorder(&recorder);
    run.plug.Draw(nullptr, static_cast<int>(last), 30, 0, 0, 0, last);  // a sample a pixel
    bool temperature = false, box = false;
    for (const DrawRecord& shape : recorder.records) {
        temperature = temperature || shape.text == "电池组最高温度:25℃";
        box = box || (shape.kind == DrawRecord::kFill && shape.colour == 0x02C8C8);
    }
    EXPECT_TRUE(temperature);
    EXPECT_TRUE(box);
    // Five pixels a frame: the boxes, no labels.
    recorder.records.clear();
    const LONGLONG frameSamples = items[1].end - items[1].start;
    run.plug.Draw(nullptr, static_cast<int>(last * 5 / frameSamples), 30, 0, 0, 0, last);
    SetDrawRecorder(nullptr);
    int frames = 0;
    for (const DrawRecord& shape : recorder.records) {
        EXPECT_NE(shape.kind, DrawRecord::kText) << shape.text.GetString();
        if (shape.kind == DrawRecord::kFill) ++frames;
    }
    EXPECT_EQ(frames, 2);
}

}  // namespace
