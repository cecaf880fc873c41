// The LIN plug-in around its decoder: the settings record, the numbered export files, the dialogs.
#include <gtest/gtest.h>

#include <filesystem>

#include "KitChecks.h"
#include "LinFixture.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace lin_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

// Gives the bytes a settings record holds, written through the same field table the record is
// described by, so that a test can compare them or change one before loading them back.
std::vector<BYTE> Stored(const CLinSettings& settings)
{
    return kit_checks::StoreRecord(CLinSettings::Fields(), &settings);
}

TEST(LinSettings, RecordLayoutAndVersions)
{
    // The expected record is written out by hand as a second description of the layout. A field
    // added, moved or given another default in CLinSettings makes the comparison fail.
    CLinSettings defaults;
    CMemFile expected;
    {
        // The inner scope ends the archive before the length is taken, so that all it buffered has
        // reached the memory file.
        CArchive ar(&expected, CArchive::store);
        // The first integer is the version, the second the default rate of 19200.
        ar << 1 << 19200 << 0 << 0 << CString("LIN") << 0;
        for (int colour : {0x0000FF, 0xFF0000, 0x00FFFF, 0x00FF00, 0xFF0000, 0x0000FF, 0xFFFFFF})
            ar << colour;
        ar << 0 << CString("0x01") << 0 << 0;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(expected.GetLength()));
    // Writing left the position at the end of the file, where a read would return nothing.
    expected.SeekToBegin();
    expected.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(Stored(defaults), bytes);
    ExpectSettingsRoundTrip<CLinSettings>();
    ExpectFormNamesItsFields<CLinSettings>();
    // A record holding a rate of 0 gives no bit time and is refused, the settings kept; one with a
    // trigger kind of 5 loads, and triggering corrects it.
    CLinSettings noBitTime;
    noBitTime.baudRate = 0;
    std::vector<BYTE> noBitTimeBytes = Stored(noBitTime);
    CLinPlug plug;
    {
        CMemFile file(noBitTimeBytes.data(), static_cast<UINT>(noBitTimeBytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_FALSE(plug.Serialize(&ar));
    }
    // The plug-in still holds the default rate, so the refused 0 did not reach its settings.
    EXPECT_EQ(plug.GetSettings().baudRate, 19200);
    CLinSettings odd;
    odd.triggerKind = 5;
    std::vector<BYTE> oddBytes = Stored(odd);
    {
        CMemFile file(oddBytes.data(), static_cast<UINT>(oddBytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_TRUE(plug.Serialize(&ar));
    }
    EXPECT_EQ(plug.GetSettings().triggerKind, 5);
    // The version is the first integer of the record, low byte first, so this one byte turns 1
    // into 2 and leaves the fields as they were in the record accepted above.
    oddBytes[0] = 2;  // version 2
    CMemFile file(oddBytes.data(), static_cast<UINT>(oddBytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_FALSE(plug.Serialize(&ar));
}

// Each analysis writes the next numbered file; confirming the settings starts again at _0.
TEST(LinExport, NumberedFilesRestartAfterConfirming)
{
    vyn::testkit::TempFolder folder;
    const std::string stem = folder / "LIN.xls";
    // 0xC1 is identifier 0x01 with its two parity bits on top, and the export shows the 0x1. The
    // last byte, 0xB8, is the frame's checksum and is not among the exported data.
    LinRun run(LinLevels().High(20).Frame(0xC1, {0x12, 0x34, 0xB8}).High(20));
    run.plug.GetSettings().saveToFile = 1;
    run.plug.GetSettings().savePath = stem.c_str();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run.Analyze());
    for (const char* suffix : {"_0", "_1", "_2"})
        EXPECT_TRUE(std::filesystem::exists(stem + suffix)) << suffix;
    // Sync field ends at (20 + 13 + 1 + 10) bits: 0.44 ms.
    EXPECT_EQ(kit_checks::ReadTextFile(stem + "_0"), "Time(ms)\tID\tData\t……\r\n0.440000\t0x1\t0x12\t0x34\t");
    // With the first file gone, the _0 read below can only come from the analysis after the
    // confirmation.
    std::filesystem::remove(stem + "_0");
    ModalDriver modal;
    // OK is clicked with nothing changed: confirming alone is enough to restart the numbering.
    modal.Then([](CWnd& dialog) {
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(run.plug.ShowSetup(&run.capture.info));
    // Format 1 writes the values in decimal: 0x1, 0x12 and 0x34 become 1, 18 and 52, while the
    // time keeps its form.
    run.plug.GetSettings().displayFormat = 1;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(kit_checks::ReadTextFile(stem + "_0"), "Time(ms)\tID\tData\t……\r\n0.440000\t1\t18\t52\t");
}

TEST(LinExport, UnwritableFileIsReportedAndTheRowsStay)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::FakeDialogs boxes;
    LinRun run(LinLevels().High(20).Frame(0xC1, {0x12, 0x34}).High(20));
    run.plug.SetLanguage(kPlugLanguageEnglish);
    run.plug.GetSettings().saveToFile = 1;
    // The folder "missing" is never created, so the file cannot be opened. The analysis must still
    // succeed and deliver its row, with one message box.
    run.plug.GetSettings().savePath = (folder / "missing/LIN.xls").c_str();
    EXPECT_TRUE(run.Analyze());
    EXPECT_EQ(run.rows.Count, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "文件保存位置不存在");  // the same in both languages
}

TEST(LinDialogs, SetupKeepsTheRowPositionAndRefusesRateZero)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CLinPlug plug;
        plug.SetLanguage(language);
        // Both are set before the dialog opens. Confirming a new rate must not lose the row
        // position.
        plug.GetSettings().busIndex = 2, plug.GetSettings().rowPosition = 3;
        ModalDriver modal;
        // The first OK leaves the dialog open, which is why the same callback can enter a valid
        // rate and click again. Only the second click closes it.
        modal.Then([&](CWnd& dialog) {
            vyn::testkit::SetText(dialog, kBaudRate, "0");
            Click(dialog, IDOK);  // refused
            vyn::testkit::SetText(dialog, kBaudRate, "9600");
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(plug.GetSettings().rowPosition, 3);
        EXPECT_EQ(plug.GetSettings().baudRate, 9600);
    }
    // One refusal for each language. English runs first, so its text is at index 0.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "Please enter an integer between 1 and 2147483647.");
}

TEST(LinDialogs, TemplatesFitAndIdentity)
{
    // The identity and the version are read before a language is set; the name is read after
    // English is chosen.
    CLinPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.GetId(text);
    EXPECT_STREQ(text, "LINBus");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.20");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "LIN");
}

TEST(LinDialogs, Pictures)
{
    // Two lines of ten samples without a change are enough here, since the dialog is shown and
    // nothing is decoded.
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CLinPlug plug;
    SaveSetupPictures(plug, &capture.info, "LIN");
}

}  // namespace
