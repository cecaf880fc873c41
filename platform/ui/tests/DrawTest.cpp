// Drawing: a painted window checked pixel by pixel, memory DCs, raster operations, text, BMP and the clipboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0),
                   kGreen = RGB(0, 128, 0);

// A memory DC drawing on a new bitmap of the given size, filled with one colour.
void FilledMemoryDc(CDC& dc, CBitmap& bits, int width, int height, COLORREF fill)
{
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bits.CreateCompatibleBitmap(&dc, width, height));
    dc.SelectObject(&bits);
    dc.FillSolidRect(0, 0, width, height, fill);
}

class PaintedWnd : public CWnd {
public:
    int paints = 0;
    int erases = 0;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        ++erases;
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, kWhite);
        return TRUE;
    }
    void OnPaint() override
    {
        ++paints;
        CPaintDC dc(this);
        dc.FillSolidRect(10, 10, 20, 10, kRed);
        CPen pen(PS_SOLID, 1, kBlue);
        CBrush brush(kGreen);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(40, 10, 50, 20);  // outline 40..49, fill inside
        dc.MoveTo(0, 30);
        dc.LineTo(10, 30);  // pixels 0..9, not the end point
        dc.Draw3dRect(60, 10, 10, 10, kWhite, kBlack);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        dc.SetPixel(5, 50, kRed);
    }
};

TEST(Draw, PaintedWindowCheckedPixelByPixel)
{
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "paint", WS_POPUP, CRect(0, 0, 100, 60), nullptr, 0));
    const vyn::testkit::Image img = vyn::testkit::Render(wnd);
    ASSERT_EQ(img.width, 100);
    EXPECT_EQ(img.At(0, 0), kWhite);
    EXPECT_EQ(img.At(10, 10), kRed);
    EXPECT_EQ(img.At(29, 19), kRed);
    EXPECT_EQ(img.At(30, 10), kWhite);
    EXPECT_EQ(img.At(40, 10), kBlue);
    EXPECT_EQ(img.At(49, 19), kBlue);
    EXPECT_EQ(img.At(50, 10), kWhite);
    EXPECT_EQ(img.At(45, 15), kGreen);
    EXPECT_EQ(img.At(0, 30), kBlue);
    EXPECT_EQ(img.At(9, 30), kBlue);
    EXPECT_EQ(img.At(10, 30), kWhite);
    EXPECT_EQ(img.At(60, 10), kWhite);
    EXPECT_EQ(img.At(69, 19), kBlack);
    EXPECT_EQ(img.At(69, 10), kBlack);
    EXPECT_EQ(img.At(5, 50), kRed);

    // A second render shows the kept pixels without painting again; Invalidate repaints.
    const int paints = wnd.paints;
    vyn::testkit::Render(wnd);
    EXPECT_EQ(wnd.paints, paints);
    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, paints + 1);

    // Drawing outside the paint pass shows at once and survives until the next invalidation.
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(80, 40, 5, 5, kBlue);
    }
    EXPECT_EQ(vyn::testkit::Render(wnd).At(82, 42), kBlue);
    EXPECT_TRUE(vyn::testkit::RenderToPng(wnd, (testing::TempDir() + "/paint.png").c_str()));
}

