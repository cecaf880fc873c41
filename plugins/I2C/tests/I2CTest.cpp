// The I2C plug-in on the older framework: the analyzer's items and rows on synthesised transfers,
// its settings dialog and section, and its trigger page and builder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

#include "IICBusCore.h"
#include "IICDialogs.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "TriggerStep.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/I2cSynth.h"

using namespace i2c_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;

namespace {

constexpr FacadeBuild kBuild{kSetupChinese, kSetupEnglish, kTriggerChinese, kTriggerEnglish, "3.15", "IIC"};

struct Resources {
    Resources()
    {
        CIICSetupDialog::RegisterTemplates(AfxGetInstanceHandle());
        CTrigerDlg::RegisterTemplates(AfxGetInstanceHandle());
    }
};
const Resources g_resources;

std::unique_ptr<CEdgeCapture> Transfers(const std::string& text, const I2cTiming& timing = HalfPeriodTiming(4))
{
    std::vector<I2cTransaction> transactions;
    std::string why;
    EXPECT_TRUE(ParseI2cTransactions(text, &transactions, &why)) << why;
    CSignalBuilder signal(3);
    return signal.Build(AddI2cTransactions(signal, {0, 1}, transactions, timing, 0));
}

// The analyzer as the settings' OK leaves it: SCL on ch0, the row "Data" on ch1, below it.
void Declare(CIICAnalyzer& analyzer, const PlugBusArray& buses, int format, int byAddress = 0, int byDirection = 0)
{
    analyzer.ClearAll();
    analyzer.SetSelectedBus(buses[0].Mask, format, "ch0", byAddress, byDirection);
    OutputRowInfo row;
    row.Mask = buses[1].Mask;
    row.Name = "Data";
    row.Position = 2;
    row.BusName = "ch1";
    analyzer.AddOutputRow(row);
}

struct Decoded {
    CIICPlug plug{kBuild};
    PlugCapture capture;
    PlugRowList rows{};
    BOOL result = FALSE;
    Decoded(const std::string& text, int format = kIicOldHex, int byAddress = 0, int byDirection = 0,
            const I2cTiming& timing = HalfPeriodTiming(4))
        : capture(Transfers(text, timing), 3)
    {
        Declare(plug.GetAnalyzer(), capture.buses, format, byAddress, byDirection);
        result = plug.Analyze(&capture.info, &rows, &capture.edges->Source());
    }
    std::string Row(int row)
    {
        std::string text;
        const auto& results = plug.GetAnalyzer().Results();
        if (row < static_cast<int>(results.size()))
            for (const TextItem& item : results[static_cast<size_t>(row)])
                text += (text.empty() ? "" : " ") + std::string(item.Text.GetString());
        return text;
    }
};

TEST(I2CAnalyzer, ItemsOfTransfersInEachFormat)
{
    Decoded hex("50r:41n;50w:10+50r:42n");
    EXPECT_TRUE(hex.result);
    ASSERT_EQ(hex.rows.Count, 1);
    EXPECT_STREQ(hex.rows.Rows[0].Name, "Data");
    EXPECT_EQ(hex.Row(0),
              "START ADDRESS:0xA0 READ ACK 0x41 NACK STOP START ADDRESS:0xA0 WRITE ACK 0x10 ACK START "
              "ADDRESS:0xA0 READ ACK 0x42 NACK STOP");
    EXPECT_EQ(Decoded("50w:41", kIicOldDecimal).Row(0), "START ADDRESS:0xA0 WRITE ACK 65 ACK STOP");
    EXPECT_EQ(Decoded("50w:41", kIicOldCharacter).Row(0), "START ADDRESS:0xA0 WRITE ACK 'A' ACK STOP");

    // The byte's last item ends where its acknowledge begins, at the ninth rise.
    const auto& items = hex.plug.GetAnalyzer().Results()[0];
    EXPECT_EQ(items[2].End, items[3].Start);
    const CString hint = hex.plug.GetAnalyzer().ItemHint(0, items[1].Start, items[1].End);
    EXPECT_NE(hint.Find("从机地址是:ADDRESS:0xA0\r\n数据方向是:READ"), -1) << hint.GetString();
}

// A fast bus sampled a few times a clock, and lines whose SDA changes in the sample SCL falls: the
// same items as at a comfortable rate (the two-wire plug-ins are held to the same traffic).
TEST(I2CAnalyzer, FewSamplesAClockAndDataChangingAsSclFalls)
{
    const char* text = "16w:cc,34,12,9f;16w:bb+16r:34,12,7dn;50w:12,34;68w:0e+68r:a5,3cn;1fr:ff,00,81n";
    const std::string expected = Decoded(text).Row(0);
    ASSERT_EQ(expected.rfind("START ADDRESS:0x2C WRITE ACK 0xCC ACK 0x34 ACK 0x12 ACK 0x9F ACK STOP", 0), 0u)
        << expected;
    for (const bool dataAtFall : {false, true}) {
        for (const LONGLONG bitSamples : {3, 5, 10}) {
            I2cTiming timing = BitTiming(bitSamples);
            if (dataAtFall) timing.dataDelay = 0;
            EXPECT_EQ(Decoded(text, kIicOldHex, 0, 0, timing).Row(0), expected)
                << bitSamples << " samples a clock" << (dataAtFall ? ", data as SCL falls" : "");
        }
    }
}

TEST(I2CAnalyzer, NoStartGivesTheSingleRow)
{
    Decoded none("50w:10");
    CSignalBuilder flat(3);
    PlugCapture capture(flat.Build(200), 3);
    Declare(none.plug.GetAnalyzer(), capture.buses, kIicOldHex);
    PlugRowList rows{};
    EXPECT_TRUE(none.plug.Analyze(&capture.info, &rows, &capture.edges->Source()));
    ASSERT_EQ(rows.Count, 1);
    EXPECT_STREQ(rows.Rows[0].Name, "Data");
    EXPECT_EQ(none.Row(0), "");
}

// The items of the reported rows as a tool lists them: whole, or one item a part (as a tool that
// forms the lines on several threads asks for them), where every row is offered in parts.
std::vector<std::string> Listed(Decoded& decoded, bool inParts)
{
    std::vector<std::string> listed;
    const auto sink = [](void* context, int row, int, int, LONGLONG start, LONGLONG end, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(row) + " " + std::to_string(start) +
                                                                   ".." + std::to_string(end) + " " + text);
    };
    const CIICAnalyzer& analyzer = decoded.plug.GetAnalyzer();
    if (!inParts) {
        analyzer.ListItems(sink, &listed);
        return listed;
    }
    for (int row = 0; row < decoded.rows.Count; ++row) {
        const LONGLONG count = analyzer.RowItemCount(row);
        EXPECT_GT(count, 0) << "row " << row;
        for (LONGLONG first = 0; first < count; ++first)
            analyzer.ListRowPart(row, first, first + 1, sink, &listed);
    }
    return listed;
}

