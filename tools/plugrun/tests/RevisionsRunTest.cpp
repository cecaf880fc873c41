// The runner hosts a small plug-in of every earlier framework revision (seventeen-slot base,
// older base, the old framework's facade with its modeless settings window, its 8051 build) and
// reads the same pulses from each.
#include <gtest/gtest.h>

#include "PlugHost.h"

namespace {

TEST(PlugRunRevisions, EveryRevisionDecodesThePulses)
{
    for (const char* name : {"SeventeenSlotPulse", "OlderBasePulse", "FacadePulse", "EarlyPulse"}) {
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

}  // namespace
