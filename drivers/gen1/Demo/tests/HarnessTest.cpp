// The driver library Hardware/libDemo.so run by the shared driver harness as the program runs it,
// over its own USB layer and command server against the simulated QXK4164 on the simulated bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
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
    ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
    EXPECT_GT(analyzer->Model().imageBytes, 0u) << "the image went out through the pipes";
    ASSERT_GT(h.store->GetEnd(), 0);
    std::string first;
    EXPECT_EQ(h.Mismatches(0xFFFFFFFF, &first), 0) << first;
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
