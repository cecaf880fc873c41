// The DSA plug-in around its decoder: the settings record, the dialog, the drawing and the texts.
#include <gtest/gtest.h>

#include "DsaPlug.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/DSA/DsaSignal.h"

using namespace dsa_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Pins the stored bytes of a default record, so that a changed field order, width or default shows
// up before it makes saved documents unreadable.
TEST(DsaSettings, TheRecordInItsArchiveOrder)
{
    const CDSASettings s;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CDSASettings::Fields(), &s);
    // version 1, DATA, STB, ACK, position, "I2C", format, four colours, reserved 2, 0, 0, "".
    const std::vector<BYTE> expected{1, 0, 0,    0,    0,   0, 0, 0, 0, 0,    0, 0, 0, 0,    0,    0,    0, 0, 0,
                                     0, 3, 'I',  '2',  'C', 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xC8, 0xC8, 0x32, 0, 0, 0xFF,
                                     0, 0, 0xFF, 0xFF, 0,   0, 2, 0, 0, 0,    0, 0, 0, 0,    0,    0,    0, 0, 0};
    // Integers take four bytes, lowest first: cmdColour 0x0032C8C8 is stored as C8 C8 32 00. A
    // short text is a length byte and its characters, so "I2C" starts with 3. The whole record is
    // 57 bytes.
    EXPECT_EQ(bytes, expected);
    ExpectSettingsRoundTrip<CDSASettings>();
    ExpectFormNamesItsFields<CDSASettings>();
}

// Checks both directions of the position setting: a before/after choice becomes a row number on
// OK, and a stored row number becomes a choice again when the dialog opens.
TEST(DsaDialogs, ThePositionFollowsTheDataBusAndTheStoredChoiceShows)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    CDSAPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    CString before;
    // Queued before ShowSetup is called, because that call returns only once the dialog has
    // closed.
    modal.Then([&](CWnd& dialog) {
        auto* position = static_cast<CComboBox*>(FindControl(dialog, kPosition));
        position->GetLBText(0, before);
        static_cast<CComboBox*>(FindControl(dialog, kData))->SetCurSel(2);
        static_cast<CComboBox*>(FindControl(dialog, kStb))->SetCurSel(0);
        static_cast<CComboBox*>(FindControl(dialog, kAck))->SetCurSel(1);
        position->SetCurSel(1);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_STREQ(before, "Before DATA Bus");
    EXPECT_EQ(plug.GetSettings().dataBus, 2);
    // The position is worked out from the DATA bus picked in the same dialog, 2 + 1 = 3; the old
    // bus 0 would have given 1.
    EXPECT_EQ(plug.GetSettings().rowPosition, 3);  // after the DATA bus at 2

    // A stored position equal to the DATA bus opens with "before".
    plug.GetSettings().rowPosition = 2;
    // Starts at -1, which is no valid choice, so the check for 0 below fails if the callback never
    // runs.
    int shown = -1;
    modal.Then([&](CWnd& dialog) {
        shown = static_cast<CComboBox*>(FindControl(dialog, kPosition))->GetCurSel();
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(shown, 0);
}

// The Chinese dialog explains its controls in tooltips; the English one has none to show.
TEST(DsaDialogs, ChineseTooltips)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CDSAPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString data, format, stb;
        modal.Then([&](CWnd& dialog) {
            // The texts are copied out while the dialog is open, since its controls are gone after
            // the click.
            data = vyn::testkit::GetToolTip(dialog, kData);
            format = vyn::testkit::GetToolTip(dialog, kAscii);
            stb = vyn::testkit::GetToolTip(dialog, kStb);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        const bool chinese = language == kPlugLanguageChinese;
        EXPECT_STREQ(data, chinese ? "请选择数据信号总线" : "");
        EXPECT_STREQ(format, chinese ? "请选择分析后数据显示类型" : "");
        // STB has no entry in the form's tooltip list, so it shows none in either language.
        EXPECT_STREQ(stb, "");
    }
}

TEST(DsaDialogs, TemplatesFitAndIdentity)
{
    CDSAPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetDescription(text);
    EXPECT_STREQ(text, "This Plug_in can decode acquired data base on standard DSA bus Specifications");
    // Name, id and version must not vary with the language; only the description is translated.
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        plug.GetName(text);
        EXPECT_STREQ(text, "DSA");
        plug.GetId(text);
        EXPECT_STREQ(text, "DSABus");
        plug.GetVersion(text);
        EXPECT_STREQ(text, "1.0");
    }
    // DSA has no trigger: there is no trigger dialog result, and GetTrigger reports 0.
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
    char trigger[16] = {};
    EXPECT_EQ(plug.GetTrigger(trigger), 0);
}

TEST(DsaDialogs, Pictures)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    CDSAPlug plug;
    SaveSetupPictures(plug, &capture.info, "dsa");
}

TEST(DsaDraw, LabelsAndNothingInAViewOfFewerThanTenSamples)
{
    const DsaLines lines;
    CSignalBuilder signal(3);
    // The three lines idle high; the start condition needs a high DATA line that can fall.
    for (int c = 0; c < 3; ++c)
        signal.Set(c, 0, true);
    // The frame starts at sample 20, and 20 more samples follow its end.
    const LONGLONG end = AddDsaFrame(signal, lines, 0xA5, 0x3C, false, 20) + 20;
    PlugCapture capture(signal.Build(end), 3);
    CDSAPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    // The same channels as the defaults of DsaLines, which the frame was generated with.
    plug.GetSettings().stbBus = 0;
    plug.GetSettings().ackBus = 1;
    plug.GetSettings().dataBus = 2;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    ASSERT_EQ(rows.Count, 1);
    EXPECT_STREQ(rows.Rows[0].Name, "I2C");
    CDrawRecorder narrow;
    plug.SetDrawRecorder(&narrow);
    // Samples 100 to 109 span 9, one short of the descriptor's minimum of 10. They lie inside the
    // command item, which runs from 70 to 450, so the empty result comes from the width of the
    // view and not from a lack of items.
    EXPECT_EQ(plug.Draw(nullptr, 2000, 30, 0, 0, 100, 109), 0);
    plug.SetDrawRecorder(nullptr);
    EXPECT_TRUE(narrow.records.empty());
    CDrawRecorder whole;
    plug.SetDrawRecorder(&whole);
    // The whole capture is wide enough, so the same items are now drawn and Draw returns 1.
    EXPECT_EQ(plug.Draw(nullptr, 4000, 30, 0, 0, 0, end), 1);
    plug.SetDrawRecorder(nullptr);
    // The recorder can hold other kinds of records, so only the texts are compared, in drawing
    // order.
    std::vector<CString> labels;
    for (const DrawRecord& r : whole.records)
        if (r.kind == DrawRecord::kText) labels.push_back(r.text);
    // The values appear in hex because displayFormat is still 0, and the last label is NACK
    // because the frame was built with acknowledged false.
    EXPECT_EQ(labels, (std::vector<CString>{"START", "CMD:0xA5", "DATA:0x3C", "NACK"}));
}

}  // namespace