TEST(Draw, MemoryDcBitBltXorLinesFocusRectAndClipping)
{
    vyn::ui::EnsureApplication();
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&mem, 40, 20));
    mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, 40, 20, kWhite);

    // A NOT-XOR line drawn twice leaves the picture as it was.
    CPen pen(PS_SOLID, 1, kBlack);
    mem.SelectObject(&pen);
    mem.SetROP2(R2_NOTXORPEN);
    mem.MoveTo(0, 5);
    mem.LineTo(40, 5);
    EXPECT_EQ(bmp.GetPixel(3, 5), kBlack);
    mem.MoveTo(0, 5);
    mem.LineTo(40, 5);
    EXPECT_EQ(bmp.GetPixel(3, 5), kWhite);
    mem.SetROP2(R2_COPYPEN);

    // The focus rectangle inverts alternate pixels; twice removes it.
    CRect focus(2, 8, 12, 14);
    mem.DrawFocusRect(&focus);
    EXPECT_EQ(bmp.GetPixel(2, 8), kBlack);
    EXPECT_EQ(bmp.GetPixel(3, 8), kWhite);
    mem.DrawFocusRect(&focus);
    EXPECT_EQ(bmp.GetPixel(2, 8), kWhite);

    // Clipping keeps drawing inside the rectangle.
    mem.IntersectClipRect(20, 0, 30, 20);
    mem.FillSolidRect(0, 15, 40, 5, kRed);
    EXPECT_EQ(bmp.GetPixel(19, 16), kWhite);
    EXPECT_EQ(bmp.GetPixel(20, 16), kRed);
    EXPECT_EQ(bmp.GetPixel(30, 16), kWhite);
    mem.SelectClipRgn(nullptr);

    // BitBlt between DCs copies pixels exactly.
    CDC other;
    other.CreateCompatibleDC(&mem);
    CBitmap target;
    target.CreateCompatibleBitmap(&other, 40, 20);
    other.SelectObject(&target);
    ASSERT_TRUE(other.BitBlt(0, 0, 40, 20, &mem, 0, 0, SRCCOPY));
    EXPECT_EQ(target.GetPixel(25, 16), kRed);
    EXPECT_EQ(target.GetPixel(25, 2), kWhite);

    const std::string path = testing::TempDir() + "/mem.bmp";
    ASSERT_TRUE(target.SaveBmp(path.c_str()));
    std::ifstream f(path, std::ios::binary);
    char magic[2] = {};
    f.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    const QImage saved(QString::fromStdString(path), "BMP");
    ASSERT_EQ(saved.size(), QSize(40, 20));
    EXPECT_EQ(saved.pixel(25, 16), qRgb(255, 0, 0));
    EXPECT_EQ(saved.pixel(25, 2), qRgb(255, 255, 255));
    std::remove(path.c_str());

    // The clipboard gets the same picture.
    ASSERT_TRUE(target.CopyToClipboard());
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(40, 20));
    EXPECT_EQ(copied.pixel(25, 16), qRgb(255, 0, 0));
    EXPECT_EQ(copied.pixel(25, 2), qRgb(255, 255, 255));
}

// UpdateWindow paints only what no child covers: the covered part is painted later, erased first
// like the rest, and shows right once the child no longer covers it.
TEST(Draw, CoveredPartIsPaintedWithItsEraseWhenUncovered)
{
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "paint", WS_POPUP, CRect(0, 0, 100, 60), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(55, 0, 100, 60), &wnd, 1));
    wnd.UpdateWindow();
    const int erases = wnd.erases;
    EXPECT_EQ(vyn::testkit::Render(wnd).At(10, 10), kRed);

    child.ShowWindow(SW_HIDE);
    const vyn::testkit::Image img = vyn::testkit::Render(wnd);
    EXPECT_EQ(wnd.erases, erases + 1);
    EXPECT_EQ(img.At(10, 10), kRed);
    EXPECT_EQ(img.At(60, 10), kWhite);
    EXPECT_EQ(img.At(69, 19), kBlack);
    EXPECT_EQ(img.At(90, 50), kWhite);
}

// BitBlt from another bitmap at an offset, past the source's edge (black there), and within one
// bitmap where source and destination overlap (a scroll: the source as it was before the copy).
TEST(Draw, BitBltOffsetsEdgesAndOverlap)
{
    vyn::ui::EnsureApplication();
    CDC source;
    CBitmap sourceBits;
    FilledMemoryDc(source, sourceBits, 10, 10, kWhite);
    source.FillSolidRect(6, 6, 4, 4, kRed);

    CDC dest;
    CBitmap destBits;
    FilledMemoryDc(dest, destBits, 20, 10, kBlue);
    ASSERT_TRUE(dest.BitBlt(0, 0, 4, 4, &source, 6, 6, SRCCOPY));
    EXPECT_EQ(destBits.GetPixel(0, 0), kRed);
    EXPECT_EQ(destBits.GetPixel(4, 0), kBlue);
    ASSERT_TRUE(dest.BitBlt(10, 0, 6, 6, &source, 7, 7, SRCCOPY));
    EXPECT_EQ(destBits.GetPixel(10, 0), kRed);
    EXPECT_EQ(destBits.GetPixel(13, 0), kBlack);
    EXPECT_EQ(destBits.GetPixel(10, 3), kBlack);

    for (int x = 0; x < 20; ++x)
        dest.FillSolidRect(x, 0, 1, 10, x % 2 ? kWhite : kGreen);
    ASSERT_TRUE(dest.BitBlt(1, 0, 19, 10, &dest, 0, 0, SRCCOPY));
    for (int x = 1; x < 20; ++x)
        EXPECT_EQ(destBits.GetPixel(x, 5), (x - 1) % 2 ? kWhite : kGreen) << x;
}

