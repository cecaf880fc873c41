// The JTAG settings dialog headless in both languages: its lists, the row positions, the data
// length brought into 1..32, the state colour set again on OK, and the pictures.
#include <gtest/gtest.h>

#include "JTAGFixture.h"
#include "KitChecks.h"
#include "platform/testkit/UiTestKit.h"

using namespace jtag_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(JTAGDialogs, SetupListsBusesAndStoresChoicesOnOk)
{
    JtagCapture capture(Cycles({}));
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CJTAGPlug plug;
        plug.SetLanguage(language);
        plug.GetSettings().stateColour = 0x123456;
        ModalDriver modal;
        CString caption;
        int trstItems = 0, stateItems = 0;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            trstItems = Combo(dialog, kTrst)->GetCount();
            stateItems = Combo(dialog, kInitialState)->GetCount();
            Combo(dialog, kTrst)->SetCurSel(4);
            Combo(dialog, kTdiPosition)->SetCurSel(1);  // after the TDI bus (bus 2)
            Combo(dialog, kInitialState)->SetCurSel(kTapIdle);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "JTAG设置" : "JTAG Setup");
        EXPECT_EQ(trstItems, 5);  // "None" and the four buses
        EXPECT_EQ(stateItems, kTapStateCount);
        const CJTAGSettings& s = plug.GetSettings();
        EXPECT_EQ(s.trstChoice, 4);
        EXPECT_EQ(s.tdiPosition, 3);
        EXPECT_EQ(s.tdoPosition, 4);  // position 0 is not TDO's bus 3, so the dialog offered "after"
        EXPECT_EQ(s.initialState, kTapIdle);
        EXPECT_EQ(s.stateColour, 0x0000FF);
    }
}

TEST(JTAGDialogs, ADataLengthOutsideOneToThirtyTwoIsBroughtIntoIt)
{
    JtagCapture capture(Cycles({}));
    for (const auto& [typed, stored] : {std::pair{"40", 32}, {"0", 1}, {"-3", 1}, {"16", 16}}) {
        CJTAGPlug plug;
        ModalDriver modal;
        modal.Then([&, typed = typed](CWnd& dialog) {
            vyn::testkit::SetText(dialog, kDataLength, typed);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info)) << typed;
        EXPECT_EQ(plug.GetSettings().dataLength, stored) << typed;
    }
}

TEST(JTAGDialogs, TemplatesFitTheScreen)
{
    CJTAGPlug plug;  // registers the templates
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(JTAGDialogs, Pictures)
{
    CJTAGPlug plug;
    JtagCapture capture(Cycles({}));
    SaveSetupPictures(plug, &capture.info, "jtag");
}

}  // namespace