TEST(I2CAnalyzer, ClassificationRows)
{
    Decoded address("50w:01;20w:02;50r:03n", kIicOldHex, 1, 0);
    ASSERT_EQ(address.rows.Count, 2);
    EXPECT_STREQ(address.rows.Rows[0].Name, "Data(0xA0)");
    EXPECT_STREQ(address.rows.Rows[1].Name, "Data(0x40)");
    EXPECT_EQ(address.Row(0), "START ADDRESS:0xA0 WRITE ACK 0x01 ACK STOP START ADDRESS:0xA0 READ ACK 0x03 NACK STOP");

    Decoded both("50w:01;50r:03n", kIicOldHex, 1, 1);
    ASSERT_EQ(both.rows.Count, 2);
    EXPECT_STREQ(both.rows.Rows[0].Name, "Data(0xA0 Write)");
    EXPECT_STREQ(both.rows.Rows[1].Name, "Data(0xA0 Read)");

    Decoded direction("50r:03n;50w:01", kIicOldHex, 0, 1);
    ASSERT_EQ(direction.rows.Count, 2);
    EXPECT_STREQ(direction.rows.Rows[1].Name, "Data(Read)");
    EXPECT_EQ(direction.Row(0), "START ADDRESS:0xA0 WRITE ACK 0x01 ACK STOP");
    for (Decoded* decoded : {&address, &both, &direction})
        EXPECT_EQ(Listed(*decoded, true), Listed(*decoded, false));

    // Keys after the 32nd share the 32nd row; the host's list never overflows.
    std::string many;
    for (int address = 0x10; address < 0x10 + 40; ++address) {
        char part[16];
        std::snprintf(part, sizeof part, "%s%xw:01", many.empty() ? "" : ";", address);
        many += part;
    }
    Decoded crowded(many, kIicOldHex, 1, 0);
    ASSERT_EQ(crowded.rows.Count, kPlugMaxRows);
    EXPECT_STREQ(crowded.rows.Rows[kPlugMaxRows - 1].Name, "Data(others)");
    EXPECT_EQ(crowded.plug.GetAnalyzer().GetResultRowCount(), kPlugMaxRows);
    EXPECT_NE(crowded.Row(kPlugMaxRows - 1).find("ADDRESS:0x6E"), std::string::npos);
}

