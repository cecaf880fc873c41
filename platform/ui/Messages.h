/*
 * Supplies the Win32 vocabulary that windows and controls talk in: handle types, message and
 * notification numbers, style bits, and the records that accompany messages. A message carries its
 * data in two integers, so the packing helpers join two 16-bit values into one parameter, and the
 * GET_ helpers take a half out again with its sign restored. WM_COMMAND packs its notification
 * code in this way, while WM_NOTIFY points to a record that begins with NMHDR. Constants are
 * grouped in families with separate number spaces, so the same value can mean different things in
 * two families. Nothing here holds state.
 */
#pragma once
// Window messages, notification codes, styles and the records that travel with them, numbered as
// the class library numbers them so that code and stored values keep their meaning.
#include "platform/core/Types.h"

// The struct is declared but not defined, so a handle can be compared and passed around but not
// dereferenced, and an HWND cannot be mixed up with an HCURSOR without a compile error.
struct HWND__;
using HWND = HWND__*;  // a window's handle: stays unique while the window exists
struct HCURSOR__;
using HCURSOR = HCURSOR__*;  // a cursor made by LoadCursor/CreateCursor
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;  // a library module (its load address)
using HMODULE = HINSTANCE;

// Both halves are cut to 16 bits, so a negative coordinate survives as its two's complement: lo 10
// and hi -5 give 0xFFFB000A. The cast through DWORD keeps the upper half of a wider LPARAM zero
// instead of filling it with the sign bit.
constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi))));
}
// The low word comes first, as in WM_COMMAND: control id 5 with EN_CHANGE (0x0300) gives
// 0x03000005.
constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
// The cast to SHORT brings the sign back: a low word of 0xFFFB reads as -5, not 65531. Plain
// LOWORD would send points left of the origin far to the right.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<DWORD>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<DWORD>(l))); }
// The high word is signed because the wheel turns both ways: 0xFF88 reads as -120. The low word is
// dropped here; in Win32 it carries the MK_ flags.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(static_cast<DWORD>(w))); }

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// One queued message. The meaning of wParam and lParam depends wholly on the message number, so
// check that before unpacking them.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

// Messages
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
               WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_DRAWITEM = 0x002B,
               WM_SETFONT = 0x0030, WM_NOTIFY = 0x004E, WM_HELP = 0x0053, WM_CONTEXTMENU = 0x007B,
               WM_NCDESTROY = 0x0082, WM_NCHITTEST = 0x0084, WM_NCLBUTTONDOWN = 0x00A1, WM_KEYDOWN = 0x0100,
               WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
               WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
               WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENUPOPUP = 0x0117, WM_CTLCOLOR = 0x0019,
               WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
               WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
               WM_MOUSELAST = 0x020E, WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233, WM_MOUSELEAVE = 0x02A3,
               WM_USER = 0x0400, WM_APP = 0x8000;
// A second name for the same number, so a switch cannot have a case for both.
constexpr UINT WM_HELPINFO = WM_HELP;
// Messages a parent reflects back to the control they are about (owner drawing).
constexpr UINT OCM__BASE = WM_USER + 0x1C00, OCM_DRAWITEM = OCM__BASE + WM_DRAWITEM,
               OCM_COMMAND = OCM__BASE + WM_COMMAND;

constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

// Mouse key flags (wParam of mouse messages)
constexpr UINT MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;
// WM_SIZE types
constexpr UINT SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Hit-test codes
constexpr UINT HTERROR = static_cast<UINT>(-2), HTTRANSPARENT = static_cast<UINT>(-1), HTNOWHERE = 0, HTCLIENT = 1,
               HTCAPTION = 2;
// Scroll codes
constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
               SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
               SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// These select a scroll bar and are not scroll codes, despite the shared prefix: SB_VERT and
// SB_LINEDOWN are both 1.
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// SIF_ALL comes to 0x17: it leaves out SIF_DISABLENOSCROLL (0x8), which asks for a behaviour
// instead of naming a field and has to be added separately.
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
               SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
// Scroll bar state to set or query. By the Win32 rule nMax is inclusive and the page takes up part
// of the range: with nMin 0, nMax 99 and nPage 10 the highest position is 90.
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    // SIF_ bits naming the fields that count. The default of 0 names none, so set it before
    // passing the record on.
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000,
                WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000,
                WS_TABSTOP = 0x00010000, WS_OVERLAPPEDWINDOW = 0x00CF0000;
