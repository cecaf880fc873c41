// The 1-Wire plug-in's decoding on generated transactions, its settings record and its CSV file.
#include <gtest/gtest.h>

#include <filesystem>

#include "KitChecks.h"
#include "MonowireDocuments.h"
#include "MonowireFixture.h"
#include "SignalGenerators.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/StatusNotice.h"

namespace {

using Texts = std::vector<std::string>;

TEST(MonowireDecode, SkipRomCommandAndDataBitsWithTheDefaults)
{
    MonowireRun run(OneWireTransactions({{0xCC, 0x44, 0x05}}));
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.rows.Count, 1);
    const std::vector<DecodedItem> items = run.Items();
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[0].type, 1);  // the packet, added first without a filler
    EXPECT_EQ(run.Texts(), (Texts{"[packet]", "Reset", "Response", "Skip ROM", "CMD:0x44", "DATA:0x1", "DATA:0x0",
                                  "DATA:0x1", "DATA:0x0", "DATA:0x0", "DATA:0x0", "DATA:0x0", "DATA:0x0"}));
    // Every field lies inside the packet item.
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_GE(items[i].start, items[0].start);
        EXPECT_LE(items[i].end, items[0].end);
    }
}

TEST(MonowireDecode, RomCommandsChooseWhatFollows)
{
    struct Case {
        std::vector<unsigned> bytes;
        size_t items;  // after the packet, reset and response
        const char* first;
    } cases[] = {
        {{0x55, 1, 2, 3, 4, 5, 6, 7, 8, 0xBE}, 1 + 64 + 1, "Match ROM"},  // 64 one-bit items, then the command
        {{0x33, 0x28, 1, 2, 3, 4, 5, 6, 0x99}, 1 + 1 + 6 + 1, "Read ROM"},
        {{0x0F, 0x44}, 1, "0xF"},  // no such ROM command: the packet ends after it
    };
    for (const Case& c : cases) {
        MonowireRun run(OneWireTransactions({c.bytes}));
        run.plug.GetSettings().dataWidth = 8;
        ASSERT_TRUE(run.Analyze());
        const Texts texts = run.Texts();
        ASSERT_EQ(texts.size(), 3 + c.items) << c.first;
        EXPECT_EQ(texts[3], c.first);
    }
    MonowireRun read(OneWireTransactions({{0x33, 0x28, 1, 2, 3, 4, 5, 6, 0x99}}));
    read.plug.GetSettings().dataWidth = 8;
    ASSERT_TRUE(read.Analyze());
    EXPECT_EQ(read.Texts()[4], "Family Code:0x28");
    EXPECT_EQ(read.Texts().back(), "CRC:0x99");
}

TEST(MonowireDecode, ResetsAloneAndResetsWithoutPresence)
{
    // A reset answered by a presence and nothing else is a packet of two items.
    MonowireRun answered(OneWireTransactions({{}, {}}));
    ASSERT_TRUE(answered.Analyze());
    EXPECT_EQ(answered.Texts(), (Texts{"[packet]", "Reset", "Response", "[packet]", "Reset", "Response"}));
    // A reset whose high outlasts the reset's 60 us (no presence follows) is no reset.
    MonowireRun unanswered(OneWireTransactions({}));
    EXPECT_FALSE(unanswered.Analyze());
    EXPECT_EQ(unanswered.rows.Count, 0);
}

TEST(MonowireDecode, DecodingTwiceKeepsTheTypesAndSettingsChangeTheReading)
{
    MonowireRun run(OneWireTransactions({{0xF0, 0x02}, {0xCC, 0x44, 0xA5}}));
    ASSERT_TRUE(run.Analyze());
    const std::vector<DecodedItem> first = run.Items();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Items(), first);

    CMonowireSettings& s = run.plug.GetSettings();
    s.romCommands = 0;
    s.dataWidth = 8;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts(), (Texts{"[packet]", "Reset", "Response", "DATA:0xF0", "DATA:0x2", "[packet]", "Reset",
                                  "Response", "DATA:0xCC", "DATA:0x44", "DATA:0xA5"}));
    s.bitOrder = 1;  // most significant bit first
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts()[3], "DATA:0xF");
}