// SCL (ch0) and SDA (ch1) drawn clock by clock: SDA takes its level while SCL is low and may turn
// over once inside a clock's high time.
struct ClockedLines {
    CSignalBuilder signal{3};
    LONGLONG t = 0;
    ClockedLines()
    {
        signal.Set(0, 0, true);
        signal.Set(1, 0, true);
    }
    void Start()
    {
        signal.Set(1, t + 10, false);
        signal.Set(0, t + 20, false);
        t += 20;
    }
    // SDA is at `level` when SCL rises; with `turn` above 0 it turns over that many samples into
    // the high time, which lasts `high` samples.
    void Clock(bool level, LONGLONG high, LONGLONG turn = 0)
    {
        signal.Set(1, t + 5, level);
        signal.Set(0, t + 10, true);
        if (turn > 0) signal.Set(1, t + 10 + turn, !level);
        signal.Set(0, t + 10 + high, false);
        t += 10 + high;
    }
    // SDA is at `level` when SCL rises and moves `moves` times one sample apart from 10 samples
    // into the high time, which lasts `high` samples.
    void Burst(bool level, LONGLONG high, int moves)
    {
        signal.Set(1, t + 5, level);
        signal.Set(0, t + 10, true);
        for (int i = 0; i < moves; ++i)
            signal.Set(1, t + 20 + i, (i % 2 == 0) != level);
        signal.Set(0, t + 10 + high, false);
        t += 10 + high;
    }
    void Byte(int value)
    {
        for (int bit = 7; bit >= 0; --bit)
            Clock(((value >> bit) & 1) != 0, 10);
    }
    void Stop()
    {
        signal.Set(1, t + 5, false);
        signal.Set(0, t + 10, true);
        signal.Set(1, t + 20, true);
        t += 40;
    }
};

std::string DecodedText(ClockedLines& lines)
{
    CIICPlug plug{kBuild};
    PlugCapture capture(lines.signal.Build(lines.t + 20), 3);
    Declare(plug.GetAnalyzer(), capture.buses, kIicOldHex);
    PlugRowList rows{};
    plug.Analyze(&capture.info, &rows, &capture.edges->Source());
    std::string text;
    for (const TextItem& item : plug.GetAnalyzer().Results().at(0))
        text += (text.empty() ? "" : " ") + std::string(item.Text.GetString());
    return text;
}

