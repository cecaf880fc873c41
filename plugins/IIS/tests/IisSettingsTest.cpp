// The IIS settings record in documents (both versions) and the settings dialog.
#include <gtest/gtest.h>

#include "IisFixture.h"
#include "KitChecks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace iis_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

TEST(IisSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CIisSettings>();
    ExpectFormNamesItsFields<CIisSettings>();
}

// The record as a document holds it, field by field.
std::vector<BYTE> Record(int version, int firstSave, const char* firstPath, int secondSave, const char* secondPath)
{
    CMemFile file;
    {
        // The inner block ends the archive's life before the length is taken: its destructor
        // flushes what is still buffered into the file.
        CArchive ar(&file, CArchive::store);
        ar << version << 4 << 5 << 6 << 1 << 1 << 1 << firstSave << CString(firstPath);
        ar << 7 << CString("Audio") << 7 << CString("R") << 7 << CString("L") << 1 << 1 << 0x112233 << 0x445566;
        // A version 1 record stops at the colours, so `secondSave` and `secondPath` have no effect
        // there.
        if (version >= 2) ar << secondSave << CString(secondPath);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    // Writing left the file position at the end; without the seek the read would get nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(IisSettings, BothVersionsLoadAndTheSecondCsvPairWins)
{
    CIisSettings v1;
    ASSERT_TRUE(kit_checks::LoadRecord(Record(1, 1, "a.csv", 0, ""), v1));
    EXPECT_EQ(v1.sckBus, 4);
    EXPECT_EQ(v1.sdBus, 6);
    EXPECT_EQ(v1.saveCsv, 1);
    EXPECT_STREQ(v1.csvPath, "a.csv");
    EXPECT_STREQ(v1.i2sName, "Audio");
    // The last value of a version 1 record: a field read with the wrong size or order before it
    // would show up here.
    EXPECT_EQ(v1.lowColour, 0x445566);

    CIisSettings v2;
    // The two pairs differ in both flag and path, so the result tells which pair was kept for
    // each.
    ASSERT_TRUE(kit_checks::LoadRecord(Record(2, 1, "first.csv", 0, "second.csv"), v2));
    EXPECT_EQ(v2.saveCsv, 0);
    EXPECT_STREQ(v2.csvPath, "second.csv");
    // Storing writes version 2 with the pair twice: it reads back as the same bytes.
    EXPECT_EQ(kit_checks::StoreRecord(CIisSettings::Fields(), &v2), Record(2, 0, "second.csv", 0, "second.csv"));
}

TEST(IisSettings, TheTriggerListIsNotStored)
{
    CIisPlug plug;
    plug.GetSettings().triggerSequence = "0x12,0x34";
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CIisSettings::Fields(), &plug.GetSettings());
    // Loaded into a second plug-in because the first still has the list in memory and would prove
    // nothing.
    CIisPlug reloaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, reloaded.GetSettings()));
    EXPECT_TRUE(reloaded.GetSettings().triggerSequence.IsEmpty());
}

TEST(IisDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CIisPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

// The cast is unchecked: `id` has to name a combo box of the dialog.
CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

// "Under SD Bus" places all three rows behind the SD bus; the location reads back as the second entry.
TEST(IisDialogs, LocationPlacesAllRowsBesideSd)
{
    // Eight buses, so that bus 5 can be chosen for SD and a position after it still lies within
    // the list.
    CSignalBuilder signal(8);
    PlugCapture capture(signal.Build(10), 8);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CIisPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString after;
        // ShowSetup is modal and returns only once the dialog closes, so the steps are handed over
        // beforehand.
        modal.Then([&](CWnd& dialog) {
            Combo(dialog, kSd)->SetCurSel(5);
            // SetCurSel sends no CBN_SELCHANGE by itself; the message is sent by hand so the
            // dialog reacts as it does to a user's choice.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kSd, CBN_SELCHANGE), 0);
            Combo(dialog, kLocation)->GetLBText(1, after);
            Combo(dialog, kLocation)->SetCurSel(1);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(after, language == kPlugLanguageChinese ? "在数据总线下面" : "Under SD Bus");
        const CIisSettings& s = plug.GetSettings();
        // SD is bus 5, so the position behind it is 5 + 1 = 6, the same for all three rows.
        EXPECT_EQ(s.i2sPosition, 6);
        EXPECT_EQ(s.highPosition, 6);
        EXPECT_EQ(s.lowPosition, 6);
        // Starts at a value no entry has, so the check below fails if the steps never run.
        int shown = -1;
        modal.Then([&](CWnd& dialog) {
            shown = Combo(dialog, kLocation)->GetCurSel();
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        EXPECT_EQ(shown, 1);
    }
}

// OK with a valid length above the sampling length in I2S is refused with the reason; Cancel then
// keeps the record as it was.
TEST(IisDialogs, LengthsThatCannotBeDecodedAreRefusedOnOk)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    // Stands in for message boxes while it lives, so it is created before the dialog can refuse
    // anything.
    vyn::testkit::FakeDialogs boxes;
    CIisPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        // Only the valid length changes; the sampling length keeps its default, which is shorter
        // than entry 3.
        Combo(dialog, kValidLen)->SetCurSel(3);
        Click(dialog, IDOK);  // refused: the dialog stays
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    // Exactly one box: the refused OK gives its reason once and Cancel adds none.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("valid length"), -1);
    // Entry 3 was selected in the dialog but never reached the record.
    EXPECT_EQ(plug.GetSettings().validLenIndex, 0);
}

TEST(IisDialogs, SetupPictures)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    CIisPlug plug;
    SaveSetupPictures(plug, &capture.info, "iis");
}

}  // namespace