// A child with WS_EX_TRANSPARENT is passed over by hit testing: the mouse reaches what lies beneath.
constexpr DWORD WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020, WS_EX_TOOLWINDOW = 0x00000080,
                WS_EX_CLIENTEDGE = 0x00000200;
// Bits of a window class, not of a single window. In Win32 a window gets the double-click messages
// only when its class has CS_DBLCLKS.
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;

// ShowWindow commands
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_SHOWNOACTIVATE = 4,
              SW_RESTORE = 9, SW_SHOWMAXIMIZED = 3;
// SetWindowPos flags
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
               SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
// RedrawWindow flags
constexpr UINT RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_UPDATENOW = 0x0100, RDW_ALLCHILDREN = 0x0080,
               RDW_FRAME = 0x0400;

// Control notifications (HIWORD of WM_COMMAND's wParam)
constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5, EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
               EN_UPDATE = 0x0400, EN_MAXTEXT = 0x0501, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
               CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9,
               LBN_SELCHANGE = 1, LBN_DBLCLK = 2, STN_CLICKED = 0;
// Command ids and message-box results
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
// All 32 bits are set. An id that has travelled in the low word of WM_COMMAND comes back as
// 0xFFFF, which does not equal this constant unless it is cut to a WORD too.
constexpr UINT IDC_STATIC = static_cast<UINT>(-1);

// WM_NOTIFY header and codes of the common controls
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
using LPNMHDR = NMHDR*;
// Negative numbers stored as unsigned: NM_CLICK is 0xFFFFFFFE. Compare them with a UINT for
// equality; a test for a value below zero would never hold.
constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3), NM_RCLICK = static_cast<UINT>(-5),
               NM_CUSTOMDRAW = static_cast<UINT>(-12);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101), LVN_COLUMNCLICK = static_cast<UINT>(-108),
               TVN_SELCHANGED = static_cast<UINT>(-402), TVN_ITEMEXPANDED = static_cast<UINT>(-406),
               TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552),
               UDN_DELTAPOS = static_cast<UINT>(-722), TTN_GETDISPINFO = static_cast<UINT>(-530),
               TTN_NEEDTEXT = TTN_GETDISPINFO;
// NMTTDISPINFO's uFlags: idFrom is the handle of the window the tip is about.
constexpr UINT TTF_IDISHWND = 0x0001;

// Owner-drawn controls
constexpr UINT ODT_BUTTON = 4, ODT_LISTVIEW = 102, ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
// Bits that can be combined: an itemState of 0x0005 is selected and disabled, so test with a mask
// and not with equality.
constexpr UINT ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010;
// A forward declaration is enough, because DRAWITEMSTRUCT holds only a pointer to the context.
class CDC;
// What an owner-drawn control needs to paint itself. The defaults describe a button drawn in full
// with no state bits set; hwndItem and pDC start null and must be filled in before drawing.
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* pDC = nullptr;  // our form of hDC: the drawing context itself
    RECT rcItem;
    DWORD_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Creation parameters of a window. The name and class members are bare pointers, so their strings
// must outlive the record's use.
struct CREATESTRUCT {
    HWND hwndParent = nullptr;
    // Height comes before width and y before x. Positional initialisation must follow this order:
    // 20, 100 here means 20 high and 100 wide.
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    LPCTSTR lpszName = nullptr;
    LPCTSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Virtual keys
constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D,
               VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
               VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
               VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72,
               VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79,
               VK_F11 = 0x7A, VK_F12 = 0x7B, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D;

// ChildWindowFromPoint's flags
constexpr UINT CWP_ALL = 0x0000, CWP_SKIPINVISIBLE = 0x0001, CWP_SKIPDISABLED = 0x0002;

// System metrics and colours (SM_CXDRAG/SM_CYDRAG: how far the mouse moves before a drag begins)
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
              SM_CXDRAG = 68, SM_CYDRAG = 69;
// Several names share an index, such as COLOR_BTNFACE and COLOR_3DFACE at 15, so a switch may list
// only one of each pair.
constexpr int COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16, COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20, COLOR_3DHILIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;
