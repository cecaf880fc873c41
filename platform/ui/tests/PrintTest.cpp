// Printing: pages drawn at the target's resolution into a PDF file or kept as preview images.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/ui/Printing.h"

namespace {

// One set of drawing calls serves both targets: first images of 200 by 100 pixels, then a PDF file
// that is read back as text.
TEST(Print, PagesToImagesAndToAPdfFile)
{
    CPrintDC preview;
    ASSERT_TRUE(preview.CreateForImages(200, 100));
    DOCINFO info;
    info.lpszDocName = "Capture";
    ASSERT_GT(preview.StartDoc(&info), 0);
    for (COLORREF colour : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
        ASSERT_GT(preview.StartPage(), 0);
        preview.FillSolidRect(10, 10, 20, 20, colour);
        preview.TextOut(40, 10, "第 1 页");
        ASSERT_GT(preview.EndPage(), 0);
    }
    preview.EndDoc();
    ASSERT_EQ(preview.GetPageCount(), 2);
    CBitmap page;
    ASSERT_TRUE(preview.GetPage(1, page));
    // Page numbers start at 0, so page 1 is the blue one. The point 15,15 lies inside the square
    // from 10,10 to 30,30.
    EXPECT_EQ(page.GetPixel(15, 15), RGB(0, 0, 255));
    // A place that nothing was drawn on stays white.
    EXPECT_EQ(page.GetPixel(150, 90), RGB(255, 255, 255));
    EXPECT_EQ(preview.GetDeviceCaps(HORZRES), 200);

    const std::string path = testing::TempDir() + "/print.pdf";
    CPrintDC pdf;
    ASSERT_TRUE(pdf.CreateForPdf(path.c_str(), 150));
    EXPECT_EQ(pdf.GetDeviceCaps(LOGPIXELSX), 150);
    // The width is that of A4 paper: 210 mm / 25.4 * 150 dots per inch = 1240.16, cut to 1240.
    EXPECT_EQ(pdf.GetDeviceCaps(HORZRES), static_cast<int>(210.0 / 25.4 * 150));
    ASSERT_GT(pdf.StartDoc(&info), 0);
    pdf.StartPage();
    pdf.Rectangle(100, 100, 500, 300);
    pdf.EndPage();
    // A page with nothing drawn on it still has to count as a page.
    pdf.StartPage();
    pdf.EndPage();
    pdf.EndDoc();
    std::ifstream f(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 5), "%PDF-");
    // Every cross-reference entry points at its object, as readers rely on.
    const size_t start = text.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    // Skips the ten characters of "startxref" and its line break to reach the table's offset in
    // the file.
    const size_t xref = std::stoul(text.substr(start + 10));
    ASSERT_EQ(text.compare(xref, 5, "xref\n"), 0);
    std::istringstream table(text.substr(xref + 5));
    int first = 0, count = 0;
    table >> first >> count;
    // For two pages this is 1 + 3 + 6 = 10 entries.
    EXPECT_EQ(count, 1 + 3 + 2 * 3);  // free entry, catalog, pages, info, and three objects per page
    std::string offset, generation, kind;
    table >> offset >> generation >> kind;  // the free entry
    // Starts at 1 because entry 0, the free one, was read above. Entry n must hold the offset at
    // which "n 0 obj" begins.
    for (int object = 1; object < count; ++object) {
        table >> offset >> generation >> kind;
        const std::string expected = std::to_string(object) + " 0 obj";
        EXPECT_EQ(text.compare(std::stoul(offset), expected.size(), expected), 0) << object;
    }
    EXPECT_NE(text.find("/Count 2"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