// Every sample of the ninth clock's high time votes for the acknowledge: low samples must
// outnumber high ones, so a tie reads NACK. A data bit's vote never meets a tie that shows: SDA
// turning inside a clock's high time is a STOP or a repeated START, which drops the bit.
TEST(I2CAnalyzer, TiedVotes)
{
    const struct {
        bool lowFirst;
        LONGLONG first, second;  // samples of the high time before and after SDA turns over
        const char* acknowledge;
    } acknowledges[] = {
        {true, 50, 50, "NACK"}, {false, 50, 50, "NACK"}, {true, 1, 1, "NACK"},    {true, 51, 49, "ACK"},
        {false, 49, 51, "ACK"}, {true, 49, 51, "NACK"},  {false, 51, 49, "NACK"}, {true, 150, 150, "NACK"},
    };
    for (const auto& c : acknowledges) {
        ClockedLines lines;
        lines.Start();
        lines.Byte(0xA0);
        lines.Clock(!c.lowFirst, c.first + c.second, c.first);
        lines.Stop();
        EXPECT_EQ(DecodedText(lines), "START ADDRESS:0xA0 WRITE " + std::string(c.acknowledge) + " STOP")
            << c.lowFirst << " " << c.first << "/" << c.second;
    }

    const struct {
        bool lowFirst;
        const char* items;
    } dataBits[] = {
        {true, "START ADDRESS:0xA0 WRITE ACK STOP"},
        {false, "START ADDRESS:0xA0 WRITE ACK START"},
    };
    for (const auto& c : dataBits) {
        ClockedLines lines;
        lines.Start();
        lines.Byte(0xA0);
        lines.Clock(false, 10);
        lines.Clock(!c.lowFirst, 100, 50);  // the first bit of a data byte, 50 samples each way
        EXPECT_EQ(DecodedText(lines), c.items) << c.lowFirst;
    }
}

// SDA moving often in one clock decodes the same whether the clock's moves are few (read with the
// clock) or many (asked of the line stretches): in the ninth clock every sample still votes; in the
// clock after it the first rise is a STOP and the fall after it a START.
TEST(I2CAnalyzer, SdaMovingOftenInOneClock)
{
    for (int moves : {6, 200}) {
        for (bool low : {true, false}) {
            ClockedLines lines;
            lines.Start();
            lines.Byte(0xA0);
            lines.Burst(!low, 1000, moves);
            lines.Stop();
            EXPECT_EQ(DecodedText(lines), std::string("START ADDRESS:0xA0 WRITE ") + (low ? "ACK" : "NACK") + " STOP")
                << moves << " " << low;
        }
        ClockedLines lines;
        lines.Start();
        lines.Byte(0xA0);
        lines.Clock(false, 10);
        lines.Burst(false, 1000, moves);
        lines.Stop();
        EXPECT_EQ(DecodedText(lines), "START ADDRESS:0xA0 WRITE ACK STOP START STOP") << moves;
    }
}

// The walk keeps a few batches of the two lines' changes: SDA moving thousands of times in SCL's
// high time (every sample of the acknowledge votes; a STOP and a START in the clock after it) and
// in its low time between transfers reads as a few moves do.
TEST(I2CAnalyzer, ThousandsOfMovesWhileTheOtherLineStays)
{
    for (int moves : {6, 5000}) {
        ClockedLines lines;
        lines.Start();
        lines.Byte(0xA0);
        lines.Burst(false, 3 * moves, moves);  // the acknowledge: SDA high for a third of the votes
        lines.Clock(false, 10);
        lines.Burst(true, 3 * moves, moves);  // SDA falls and rises on: STOPs, then a START
        lines.Stop();
        // SDA moves while SCL stays low between transfers.
        lines.signal.Set(0, lines.t + 5, false);
        for (int i = 0; i < moves; ++i)
            lines.signal.Set(1, lines.t + 10 + i, i % 2 != 0);
        lines.signal.Set(0, lines.t + 20 + moves, true);
        lines.t += 20 + moves;
        lines.Start();
        lines.Byte(0xA2);
        lines.Clock(false, 10);
        lines.Stop();
        EXPECT_EQ(DecodedText(lines),
                  "START ADDRESS:0xA0 WRITE ACK STOP STOP START STOP START ADDRESS:0xA2 WRITE ACK STOP")
            << moves;
    }
}

