// Printing: pages drawn at the target's resolution into a PDF file or kept as preview images.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/ui/Printing.h"

namespace {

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
    EXPECT_EQ(page.GetPixel(15, 15), RGB(0, 0, 255));
    EXPECT_EQ(page.GetPixel(150, 90), RGB(255, 255, 255));
    EXPECT_EQ(preview.GetDeviceCaps(HORZRES), 200);

    const std::string path = testing::TempDir() + "/print.pdf";
    CPrintDC pdf;
    ASSERT_TRUE(pdf.CreateForPdf(path.c_str(), 150));
    EXPECT_EQ(pdf.GetDeviceCaps(LOGPIXELSX), 150);
    EXPECT_EQ(pdf.GetDeviceCaps(HORZRES), static_cast<int>(210.0 / 25.4 * 150));
    ASSERT_GT(pdf.StartDoc(&info), 0);
    pdf.StartPage();
    pdf.Rectangle(100, 100, 500, 300);
    pdf.EndPage();
    pdf.StartPage();
    pdf.EndPage();
    pdf.EndDoc();
    std::ifstream f(path, std::ios::binary);
    std::string head(5, '\0');
    f.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    std::remove(path.c_str());
}

}  // namespace
