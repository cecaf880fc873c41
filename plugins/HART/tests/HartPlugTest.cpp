// The HART plug-in around its decoder: settings record versions, rows, the CSV export, dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "HartFixture.h"
#include "KitChecks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace hart_ids;

namespace {

std::vector<BYTE> Stored(const CHartSettings& settings)
{
    return kit_checks::StoreRecord(CHartSettings::Fields(), &settings);
}

TEST(HartSettings, RecordVersions)
{
    ExpectSettingsRoundTrip<CHartSettings>();
    ExpectFormNamesItsFields<CHartSettings>();
    CHartSettings s;
    s.onlySaveData = 1;
    std::vector<BYTE> bytes = Stored(s);
    EXPECT_EQ(bytes[0], 2);
    // A version 1 record ends before the only-save-data flag, which keeps its value.
    bytes[0] = 1;
    bytes.resize(bytes.size() - 4);
    CHartSettings loaded;
    loaded.onlySaveData = 1;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    ASSERT_TRUE(loaded.Serialize(ar));
    EXPECT_EQ(loaded.onlySaveData, 1);
    EXPECT_EQ(loaded.baudRate, 512000);
    EXPECT_EQ(loaded.parity, kHartParityOdd);
}

TEST(HartRows, LinesInUseMakeTheRows)
{
    const std::vector<int> frame = HartFrame(0x02, {0x80}, 0x01, {});
    {
        HartRun run(HartLevels().Idle(20).Chars(frame).Idle(20));
        run.plug.GetSettings().rxdUsed = 0;
        run.plug.GetSettings().txdUsed = 0;
        run.plug.GetSettings().baudRate = 100000;
        EXPECT_TRUE(run.capture.Analyze(run.plug, run.rows));
        EXPECT_EQ(run.rows.Count, 0);
    }
    HartRun txdOnly(HartLevels().Idle(20).Chars(frame).Idle(20));
    CHartSettings& s = txdOnly.plug.GetSettings();
    s.rxdUsed = 0, s.txdUsed = 1, s.txdBus = 0, s.txdPosition = 1, s.baudRate = 100000;
    ASSERT_TRUE(txdOnly.capture.Analyze(txdOnly.plug, txdOnly.rows));
    ASSERT_EQ(txdOnly.rows.Count, 1);
    EXPECT_STREQ(txdOnly.rows.Rows[0].Name, "TXD");
    EXPECT_EQ(txdOnly.plug.Decoder().lines[1].frames.Size(), 1u);
    // A used line on a bus of two channels fails the analysis.
    HartRun wide(HartLevels().Idle(20));
    wide.capture.buses[0].Mask.set(1);
    EXPECT_FALSE(wide.Analyze());
}

TEST(HartExport, CharactersUnderTheLineNames)
{
    vyn::testkit::TempFolder folder;
    HartRun run(HartLevels().Idle(20).Chars({0x12, 0xAB}).Idle(20));
    CHartSettings& s = run.plug.GetSettings();
    s.saveCsv = 1;
    s.csvPath = (folder / "chars.CSV").c_str();  // upper case: ".csv" is added
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(kit_checks::ReadTextFile(folder / "chars.CSV.csv"), "Time,Data,Parity,Stop\r\nRXD\r\n,0x12,0xAB\r\n");
    s.onlySaveData = 1;
    s.csvPath = (folder / "only.csv").c_str();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(kit_checks::ReadTextFile(folder / "only.csv"), "Time,Data\r\nRXD\r\n,0x12\n,0xAB\n\r\n");
}

TEST(HartDialogs, FitIdentityAndRateRefusal)
{
    CHartPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "HART Bus Analysis");
    plug.GetId(text);
    EXPECT_STREQ(text, "HART");
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    vyn::testkit::FakeDialogs boxes;
    vyn::testkit::ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kBaudRate, "0");
        vyn::testkit::Click(dialog, IDOK);  // refused
        vyn::testkit::SetText(dialog, kBaudRate, "1200");
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().baudRate, 1200);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
}

// Each line's position entries name the bus the line is read from, in the dialog's language.
TEST(HartDialogs, PositionEntriesNameTheLinesBus)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    const CString bus = capture.buses[0].Name;
    for (const auto& [language, before, after] :
         {std::tuple{kPlugLanguageChinese, "在" + bus + "上面", "在" + bus + "下面"},
          std::tuple{kPlugLanguageEnglish, "Before " + bus, "After " + bus}}) {
        CHartPlug plug;
        plug.SetLanguage(language);
        std::vector<CString> entries;
        vyn::testkit::ModalDriver modal;
        modal.Then([&entries](CWnd& dialog) {
            entries = vyn::testkit::ComboTexts(dialog, kRxdPosition);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        EXPECT_EQ(entries, (std::vector<CString>{before, after})) << language;
    }
}

TEST(HartDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CHartPlug plug;
    SaveSetupPictures(plug, &capture.info, "HART");
}

}  // namespace