CIICSetupDialog& SetupOf(CIICPlug& plug) { return static_cast<CIICSetupDialog&>(plug.SetupDialog()); }

TEST(I2CSettings, OkDeclaresTheRowAndTheSectionRoundTrips)
{
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CIICPlug plug(kBuild);
        plug.SetLanguage(language);
        PlugBusArray buses = OneBusPerChannel(3);
        PlugCaptureInfo info{};
        info.Buses = &buses;
        plug.ShowSetup(&info);
        CWnd& dialog = plug.SetupDialog();
        static_cast<CComboBox*>(FindControl(dialog, kSda))->SetCurSel(2);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kSda, CBN_SELCHANGE), 0);
        CString after;
        static_cast<CComboBox*>(FindControl(dialog, kLocation))->GetLBText(1, after);
        EXPECT_STREQ(after, language == kPlugLanguageChinese ? "在ch2下面" : "After ch2");
        Click(dialog, kByAddress);
        Click(dialog, IDOK);
        const CIICAnalyzer& analyzer = plug.GetAnalyzer();
        ASSERT_EQ(analyzer.GetOutputRowCount(), 1);
        EXPECT_EQ(analyzer.GetOutputRowPosition(0), 3);
        EXPECT_STREQ(analyzer.GetOutputRowName(0), "Data");
        EXPECT_EQ(analyzer.ByAddress(), 1);
        EXPECT_EQ(SetupOf(plug).Record().markCount, 3);

        CMemFile file;
        {
            PlugRowList rows{};
            CSignalBuilder flat(3);
            PlugCapture capture(flat.Build(50), 3);
            plug.Analyze(&capture.info, &rows, &capture.edges->Source());  // the settings are used
            CArchive ar(&file, CArchive::store);
            ASSERT_TRUE(plug.Serialize(&ar));
        }
        const std::vector<BYTE> bytes = file.Detach();
        CIICPlug loaded(kBuild);
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        ASSERT_TRUE(loaded.Serialize(&ar));
        EXPECT_EQ(SetupOf(loaded).Record().sdaIndex, 2);
        EXPECT_EQ(SetupOf(loaded).Record().location, 1);
        EXPECT_EQ(loaded.GetAnalyzer().GetOutputRowPosition(0), 3);
        EXPECT_STREQ(loaded.GetAnalyzer().SelectedBusName(), "ch0");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // Each template fits the screen with every control inside it.
    for (UINT id : {kSetupChinese, kSetupEnglish, kTriggerChinese, kTriggerEnglish}) {
        vyn::ui::DialogTemplate found;
        ASSERT_TRUE(vyn::ui::FindDialog(AfxGetInstanceHandle(), id, found)) << id;
        EXPECT_LE(found.width, 1280);
        EXPECT_LE(found.height, 760);
        for (const vyn::ui::DialogControl& c : found.controls)
            EXPECT_TRUE(c.rect.right <= found.width && c.rect.bottom <= found.height) << id << " " << c.id;
    }
}

TEST(I2CSettings, OlderSectionsAndBoundedCounts)
{
    // Version 0: no location field.
    auto section = [](int version, int marks) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << version << 1 << 0;  // the facade: version, settings used, trigger not used
            ar << 1 << 0x00FF00 << 0x00FFFF << 0x0000FF << 0xFFFFFF << marks << 0 << 0 << 0 << 0 << 1 << CString("Bus")
               << 1;
            if (version != 0) ar << 0;
            for (int i = 0; i < 8; ++i)
                ar << (i == 0 ? 1u : 0u);
            ar << 1 << CString("ch0") << 0 << 0;
            for (int i = 0; i < marks && i < 4; ++i)
                ar << 0x123456 << BYTE(1);
        }
        return file.Detach();
    };
    CIICPlug plug(kBuild);
    std::vector<BYTE> bytes = section(0, 1);
    {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        ASSERT_TRUE(plug.Serialize(&ar));
    }
    EXPECT_EQ(SetupOf(plug).Record().location, 1) << "the default stays";
    EXPECT_STREQ(SetupOf(plug).Record().name, "Bus");

    bytes = section(1, 100000);
    CIICPlug other(kBuild);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    EXPECT_THROW(other.Serialize(&ar), CArchiveException);
    EXPECT_STREQ(SetupOf(other).Record().name, "Data") << "nothing of the refused section is kept";
}

