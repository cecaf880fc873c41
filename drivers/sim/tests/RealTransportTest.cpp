// Each driver on a real analyzer's transport: the simulated analyzers reached through the libusb
// backend (vyn::testkit::SimOverLibusb), so that the pipes lead to libusb as with an analyzer on
// the desk. The images and the trigger compiler the build puts beside the program are the
// simulators' stand-ins; a driver there refuses them as it refuses an image or program it cannot
// use, and says why, where on the simulated bus the same files serve (the drivers' own tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "FamilyFixture.h"
#include "platform/core/Trace.h"
#include "platform/testkit/SimOverLibusb.h"

namespace {

// Every driver reads on the even pipes and writes on the odd ones (PIPE00 in, PIPE01 out, ...).
constexpr char kPipes[] = "pipes=81,01,82,02,83";
constexpr char kStandInWords[] = "is the simulators' stand-in";

// The model moved onto the libusb backend as the analyzer of a line of Hardware/UsbDevices.txt.
bool PutOnLibusb(vyn::testkit::SimOverLibusb& usb, const simtest::Attached& analyzer, const char* model)
{
    return usb.Add(std::string(analyzer.guid) + " 0000:0001 model=" + model + " " + kPipes, analyzer.usb);
}

// The trace's lines while the object lives.
class TraceLines {
public:
    TraceLines()
    {
        vyn::SetTraceSinkForTesting([this](const char* line) {
            std::lock_guard guard(m_lock);
            m_lines.emplace_back(line);
        });
    }
    ~TraceLines() { vyn::SetTraceSinkForTesting({}); }
    // The first line that holds both texts; empty when none does.
    std::string Find(const std::string& text, const std::string& also) const
    {
        std::lock_guard guard(m_lock);
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos && line.find(also) != std::string::npos) return line;
        return {};
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

using RealTransport = simtest::FamilyFixture;

// Every family that loads an image the build writes: the image stays out of the analyzer, which
// stays unconfigured, and the trace names the stand-in.
TEST_F(RealTransport, EveryFamilyRefusesTheSimulatorsImage)
{
    const char* drivers[] = {"QX5532", "QX4332", "QX4124", "QX7134", "QXK8322A", "QX8351", "Demo"};
    for (const char* name : drivers) {
        SCOPED_TRACE(name);
        const simtest::Attached analyzer = simtest::Attach(name);
        ASSERT_NE(analyzer.usb, nullptr);
        vyn::testkit::SimOverLibusb usb;
        ASSERT_TRUE(PutOnLibusb(usb, analyzer, name));
        TraceLines trace;
        {
            vynsim::CDriverHarness driver(name, analyzer.capture);
            ASSERT_NE(driver.device, nullptr);
            driver.OpenDocument();
            EXPECT_NE(PollUntilReady(driver, 50).State, kDeviceReady);
            if (!analyzer.capture) {  // the second generation loads its image at each start, and refuses it again
                DeviceBus bus{};
                bus.Mask.Words[0] = 0xFFFF;
                bus.Flag = 1;
                EXPECT_FALSE(driver.device->VLI_Start(&bus, 1));
                EXPECT_FALSE(driver.device->VLI_Start(&bus, 1));
            }
            vyn::ui::ProcessPendingEvents();  // the notices the driver posted, while its library is loaded
        }
        EXPECT_NE(trace.Find(kStandInWords, "configuration image"), "");
    }
    // The QXK4164's driver tells the user as it does of an image it cannot open.
    const std::vector<vyn::testkit::FakeDialogs::Box> boxes = m_dialogs.Boxes();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const auto& box) { return box.text == "打开文件失败!"; }));
}

// A trigger program from the stand-in compiler: the host hears of it as of any program that
// cannot be made (its trigger-setting message, and the run ends without a capture).
TEST_F(RealTransport, TheSecondGenerationRefusesTheStandInCompilersProgram)
{
    for (const char* name : {"QXK8322A", "QX8351"}) {
        SCOPED_TRACE(name);
        const simtest::Attached analyzer = simtest::Attach(name);
        vyn::testkit::SimOverLibusb usb;
        ASSERT_TRUE(PutOnLibusb(usb, analyzer, name));
        TraceLines trace;
        vynsim::CDriverHarness driver(name, nullptr);
        ASSERT_NE(driver.device, nullptr);
        driver.OpenDocument();
        EXPECT_EQ(driver.device->VLI_SetTrigString("step0:if(true){goto trigger;}"), 0);
        EXPECT_NE(trace.Find(kStandInWords, "Trigger.exe"), "");
        // The commands the analyzers take directly still go in.
        EXPECT_EQ(driver.device->VLI_SetTrigString("//QUEUE/MASK(3);DATA(1 2 )\n"), 1);
    }
}

}  // namespace
