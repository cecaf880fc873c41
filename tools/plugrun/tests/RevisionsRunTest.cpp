// The runner hosts a small plug-in of every earlier framework revision (seventeen-slot base, also
// as the CAN plug-in is built, older base, the old framework's facade with its modeless settings
// window, also on the A/D analyzer, its 8051 build) and reads the same pulses from each.
#include <gtest/gtest.h>

#include <vector>

#include "PlugHost.h"
#include "platform/ui/CWnd.h"

namespace {

TEST(PlugRunRevisions, EveryRevisionDecodesThePulses)
{
    for (const char* name :
         {"SeventeenSlotPulse", "CanBuildPulse", "OlderBasePulse", "FacadePulse", "AdFacadePulse", "EarlyPulse"}) {
        CPlugHost host;
        ASSERT_TRUE(host.Load(std::string(VYN_TEST_PLUG_DIR) + "/" + name + ".plu")) << host.Error();
        CSignalBuilder signal(2);
        signal.Set(0, 10, true);
        signal.Set(0, 20, false);
        signal.Set(0, 30, true);
        signal.Set(0, 45, false);
        host.SetCapture(signal.Build(60), 1e6, 2);
        ASSERT_TRUE(host.Setup({})) << name << ": " << host.Error();
        ASSERT_TRUE(host.Analyze()) << name << ": " << host.Error();
        ASSERT_EQ(host.Rows().Count, 1) << name;
        EXPECT_STREQ(host.Rows().Rows[0].Name, "Pulses") << name;
        const std::vector<DecodedItem> items = host.Items();
        ASSERT_EQ(items.size(), 2u) << name;
        EXPECT_EQ(items[0].start, 10) << name;
        EXPECT_EQ(items[0].end, 20) << name;
        EXPECT_EQ(items[1].start, 30) << name;
        EXPECT_EQ(items[1].end, 45) << name;
        EXPECT_EQ(items[1].text, "P") << name;
    }
}

TEST(PlugRunRevisions, TheCanBuildListsNoTriggerPageButAnswersTheText)
{
    for (const char* name : {"SeventeenSlotPulse", "CanBuildPulse"}) {
        CPlugHost host;
        ASSERT_TRUE(host.Load(std::string(VYN_TEST_PLUG_DIR) + "/" + name + ".plu")) << host.Error();
        CSignalBuilder signal(1);
        host.SetCapture(signal.Build(10), 1e6, 1);
        ASSERT_TRUE(host.Setup({})) << name << ": " << host.Error();
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
        const bool listsPage = host.Plug().ShowTrigger(nullptr, &parent) != nullptr;
        EXPECT_EQ(listsPage, std::string(name) == "SeventeenSlotPulse") << name;
        std::vector<char> text(kPlugTriggerTextBytes);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(host.Plug().GetTrigger(text.data()), 1) << name;
        EXPECT_EQ(std::string(text.data()).rfind("pulse", 0), 0u) << name << ": " << text.data();
    }
}

}  // namespace