TEST(I2CSettings, OkWithoutAOneChannelBusIsRefusedWithAReason)
{
    vyn::testkit::FakeDialogs boxes;
    CIICPlug plug(kBuild);
    plug.SetLanguage(kPlugLanguageEnglish);
    PlugBusArray buses = OneBusPerChannel(2);
    buses[0].Mask.Words[0] = 0x3;
    buses[1].Mask.Words[0] = 0xC;
    PlugCaptureInfo info{};
    info.Buses = &buses;
    plug.ShowSetup(&info);
    Click(plug.SetupDialog(), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("one-channel"), -1);
    EXPECT_EQ(plug.GetAnalyzer().GetOutputRowCount(), 0);
    EXPECT_EQ(SetupOf(plug).Record().coloursValid, 0);
}

TEST(I2CDialogs, Pictures)
{
    CIICPlug plug(kBuild);
    PlugBusArray buses = OneBusPerChannel(4);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        plug.ShowSetup(&info);
        const std::string name = language == kPlugLanguageChinese ? "zh" : "en";
        EXPECT_TRUE(vyn::testkit::RenderToPng(plug.SetupDialog(),
                                              (std::string(folder) + "/I2C-setup-" + name + ".png").c_str()));
        Click(plug.SetupDialog(), IDCANCEL);
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 240), nullptr, 0));
        CWnd* page = plug.ShowTrigger(&info, &host);
        ASSERT_NE(page, nullptr);
        Click(*page, kAddress);
        CWnd* edit = page->GetDlgItem(static_cast<int>(kAddressText));
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        for (const char* key : {"0", "x", "A", "0"})  // the hint under the edit shows what was typed
            vyn::testkit::SendKey(*edit, static_cast<UINT>(std::toupper(*key)), true, key);
        EXPECT_TRUE(vyn::testkit::RenderToPng(*page, (std::string(folder) + "/I2C-trigger-" + name + ".png").c_str()));
    }
}

// The plug-in's trigger page in `language`, shown in `host` with the address kind chosen; null when
// it does not show.
CWnd* ShowAddressPage(CIICPlug& plug, const PlugCaptureInfo& info, int language, CWnd& host)
{
    plug.SetLanguage(language);
    if (!host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 240), nullptr, 0)) return nullptr;
    CWnd* page = plug.ShowTrigger(&info, &host);
    if (page != nullptr) Click(*page, kAddress);
    return page;
}

