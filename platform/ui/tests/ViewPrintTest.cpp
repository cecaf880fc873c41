// The view's print flow over the print service: the dialog, the pages drawn at the printer's
// resolution, preview and set-up; pictures of windows and from files; the screen's capabilities
// and the wait cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Frame.h"

namespace {

// Sends print commands to a small view and checks what reaches a fake print service, then checks
// window captures and screen properties. A command makes the view prepare, begin, set up and draw
// each page, and end; the view logs these steps, and the fake keeps the finished pages as images.
// The tests compare that log with the images, whose expected sizes follow from the resolution. The
// last two tests use no print service and work on plain windows.
constexpr COLORREF kPicture = RGB(0, 90, 200);
constexpr int kPictureTop = 60;

// A one-page view as the program's: its title at the top left, a picture below.
class PrintingView : public CView {
public:
    // The steps in the order they ran, with the page number for each page; tests compare the whole
    // list, so an extra or missing call fails.
    std::vector<std::string> calls;
    UINT pages = 1;
    CRect lastDrawArea;

protected:
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        calls.push_back("prepare");
        // The page count is set before DoPreparePrinting, which may show the dialog, so that the
        // range is known by then.
        info->SetMaxPage(pages);
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { calls.push_back("begin"); }
    void OnPrepareDC(CDC*, CPrintInfo* info) override
    {
        // Only calls that carry print information are logged, so preparing a DC outside printing
        // adds no entry.
        if (info) calls.push_back("page " + std::to_string(info->m_nCurPage));
    }
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        lastDrawArea = info->m_rectDraw;
        dc->TextOut(0, 0, "Capture1");
        // The picture at its natural size for the printer: one inch wide.
        const int inch = dc->GetDeviceCaps(LOGPIXELSX);
        // Sized from the device, not in fixed pixels: at 96 dots per inch it is 96 wide and 48
        // high, at 300 it is 300 by 150.
        dc->FillSolidRect(0, kPictureTop, inch, inch / 2, kPicture);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { calls.push_back("end"); }
};

struct ViewPrinting : ::testing::Test {
    // Declared first, so the fake is in place before the windows are built and is destroyed after
    // them.
    vyn::testkit::FakePrinting printing;
    CWnd frame;
    PrintingView view;
    void SetUp() override
    {
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &frame, 1));
    }
    void Command(UINT id) { view.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

TEST_F(ViewPrinting, ThePrintCommandDrawsThePageAtThePrintersResolution)
{
    Command(ID_FILE_PRINT);
    EXPECT_EQ(printing.dialogsShown, 1);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"prepare", "begin", "page 1", "end"}));
    ASSERT_EQ(printing.printed.size(), 1u);
    ASSERT_EQ(printing.printed[0].pages.size(), 1u);
    const vyn::testkit::Image& page = printing.printed[0].pages[0];
    const int dpi = printing.answer.dpi;
    // A4 is 210 mm wide and an inch is 25.4 mm; at 96 dots per inch that gives 793.7, cut to 793.
    EXPECT_EQ(page.width, static_cast<int>(210.0 / 25.4 * dpi));  // A4 at the printer's resolution
    EXPECT_EQ(view.lastDrawArea, CRect(0, 0, page.width, page.height));
    // Half an inch across is the middle of the picture, and two rows below its top keeps clear of
    // the edge.
    EXPECT_EQ(page.At(dpi / 2, kPictureTop + 2), kPicture);
    EXPECT_NE(page.At(dpi + 2, kPictureTop + 2), kPicture);  // an inch wide, no more
    int inked = 0;                                           // the title's text (smoothed: any colour but the paper's)
    // The scan stops at row 20, well above the picture at row 60, so only the title can be
    // counted.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            inked += page.At(x, y) != RGB(255, 255, 255) ? 1 : 0;
    EXPECT_GT(inked, 10);
}

