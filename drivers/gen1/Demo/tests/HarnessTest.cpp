// The driver library Hardware/libDemo.so run by the shared driver harness as the program runs it,
// over its own USB layer and command server against the simulated QXK4164 on the simulated bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Registers.h"
#include "Settings.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "drivers/sim/qxk4164/Qxk4164CaptureModel.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

namespace {
namespace fs = std::filesystem;

// The configuration image the driver loads from beside the program, made for the test when the
// build has none (and removed again).
class StandInImage {
public:
    StandInImage() : path_(fs::path(VYN_HARDWARE_DIR) / ".." / demo::ImageFileName(4, 0))
    {
        if (fs::exists(path_)) return;
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << "stand-in configuration image";
        made_ = true;
    }
    ~StandInImage()
    {
        if (made_) fs::remove(path_);
    }

private:
    fs::path path_;
    bool made_ = false;
};

TEST(DemoHarness, TheHostsCallSequenceReadsTheModelsSamples)
{
    StandInImage image;
    auto analyzer = sim::CQxk4164CaptureModel::Attach("/sim/usb/QXK4164-" + std::to_string(getpid()));
    ASSERT_TRUE(analyzer);
    vynsim::CDriverHarness h("Demo", analyzer);
    ASSERT_NE(h.device, nullptr);
    h.OpenDocument();
    // The default settings: 64K samples at 100 MHz (655 us), the trigger in their middle.
    for (const auto& trigger : {vynsim::ImmediateTrigger(), vynsim::EdgeTrigger(0, true)}) {
        ASSERT_TRUE(h.Capture(trigger, 0xFFFFFFFF));
        EXPECT_GT(analyzer->Model().imageBytes, 0u) << "the image went out through the pipes";
        EXPECT_EQ(h.store->GetEnd(), 65535);
        LONGLONG position = 0;
        h.device->VLI_GetTrigPos(&position);
        EXPECT_EQ(position, 32767);
        std::string first;
        EXPECT_EQ(h.Mismatches(0xFFFFFFFF, &first), 0) << first;
    }
}

// A rate changed on the sampling page releases the analyzer; the acquisition thread's next polls
// connect it again with the new rate, and the next capture runs at it.
TEST(DemoHarness, ARateChangeKeepsTheAnalyzerUsable)
{
    StandInImage image;
    auto analyzer = sim::CQxk4164CaptureModel::Attach("/sim/usb/QXK4164-" + std::to_string(getpid()));
    ASSERT_TRUE(analyzer);
    vynsim::CDriverHarness h("Demo", analyzer);
    ASSERT_NE(h.device, nullptr);
    h.OpenDocument();
    ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));

    int size = 0;
    ASSERT_TRUE(h.device->VLI_Serialize(0, &size));
    std::vector<uint8_t> blob(size_t(size), 0);
    ASSERT_TRUE(h.device->VLI_Serialize(2, blob.data()));
    constexpr size_t kRateOffset = 268 + 4 * demo::CaptureSettings::kRate;
    const uint32_t rate = 50000000;
    std::memcpy(&blob[kRateOffset], &rate, 4);
    ASSERT_TRUE(h.LoadBlob(blob));

    // The acquisition thread polls about every 100 ms; the analyzer comes back within 2 s or so.
    int state = -1;
    for (int i = 0; i < 60 && state != 2; ++i) {
        state = h.Poll().State;
        if (state != 2) usleep(100000);
    }
    ASSERT_EQ(state, 2) << "online again at the new rate";
    ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
    float got = 0;
    h.device->VLI_GetSampleRate(&got);
    EXPECT_EQ(got, 5e7f);
    EXPECT_GT(h.store->GetEnd(), 0);
}

// Message boxes the driver asks for, with the thread they were shown on.
class UiThreadDialogs : public vyn::testkit::FakeDialogs {
public:
    int MessageBox(const vyn::ui::MessageBoxRequest& request) override
    {
        if (!vyn::ui::IsUiThread()) offUiThread = true;
        return FakeDialogs::MessageBox(request);
    }
    std::atomic<bool> offUiThread{false};
};

TEST(DemoHarness, AMissingImageIsReportedOnTheUiThread)
{
    vyn::ui::EnsureApplication();
    UiThreadDialogs dialogs;
    // The 0x102AA's image is named after its second identity word too; no build holds one.
    sim::CQxk4164Model::Config config;
    config.modelCode = demo::kModel102;
    auto analyzer = sim::CQxk4164CaptureModel::Attach("/sim/usb/QXK4164-" + std::to_string(getpid()), config);
    ASSERT_TRUE(analyzer);
    vynsim::CDriverHarness h("Demo", analyzer);
    ASSERT_NE(h.device, nullptr);

    // The acquisition thread's poll connects and finds no image; it does not wait for the box.
    std::thread acquisition([&] { EXPECT_EQ(h.Poll().State, 0); });
    acquisition.join();
    EXPECT_TRUE(dialogs.Boxes().empty()) << "shown by the UI thread, not the acquisition thread";
    vyn::ui::ProcessPendingEvents();
    const auto boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString("打开文件失败!"));
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_FALSE(dialogs.offUiThread);
}

}  // namespace