TEST(I2CTrigger, AddressTextsRecordsAndRefusals)
{
    vyn::testkit::FakeDialogs boxes;
    Decoded run("50w:10");
    CIICPlug& plug = run.plug;
    CWnd host;
    CWnd* page = ShowAddressPage(plug, run.capture.info, kPlugLanguageEnglish, host);
    ASSERT_NE(page, nullptr);
    Click(*page, kWrite);
    Click(*page, kNack);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    std::string programs[3];
    const char* typed[] = {"0xA0", "0XA0", "160"};
    for (int i = 0; i < 3; ++i) {
        vyn::testkit::SetText(*page, kAddressText, typed[i]);
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(plug.GetTrigger(text.data()), 1) << typed[i];
        programs[i] = text.data();
    }
    EXPECT_EQ(programs[0], programs[1]);
    EXPECT_EQ(programs[0], programs[2]);
    EXPECT_NE(programs[0].find("Address_0_1 : if( SDA == 1 )"), std::string::npos);
    EXPECT_NE(programs[0].find("ACK_1 : if( SDA==1 ){goto trigger;} else {goto Start;}\r\n"), std::string::npos);
    std::vector<TriggerStep> table(kPlugMaxTriggerSteps);
    ASSERT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 30);
    const int tested[] = {1, 0, 1, 0, 0, 0, 0, 0, 1};  // 0x50, write, NACK
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(table[static_cast<size_t>(4 + 3 * k)].Value.Words[0], tested[k] ? 2u : 0u) << k;

    vyn::testkit::SetText(*page, kAddressText, "0x1G");
    text.assign(text.size(), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(text.data()), 0);
    EXPECT_EQ(text[0], '\0');

    EXPECT_EQ(plug.TriggerRefusal(), "The address \"0X1G\" is no number (0x50, 50h, 1010000b, 'P' or 80).");

    // An SDA bus above channel 31 cannot be named.
    PlugBusArray high = OneBusPerChannel(3);
    high[1].Mask.Words[0] = 0;
    high[1].Mask.Words[1] = 1;
    run.capture.info.Buses = &high;
    plug.GetAnalyzer().SetCaptureInfo(&run.capture.info);
    Click(*page, kStart);
    EXPECT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 0);
}

// The address edit keeps what the user types, letters and all, and shows it as the hint; OK builds
// the address it names, and refuses any text that is no 8-bit address with the reason in the
// plug-in's language, as the other two-wire pages do. A key dropped as it was typed would arm the
// trigger on another address without a word.
TEST(I2CTrigger, TheAddressIsKeptAsTypedAndOneThatIsNoByteIsRefusedWithTheReason)
{
    vyn::testkit::FakeDialogs boxes;
    Decoded run("50w:10");
    CIICPlug& plug = run.plug;
    for (const int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CWnd host;
        CWnd* page = ShowAddressPage(plug, run.capture.info, language, host);
        ASSERT_NE(page, nullptr);
        CWnd* edit = page->GetDlgItem(static_cast<int>(kAddressText));
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        const bool chinese = language == kPlugLanguageChinese;
        const struct {
            const char* typed;
            const char* refusal;  // none: it builds
        } cases[] = {
            {"0xA0", nullptr},
            {"160", nullptr},
            {"A0", chinese ? "地址“A0”不是一个数值（例如 0x50、50h、1010000b、'P' 或 80）。"
                           : "The address \"A0\" is no number (0x50, 50h, 1010000b, 'P' or 80)."},
            {"0x1FF", chinese ? "地址“0X1FF”大于0xFF。" : "The address \"0X1FF\" is above 0xFF."},
            {"999", chinese ? "地址“999”大于0xFF。" : "The address \"999\" is above 0xFF."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            edit->SetWindowText("");
            for (const char* key = c.typed; *key != '\0'; ++key) {
                const char text[2] = {*key, '\0'};
                vyn::testkit::SendKey(*edit, static_cast<UINT>(std::toupper(*key)), true, text);
            }
            EXPECT_EQ(vyn::testkit::GetText(*page, kAddressText), c.typed);
            auto* hint = dynamic_cast<CMyStatic*>(page->GetDlgItem(static_cast<int>(kHint)));
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->Text(), c.typed);
            std::vector<TriggerStep> table(kPlugMaxTriggerSteps);
            std::vector<char> text(kPlugTriggerTextBytes, 0);
            text[0] = static_cast<char>(kPlugTriggerTextRequest);
            const int records = plug.GetTrigger(reinterpret_cast<char*>(table.data()));
            const int program = plug.GetTrigger(text.data());
            if (c.refusal == nullptr) {
                EXPECT_GT(records, 0);
                EXPECT_EQ(program, 1);
                EXPECT_NE(std::string(text.data()).find("Address"), std::string::npos);
            } else {
                EXPECT_EQ(records, 0);
                EXPECT_EQ(program, 0);
                EXPECT_EQ(plug.TriggerRefusal(), c.refusal);
            }
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());  // the program shows the reason
}

}  // namespace