// A temperature conversion polled with read slots (0 while converting, then 1), a low spike of
// 0.5 to 2 us on the line before each slot: every slot is read, at 1 and 10 samples a
// microsecond, as without the spikes.
TEST(MonowireDecode, SpikesBetweenReadSlotsAreIgnored)
{
    const Texts polled{"[packet]", "Reset", "Response", "Skip ROM", "CMD:0x44", "DATA:0x0", "DATA:0x0", "DATA:0xF8"};
    for (const char* perUs : {"1", "10"}) {
        for (const char* spike : {"0", "500", "1000", "1500", "2000"}) {
            GeneratorArguments options;
            options.SetSampleRate(std::stod(perUs) * 1e6);
            options.Set("ow-poll", "3");
            options.Set("ow-spike", spike);
            GeneratedSignal signal;
            std::string why;
            ASSERT_TRUE(FindSignalGenerator("onewire")->make("0xCC,0x44", options, &signal, &why)) << why;
            MonowireRun run(std::move(signal.capture), std::stof(perUs) * 1e6f);
            run.plug.GetSettings().dataWidth = 8;
            ASSERT_TRUE(run.Analyze());
            EXPECT_EQ(run.Texts(), polled) << spike << " ns spikes at " << perUs << " samples a microsecond";
        }
    }
}

TEST(MonowireDecode, SpeedsAndTheCustomTimingSet)
{
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireOverdriveTiming(), 10);
    line.Reset();
    line.Bytes({0xCC, 0x44});
    line.Idle();
    line.Close();
    MonowireRun run(signal.Build(line.Position()), 10e6f);
    ASSERT_FALSE(run.Analyze());  // standard timing finds no reset at overdrive speed
    run.plug.GetSettings().speed = kMonowireHighSpeed;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts()[4], "CMD:0x44");
    // A custom set that is the high-speed one decodes the same; an empty one decodes nothing.
    vyn::testkit::FakeDialogs boxes;
    run.plug.GetSettings().speed = kMonowireCustom;
    ASSERT_FALSE(run.Analyze());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    run.plug.GetSettings().customTiming = MonowireHighSpeedTiming();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts()[4], "CMD:0x44");
}

TEST(MonowireDraw, APacketBegunBeforeTheRangeIsDrawnWholeInItsFieldsColours)
{
    MonowireRun run(OneWireTransactions({{0x55, 1, 2, 3, 4, 5, 6, 7, 8, 0xBE}}));
    ASSERT_TRUE(run.Analyze());
    const std::vector<DecodedItem> items = run.Items();
    const DecodedItem& command = items.back();  // CMD:0xBE
    CDrawRecorder recorder;
    run.plug.SetDrawRecorder(&recorder);
    // The visible range starts inside the packet, at the command.
    run.plug.Draw(nullptr, 2000, 30, 0, 0, command.start, command.end + 10);
    run.plug.SetDrawRecorder(nullptr);
    ASSERT_FALSE(recorder.records.empty());
    EXPECT_EQ(recorder.records.front().item.start, items[0].start);  // the packet box first
    EXPECT_EQ(recorder.records.front().colour, 50u + 150u * 256 + 50u * 65536);
    bool commandLabel = false;
    for (const DrawRecord& record : recorder.records)
        commandLabel |= record.kind == DrawRecord::kText && record.text == "CMD:0xBE";
    EXPECT_TRUE(commandLabel);
    // A narrow range draws nothing.
    CDrawRecorder none;
    run.plug.SetDrawRecorder(&none);
    run.plug.Draw(nullptr, 2000, 30, 0, 0, command.start, command.start + 5);
    run.plug.SetDrawRecorder(nullptr);
    EXPECT_TRUE(none.records.empty());
}

std::vector<BYTE> Stored(CMonowireSettings settings, int version)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        settings.Serialize(ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    if (version == kMonowireSettingsVersion) return bytes;
    // An older record: its version, and the fields it had (save and path from 2, texts from 3).
    CMemFile older;
    {
        CArchive ar(&older, CArchive::store);
        ar << version << settings.busIndex << settings.rowPosition << settings.rowName << settings.displayFormat
           << settings.bitOrder << settings.dataWidth << settings.speed << settings.romCommands << settings.triggerKind
           << settings.response;
        if (version >= 2) ar << settings.saveCsv << settings.csvPath;
    }
    std::vector<BYTE> old(static_cast<size_t>(older.GetLength()));
    older.SeekToBegin();
    older.Read(old.data(), static_cast<UINT>(old.size()));
    return old;
}

