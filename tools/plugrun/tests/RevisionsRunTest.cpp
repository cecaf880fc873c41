// The runner hosts a small plug-in of every earlier framework revision (seventeen-slot base, also
// as the CAN plug-in is built, older base, the old framework's facade with its modeless settings
// window, also on the A/D analyzer, its 8051 build) and reads the same pulses from each.
#include <gtest/gtest.h>

#include <vector>

#include "PlugHost.h"
#include "framework/DrawSurface.h"
#include "platform/ui/CWnd.h"

namespace {

constexpr const char* kRevisions[] = {"SeventeenSlotPulse", "CanBuildPulse", "OlderBasePulse",
                                      "FacadePulse",        "AdFacadePulse", "EarlyPulse"};

// The host's plug-in, set up and analyzed on one pulse of channel 0 from `start` to `end`.
void AnalyzePulse(CPlugHost& host, const std::string& path, LONGLONG start, LONGLONG end)
{
    ASSERT_TRUE(host.Load(path)) << host.Error();
    CSignalBuilder signal(2);
    signal.Set(0, start, true);
    signal.Set(0, end, false);
    host.SetCapture(signal.Build(60), 1e6, 2);
    ASSERT_TRUE(host.Setup({})) << path << ": " << host.Error();
    ASSERT_TRUE(host.Analyze()) << path << ": " << host.Error();
}

using Spans = std::vector<std::pair<LONGLONG, LONGLONG>>;

// Keeps the sample span of each labelled item drawn, once however many shapes it takes.
class CLabelledSpans final : public IDrawSurface {
public:
    Spans spans;
    void Polyline(const POINT*, int, COLORREF, const DrawnItemInfo& item) override { Take(item); }
    void Polygon(const POINT*, int, COLORREF, const DrawnItemInfo& item) override { Take(item); }
    int TextWidth(const CString& text) override { return text.GetLength(); }
    void Text(const CString&, const RECT&, COLORREF, const DrawnItemInfo& item) override { Take(item); }

private:
    void Take(const DrawnItemInfo& item)
    {
        const std::pair span(item.start, item.end);
        if (!item.label.IsEmpty() && (spans.empty() || spans.back() != span)) spans.push_back(span);
    }
};

TEST(PlugRunRevisions, EveryRevisionDecodesThePulses)
{
    for (const char* name : kRevisions) {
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

// Two plug-in objects of one library, as two documents hold them: each draws into the recorder
// given to it, both set at once, whatever the other does.
TEST(PlugRunRevisions, TwoObjectsOfOneLibraryDrawIntoTheirOwnRecorders)
{
    for (const char* name : kRevisions) {
        const std::string path = std::string(VYN_TEST_PLUG_DIR) + "/" + name + ".plu";
        CPlugHost first, second;
        ASSERT_NO_FATAL_FAILURE(AnalyzePulse(first, path, 10, 20));
        ASSERT_NO_FATAL_FAILURE(AnalyzePulse(second, path, 30, 45));
        CDynamicLibrary library(path.c_str());
        auto setRecorder = library.Function<SetDrawRecorderProc>(kSetDrawRecorderSymbol);
        ASSERT_NE(setRecorder, nullptr) << name;
        CLabelledSpans firstShapes, secondShapes;
        ASSERT_EQ(setRecorder(&first.Plug(), &firstShapes), 1) << name;
        ASSERT_EQ(setRecorder(&second.Plug(), &secondShapes), 1) << name;
        second.Plug().Draw(nullptr, 600, 25, 0, 0, 0, 60);
        first.Plug().Draw(nullptr, 600, 25, 0, 0, 0, 60);
        EXPECT_EQ(firstShapes.spans, (Spans{{10, 20}})) << name;
        EXPECT_EQ(secondShapes.spans, (Spans{{30, 45}})) << name;
        // Back to the device context for the first alone: the second still records.
        ASSERT_EQ(setRecorder(&first.Plug(), nullptr), 1) << name;
        secondShapes.spans.clear();
        second.Plug().Draw(nullptr, 600, 25, 0, 0, 0, 60);
        EXPECT_EQ(secondShapes.spans, (Spans{{30, 45}})) << name;
        EXPECT_EQ(setRecorder(nullptr, &firstShapes), 0) << name << ": no object, no recorder";
    }
}

}  // namespace
