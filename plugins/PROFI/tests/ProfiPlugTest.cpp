// The PROFI plug-in around its decoder: the settings record (without type and rate), the refusal
// without a rate, the dialog's rate and row places, the rows.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "ProfiFixture.h"
#include "framework/DrawSurface.h"
#include "platform/testkit/UiTestKit.h"

using namespace profi_ids;

namespace {

const std::vector<unsigned char> kSd1{0x10, 0x02, 0x01, 0x49, 0x4C, 0x16};

TEST(ProfiSettings, VersionOneHoldsNeitherTypeNorRate)
{
    ExpectSettingsRoundTrip<CProfiSettings>();
    ExpectFormNamesItsFields<CProfiSettings>();
    CProfiSettings s;
    s.transmission = kProfiSynchronous;
    s.baudRate = 500000;
    const std::vector<BYTE> bytes = kit_checks::StoreSettings(s);
    // version 1, bus 0, PhL position 0, "PhL", "DLL", DLL position 1, format 0, four colours.
    const std::vector<BYTE> expected{1,   0, 0,   0,    0,   0, 0, 0, 0,    0, 0,    0, 3,    'P',  'h',
                                     'L', 3, 'D', 'L',  'L', 1, 0, 0, 0,    0, 0,    0, 0,    0xFF, 0,
                                     0,   0, 0,   0xFF, 0,   0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    EXPECT_EQ(bytes, expected);
    CProfiSettings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.transmission, kProfiAsynchronous);
    EXPECT_EQ(loaded.baudRate, 0);
}

TEST(ProfiSettings, WithoutARateTheAnalysisSaysWhy)
{
    ProfiRun run(ProfiAsyncLine({kSd1}), false);
    run.plug.GetSettings().baudRate = 0;  // as after loading a document
    EXPECT_FALSE(run.Analyze());
    EXPECT_EQ(ProfiRateProblem(run.plug.GetSettings(), kPlugLanguageEnglish),
              "choose transmission type and rate in the settings");
    // The synchronous layer needs no rate.
    run.plug.GetSettings().transmission = kProfiSynchronous;
    EXPECT_TRUE(ProfiRateProblem(run.plug.GetSettings(), kPlugLanguageEnglish).IsEmpty());
    run.plug.GetSettings().transmission = kProfiAsynchronous;
    run.plug.GetSettings().baudRate = 100000;
    EXPECT_TRUE(run.Analyze());
    ASSERT_EQ(run.rows.Count, 2);
    EXPECT_STREQ(run.rows.Rows[0].Name, "PhL");
    EXPECT_STREQ(run.rows.Rows[1].Name, "DLL");
    EXPECT_EQ(run.rows.Rows[1].Position, 1);
}

TEST(ProfiDialogs, TheRateOpensAsItIsAndRowsTakeTheirPlaces)
{
    CProfiPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetId(text);
    EXPECT_STREQ(text, "PROFIBUS");
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    auto rateShown = [](CWnd& dialog) {
        return static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kRate))->GetCurSel();
    };
    // No rate yet: the list shows its first; Cancel keeps the rate unknown.
    int shown = -1;
    {
        vyn::testkit::ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            shown = rateShown(dialog);
            vyn::testkit::Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(plug.GetSettings().baudRate, 0);
    // A rate chosen before opens as chosen; the rows go before or after the data bus.
    plug.GetSettings().baudRate = 500000;
    vyn::testkit::ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        shown = rateShown(dialog);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kBus))->SetCurSel(2);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPhlPosition))->SetCurSel(1);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kDllPosition))->SetCurSel(0);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(plug.GetSettings().baudRate, 500000);
    EXPECT_EQ(plug.GetSettings().phlPosition, 3);
    EXPECT_EQ(plug.GetSettings().dllPosition, 2);
}

TEST(ProfiDraw, TelegramBoxesBehindTheDataLinkFields)
{
    const std::vector<unsigned char> token{0xDC, 0x05, 0x02};
    ProfiRun run(ProfiAsyncLine({kSd1, token}), false);
    ASSERT_TRUE(run.Analyze());
    const ResultTimeline& dll = run.plug.Decoder().dll;
    CDrawRecorder recorder;
    run.plug.SetDrawRecorder(&recorder);
    run.plug.Draw(nullptr, 2000, 30, 0, 1, 0, dll.Last().end);
    run.plug.SetDrawRecorder(nullptr);
    std::vector<std::pair<LONGLONG, LONGLONG>> boxes;
    for (const DrawRecord& shape : recorder.records)
        if (shape.kind == DrawRecord::kFill && shape.item.label.IsEmpty()) {
            boxes.emplace_back(shape.item.start, shape.item.end);
            EXPECT_EQ(shape.colour, static_cast<COLORREF>(boxes.size() == 1 ? 0x666699 : 0x669966));
        }
    // SD1: from its SD to the end of its ED; the token: to the end of its SA.
    const LONGLONG character = 11 * kProfiBit;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (std::pair<LONGLONG, LONGLONG>{33 * kProfiBit, 33 * kProfiBit + 6 * character}));
    EXPECT_EQ(boxes[1].second - boxes[1].first, 3 * character);
}

TEST(ProfiDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CProfiPlug plug;
    SaveSetupPictures(plug, &capture.info, "PROFI");
}

}  // namespace