TEST_F(ViewPrinting, TheRangeChosenInTheDialogIsPrintedAndACancelPrintsNothing)
{
    view.pages = 5;
    // Pages 2 to 3 of 5, both ends included, make two pages.
    printing.answer.fromPage = 2;
    printing.answer.toPage = 3;
    Command(ID_FILE_PRINT);
    ASSERT_EQ(printing.printed.size(), 1u);
    EXPECT_EQ(printing.printed[0].pages.size(), 2u);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"prepare", "begin", "page 2", "page 3", "end"}));

    printing.cancel = true;
    view.calls.clear();
    Command(ID_FILE_PRINT);
    // Still the one job from before the cancel.
    EXPECT_EQ(printing.printed.size(), 1u);
    // The log gets "prepare" before the dialog is asked; a cancel there stops the flow, so neither
    // "begin" nor "end" follows.
    EXPECT_EQ(view.calls, std::vector<std::string>{"prepare"});
}

TEST_F(ViewPrinting, PreviewAndDirectPrintingAskNoDialog)
{
    Command(ID_FILE_PRINT_PREVIEW);
    Command(ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(printing.dialogsShown, 0);
    ASSERT_EQ(printing.previewed.size(), 1u);
    ASSERT_EQ(printing.previewed[0].pages.size(), 1u);
    const vyn::testkit::Image& page = printing.previewed[0].pages[0];
    EXPECT_EQ(page.width, static_cast<int>(210.0 / 25.4 * 96));  // the preview draws at the screen's
    EXPECT_EQ(page.At(48, kPictureTop + 2), kPicture);
    // The single job comes from the direct command; the preview is recorded apart.
    EXPECT_EQ(printing.printed.size(), 1u);
}

TEST_F(ViewPrinting, PrintingToAFileWritesAPdfAndSetUpShowsItsDialog)
{
    const std::string path = testing::TempDir() + "/view-print.pdf";
    printing.answer.pdfPath = path.c_str();
    Command(ID_FILE_PRINT);
    // With a PDF path in the answer the output goes to that file, and the fake printer receives no
    // job.
    EXPECT_TRUE(printing.printed.empty());
    std::ifstream pdf(path, std::ios::binary);
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    std::remove(path.c_str());

    // Sent to the frame, not the view as the other commands are.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT_SETUP, 0), 0);
    EXPECT_EQ(printing.setupsShown, 1);
}

// Windows that paint themselves one colour.
class Painted : public CWnd {
public:
    explicit Painted(COLORREF colour) : m_colour(colour) {}

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, m_colour);
    }

private:
    COLORREF m_colour;
};

TEST(WindowPictures, ACaptureHoldsTheChildWindowsAndComesBackFromItsFile)
{
    Painted parent(RGB(200, 0, 0)), child(RGB(0, 0, 200));
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "wave", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(60, 40, 100, 70), &parent, 1));
    CBitmap picture;
    ASSERT_TRUE(CaptureWindow(&parent, picture));
    EXPECT_EQ(picture.GetSize(), CSize(120, 80));
    EXPECT_EQ(picture.GetPixel(10, 10), RGB(200, 0, 0));
    // The child covers 60 to 100 across and 40 to 70 down, so (80, 55) is its centre, while (10,
    // 10) shows only the parent.
    EXPECT_EQ(picture.GetPixel(80, 55), RGB(0, 0, 200));

    const std::string path = testing::TempDir() + "/capture.bmp";
    ASSERT_TRUE(picture.SaveBmp(path.c_str()));
    CBitmap loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_EQ(loaded.GetSize(), CSize(120, 80));
    EXPECT_EQ(loaded.GetPixel(80, 55), RGB(0, 0, 200));
    std::remove(path.c_str());
    // The bitmap already holds a picture here, yet loading must still report the missing file.
    EXPECT_FALSE(loaded.LoadFromFile(path.c_str()));  // gone: refused, not an empty picture
}

TEST(WindowPictures, TheScreenDescribesItselfAndTheWaitCursorShowsWhileItLives)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    CClientDC dc(&window);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_GE(dc.GetDeviceCaps(BITSPIXEL), 24);
    EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
    {
        // The inner block ends the cursor's life, so the check after it sees the override removed.
        CWaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Restore is called while the wait cursor is still set, and no override may be left over
        // once the object is gone.
        wait.Restore();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
