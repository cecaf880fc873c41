// The progress dialog writes the export on its first timer message and closes; a write error is
// shown and leaves the earlier file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/ProgressDlg.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"
#include "testing/CaptureFixture.h"

namespace fs = std::filesystem;

namespace {

class ProgressDlgTest : public ::testing::Test {
protected:
    ProgressDlgTest() : folder(fs::temp_directory_path() / ("vyn-progress-" + std::to_string(::getpid())))
    {
        fs::create_directories(folder);
    }
    ~ProgressDlgTest() override { fs::remove_all(folder); }

    // Runs the dialog, letting its start timer fire.
    INT_PTR Run(CProgressDlg& dialog)
    {
        vyn::testkit::FakeClock clock;
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd&) -> INT_PTR {
            clock.Advance(1);
            vyn::ui::ProcessPendingEvents();
            return IDOK;
        });
        return dialog.DoModal();
    }

    fs::path folder;
    SmallCapture capture{{{0, 1}, {3, 2}}, 5};
    BusArray buses{SmallCapture::Bus("A", {0, 1})};
};

TEST_F(ProgressDlgTest, WritesTheChosenExport)
{
    ExportSettings settings;
    settings.IsCsv = 1;
    settings.FilePath = (folder / "out.csv").string().c_str();
    CProgressDlg dialog({capture.source, buses, 8, 1e8f}, settings);
    Run(dialog);
    EXPECT_TRUE(dialog.Failure().IsEmpty());
    EXPECT_EQ(vyn::testkit::ReadFileText(folder / "out.csv"), "Time,A\r\n0s,1\r\n30ns,2\r\n50ns,2\r\n");

    settings.IsCsv = 0;
    settings.FilePath = (folder / "out.bin").string().c_str();
    CProgressDlg binary({capture.source, buses, 8, 1e8f}, settings);
    Run(binary);
    EXPECT_EQ(vyn::testkit::ReadFileText(folder / "out.bin"), std::string("\1\1\1\2\2"));
}

TEST_F(ProgressDlgTest, AWriteErrorIsShownAndLeavesWhatWasThere)
{
    vyn::testkit::FakeDialogs boxes;
    const fs::path taken = folder / "taken.csv";  // a folder of that name: the file cannot take its place
    fs::create_directories(taken);
    std::ofstream(taken / "keep") << "kept";
    ExportSettings settings;
    settings.IsCsv = 1;
    settings.FilePath = taken.string().c_str();
    CProgressDlg dialog({capture.source, buses, 8, 1e8f}, settings);
    Run(dialog);
    EXPECT_FALSE(dialog.Failure().IsEmpty());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(vyn::testkit::ReadFileText(taken / "keep"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no half-written file
}

}  // namespace