TEST(MonowireSettings, RoundTripAndOlderVersions)
{
    ExpectSettingsRoundTrip<CMonowireSettings>();
    CMonowireSettings written;
    written.dataWidth = 8;
    written.saveCsv = 1;
    written.csvPath = "log.csv";
    written.customTiming = "x";
    for (int version : {1, 2}) {
        const std::vector<BYTE> bytes = Stored(written, version);
        CMonowireSettings loaded;
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(loaded.Serialize(ar)) << version;
        EXPECT_EQ(loaded.dataWidth, 8);
        EXPECT_EQ(loaded.saveCsv, version >= 2 ? 1 : 0);
        EXPECT_TRUE(loaded.customTiming.IsEmpty());
    }
    std::vector<BYTE> zero = Stored(written, 1);
    zero[0] = 0;
    CMonowireSettings kept;
    CMemFile file(zero.data(), static_cast<UINT>(zero.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_FALSE(kept.Serialize(ar));
}

TEST(MonowireCsv, ResetTimeAndCommandShareALineDataGetOneEach)
{
    // Skip ROM, command 0x44 and two bytes at 8 bits; then a reset with nothing after it.
    MonowireRun run(OneWireTransactions({{0xCC, 0x44, 0x12, 0xA5}, {}}));
    CMonowireSettings& s = run.plug.GetSettings();
    s.dataWidth = 8;
    ASSERT_TRUE(run.Analyze());
    EXPECT_STREQ(run.plug.CsvText(),
                 "Time,CMD,Data\r\nMonowire\r\n200us,0x44\r\n,,0x12\r\n,,0xA5\r\n"
                 "3.67ms\r\n");
    EXPECT_STREQ(CMonowirePlug::CsvPath("E:\\log.txt"), "E:\\log.txt.csv");
    EXPECT_STREQ(CMonowirePlug::CsvPath("E:\\log.CSV"), "E:\\log.CSV.csv");
    EXPECT_STREQ(CMonowirePlug::CsvPath("E:\\log.csv"), "E:\\log.csv");
}

// Two documents' plug-ins: each export shows values as its own rows were last drawn, whichever
// drew last.
TEST(MonowireCsv, ValuesInTheFormatThisPlugInsRowsWereLastDrawnIn)
{
    MonowireRun decimal(OneWireTransactions({{0xCC, 0x44}}));
    MonowireRun hex(OneWireTransactions({{0xCC, 0x44}}));
    decimal.plug.GetSettings().displayFormat = kFormatDecimal;
    for (MonowireRun* run : {&decimal, &hex}) {
        run->plug.GetSettings().dataWidth = 8;
        ASSERT_TRUE(run->Analyze());
    }
    CDrawRecorder shapes;
    decimal.plug.SetDrawRecorder(&shapes);
    hex.plug.SetDrawRecorder(&shapes);
    decimal.plug.Draw(nullptr, 2000, 30, 0, 0, 0, decimal.Items().back().end);
    hex.plug.Draw(nullptr, 2000, 30, 0, 0, 0, hex.Items().back().end);
    EXPECT_STREQ(decimal.plug.CsvText(), "Time,CMD,Data\r\nMonowire\r\n200us, 68 \r\n");
    EXPECT_STREQ(hex.plug.CsvText(), "Time,CMD,Data\r\nMonowire\r\n200us,0x44\r\n");
}

TEST(MonowireCsv, WrittenAfterAnalysisAndAFailedWriteSaysSo)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::FakeDialogs boxes;
    MonowireRun run(OneWireTransactions({{0xCC, 0x44}}));
    CMonowireSettings& s = run.plug.GetSettings();
    s.saveCsv = 1;
    s.csvPath = folder.Path() + "/out";
    ASSERT_TRUE(run.Analyze());
    EXPECT_NE(vyn::testkit::ReadFileText(folder.Path() + "/out.csv").find(",0x44\r\n"), std::string::npos);
    EXPECT_TRUE(boxes.Boxes().empty());
    s.csvPath = folder.Path() + "/missing/out.csv";
    ASSERT_TRUE(run.Analyze());  // the rows are still given
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "文件保存位置不存在");
}

TEST(MonowireCsv, APathFromADocumentWaitsForTheUser)
{
    vyn::testkit::TempFolder folder;
    const std::string target = folder.Path() + "/doc.csv";
    CMonowireSettings saved;
    saved.saveCsv = 1;
    saved.csvPath = target.c_str();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        saved.Serialize(ar);
    }
    file.SeekToBegin();
    MonowireRun run(OneWireTransactions({{0xCC, 0x44}}));
    {
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(run.plug.Serialize(&ar));
    }
    std::vector<CString> notices;
    vyn::ui::SetStatusNoticeReceiver([&](const CString& text) { notices.push_back(text); });
    ASSERT_TRUE(run.Analyze());
    vyn::ui::SetStatusNoticeReceiver({});
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].Find(target.c_str()), -1) << notices[0].GetString();
    CString why;
    ASSERT_TRUE(run.plug.SetSetting("saveCsv", "1", &why));  // a choice of the user's
    ASSERT_TRUE(run.Analyze());
    EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