TEST(Draw, PenStylesWidthsShapesAndFills)
{
    vyn::ui::EnsureApplication();
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&mem, 60, 60));
    mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, 60, 60, kWhite);

    // A dotted line leaves gaps; a wide pen covers rows either side of the line.
    CPen dotted(PS_DOT, 1, kBlack);
    mem.SelectObject(&dotted);
    mem.MoveTo(0, 2);
    mem.LineTo(60, 2);
    int dottedInk = 0;
    for (int x = 0; x < 60; ++x)
        dottedInk += bmp.GetPixel(x, 2) == kBlack ? 1 : 0;
    EXPECT_GT(dottedInk, 10);
    EXPECT_LT(dottedInk, 50);
    CPen wide(PS_SOLID, 3, kBlue);
    mem.SelectObject(&wide);
    mem.MoveTo(0, 8);
    mem.LineTo(60, 8);
    for (int y : {7, 8, 9})
        EXPECT_EQ(bmp.GetPixel(30, y), kBlue) << y;
    EXPECT_EQ(bmp.GetPixel(30, 5), kWhite);

    // A polyline draws only its segments; a polygon and an ellipse fill with the brush.
    CPen thin(PS_SOLID, 1, kBlack);
    mem.SelectObject(&thin);
    const POINT corner[] = {{2, 14}, {20, 14}, {20, 30}};
    mem.Polyline(corner, 3);
    EXPECT_EQ(bmp.GetPixel(10, 14), kBlack);
    EXPECT_EQ(bmp.GetPixel(20, 22), kBlack);
    EXPECT_EQ(bmp.GetPixel(6, 26), kWhite);  // not closed, not filled
    CBrush red(kRed);
    mem.SelectObject(&red);
    const POINT triangle[] = {{30, 14}, {58, 14}, {30, 40}};
    mem.Polygon(triangle, 3);
    EXPECT_EQ(bmp.GetPixel(36, 20), kRed);
    EXPECT_EQ(bmp.GetPixel(55, 36), kWhite);
    CBrush green(kGreen);
    mem.SelectObject(&green);
    mem.Ellipse(2, 40, 22, 60);
    EXPECT_EQ(bmp.GetPixel(12, 50), kGreen);
    EXPECT_EQ(bmp.GetPixel(3, 41), kWhite);  // outside the ellipse, inside its box
}

// The font database fills on its own thread meanwhile, as at the program's start: the first text
// waits for it and measures the same.
TEST(Draw, TextExtentsDrawTextAndCjkFallback)
{
    vyn::ui::EnsureApplication();
    const vyn::ui::CFontDatabaseFill fill;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    dc.SelectObject(&font);
    const CSize ascii = dc.GetTextExtent("AB");
    const CSize cjk = dc.GetTextExtent("中文");
    EXPECT_GT(ascii.cx, 0);
    EXPECT_GT(cjk.cx, ascii.cx);  // two full-width glyphs, not two missing boxes of nothing

    CRect calc(0, 0, 0, 0);
    dc.DrawText("Hello", &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.Width(), dc.GetTextExtent("Hello").cx);
    EXPECT_GT(calc.Height(), 0);

    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 60, 20);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 60, 20, kWhite);
    dc.SetTextColor(kBlack);
    dc.SetBkMode(TRANSPARENT);
    CRect box(0, 0, 60, 20);
    dc.DrawText("中文字", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x)
            inked += bmp.GetPixel(x, y) != kWhite ? 1 : 0;
    }
    EXPECT_GT(inked, 40);  // the glyphs came out as ink
}

}  // namespace
