/*
 * Gives the code fixed-width scalar names, helpers that pack and unpack colours and words, and
 * small geometry classes. CPoint, CSize and CRect derive from the plain records and add no fields,
 * so they can be passed wherever a record is expected, and the constructors taking a record
 * convert back. Nearly everything is constexpr and works on values alone, with no shared state.
 */
#pragma once
// The Win32-style scalar types, colour macros and geometry records the code is written against.
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using TCHAR = char;
using LPCTSTR = const char*;
using LPTSTR = char*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// DWORD and LONG are 4 bytes here even though the platform's own long is 8; code that stores these
// types as fixed-size fields relies on it.
static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(LONGLONG) == 8 && sizeof(COLORREF) == 4 && sizeof(BOOL) == 4);

// Red takes the lowest byte and the top byte stays 0: RGB(0x12, 0x34, 0x56) gives 0x00563412. Each
// part is widened before its shift so that no bits are lost.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// The high word is cast before the shift because a WORD promotes to signed int, where 0x8000 << 16
// would not fit. MAKELONG(0x5678, 0x1234) gives 0x12345678.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
// Promotion to int is enough here, since the largest value, 0xFF << 8 | 0xFF, is 0xFFFF.
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }

struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(LONG px, LONG py)
    {
        x = px;
        y = py;
    }
    // Not explicit, so a plain POINT can be given directly where a CPoint is wanted.
    constexpr CPoint(const POINT& p)
    {
        x = p.x;
        y = p.y;
    }
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr CPoint& operator+=(const CPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr CPoint& operator-=(const CPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    constexpr void Offset(LONG dx, LONG dy)
    {
        x += dx;
        y += dy;
    }
};

class CSize : public SIZE {
public:
    constexpr CSize() = default;
    constexpr CSize(LONG w, LONG h)
    {
        cx = w;
        cy = h;
    }
    constexpr CSize(const SIZE& s)
    {
        cx = s.cx;
        cy = s.cy;
    }
    constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

// A rectangle whose left and top edges belong to it and whose right and bottom edges do not.
// Nothing forces left <= right or top <= bottom: Width and Height can be negative until
// NormalizeRect is called.
class CRect : public RECT {
public:
    constexpr CRect() = default;
    constexpr CRect(LONG l, LONG t, LONG r, LONG b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr CRect(const RECT& r)
    {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
    }
    // The size is added to the corner: (10, 20) with size 30 x 40 gives right 40 and bottom 60.
    constexpr CRect(CPoint topLeft, CSize size)
    {
        left = topLeft.x;
        top = topLeft.y;
        right = left + size.cx;
        bottom = top + size.cy;
    }
    constexpr LONG Width() const { return right - left; }
    constexpr LONG Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Integer division drops the fraction towards zero: edges 1 and 4 give 2, edges -4 and 1 give
    // -1.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Empty means no area, including reversed edges; null means all four fields are 0. The
    // rectangle (5, 5, 5, 9) is empty but not null.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With left 0 and right 10, x = 9 is inside and x = 10 is outside, so rectangles that share an
    // edge never both claim a point.
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr void SetRect(LONG l, LONG t, LONG r, LONG b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    constexpr void OffsetRect(LONG dx, LONG dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // Moves both opposite edges outwards, so the width grows by 2 * dx and the height by 2 * dy.
    // Negative values shrink, which is how DeflateRect works; shrinking too far reverses the
    // edges.
    constexpr void InflateRect(LONG dx, LONG dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    constexpr void DeflateRect(LONG dx, LONG dy) { InflateRect(-dx, -dy); }
    constexpr void NormalizeRect()
    {
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }
    // Takes the larger of the left and top edges and the smaller of the right and bottom ones: (0,
    // 0, 10, 10) with (5, 5, 20, 20) gives (5, 5, 10, 10). Rectangles that merely touch yield
    // FALSE and all zeros. Each result field reads just the same field of a and b, so either may
    // be this very object.
    constexpr BOOL IntersectRect(const RECT& a, const RECT& b)
    {
        left = a.left > b.left ? a.left : b.left;
        top = a.top > b.top ? a.top : b.top;
        right = a.right < b.right ? a.right : b.right;
        bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
        if (IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        return TRUE;
    }
    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
