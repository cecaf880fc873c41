/*
 * Builds a dialog template from top to bottom with one running coordinate, m_y: the row methods
 * append controls at it through Add and then move it down. A group's frame is appended before its
 * rows, when its height is still unknown, so its index is kept in m_group and its bottom edge is
 * filled in when the group closes. Finish comes last, because the dialog's height is taken from
 * where the rows ended.
 */
#include "DialogRows.h"

#include "framework/PlacedControl.h"

using namespace vyn::ui;

namespace {
constexpr int kMargin = 12;
constexpr int kGroupInset = 10;
constexpr int kLineHeight = 32;
constexpr int kGroupTitleHeight = 22;
constexpr int kLabelWidth = 150;
constexpr int kFieldWidth = 240;
constexpr int kFieldHeight = 24;
constexpr int kTextHeight = 20;
constexpr int kRadioWidth = 110;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kGap = 6;
}  // namespace

CDialogRows::CDialogRows(const char* caption, bool chinese, int width)
    : m_chinese(chinese),
      m_width(width),
      m_y(kMargin)
{
    m_template.caption = caption;
}

// Follows the open group: 12 outside a frame, 22 inside one. Rows use it as the right margin too,
// which keeps them centred in the frame.
int CDialogRows::Left() const { return kMargin + (m_group >= 0 ? kGroupInset : 0); }

void CDialogRows::Add(UINT id, ControlKind kind, const char* text, int x, int y, int width, int height, DWORD style)
{
    m_template.controls.push_back(PlacedControl(id, kind, text, x, y, width, height, style));
}

void CDialogRows::Group(const char* title)
{
    CloseGroup();
    // An index, not a pointer: later Adds may move the vector's elements.
    m_group = static_cast<int>(m_template.controls.size());
    Add(IDC_STATIC, ControlKind::GroupBox, title, kMargin, m_y, m_width - 2 * kMargin, 0);
    m_y += kGroupTitleHeight;
}

// Replaces the frame's provisional bottom with 2 below the current line, then leaves 8 clear
// before the next row. Does nothing when no group is open, so Group and Finish can call it
// unconditionally.
void CDialogRows::CloseGroup()
{
    if (m_group < 0) return;
    m_template.controls[static_cast<size_t>(m_group)].rect.bottom = m_y + 2;
    m_group = -1;
    m_y += kGap + 4;
}

void CDialogRows::Field(const char* label, UINT id, ControlKind kind, const char* text)
{
    Add(IDC_STATIC, ControlKind::Static, label, Left(), m_y + 3, kLabelWidth, kTextHeight);
    const bool button = kind == ControlKind::PushButton;
    Add(id, kind, text, Left() + kLabelWidth + kGap, m_y, button ? kButtonWidth + 40 : kFieldWidth,
        button ? kButtonHeight : kFieldHeight);
    m_y += kLineHeight;
}

void CDialogRows::Radios(const char* label, const std::vector<UINT>& ids, const std::vector<const char*>& texts)
{
    Add(IDC_STATIC, ControlKind::Static, label, Left(), m_y + 3, kLabelWidth, kTextHeight);
    int x = Left() + kLabelWidth + kGap;
    for (size_t i = 0; i < ids.size(); ++i) {
        // WS_GROUP on the first button only makes the row one exclusive set, apart from radio
        // buttons added earlier.
        Add(ids[i], ControlKind::RadioButton, i < texts.size() ? texts[i] : "", x, m_y, kRadioWidth - kGap, kTextHeight,
            i == 0 ? WS_GROUP : 0);
        x += kRadioWidth;
    }
    m_y += kLineHeight;
}

void CDialogRows::Check(UINT id, const char* text)
{
    Add(id, ControlKind::CheckBox, text, Left(), m_y, kLabelWidth + kGap + kFieldWidth, kTextHeight);
    m_y += kLineHeight;
}

void CDialogRows::Note(const char* text)
{
    Add(IDC_STATIC, ControlKind::Static, text, Left(), m_y, m_width - 2 * Left(), kTextHeight);
    m_y += kLineHeight;
}

void CDialogRows::SavePath(UINT check, const char* checkText, UINT path, UINT browse)
{
    const int checkWidth = kLabelWidth;
    // What the check box, the button and two gaps leave over. In a group of a 600 wide dialog that
    // is 600 - 44 - 150 - 90 - 12 = 304: the edit spans 178 to 482 and the button starts at 488.
    const int pathWidth = m_width - 2 * Left() - checkWidth - kButtonWidth - 2 * kGap;
    Add(check, ControlKind::CheckBox, checkText, Left(), m_y, checkWidth, kTextHeight);
    Add(path, ControlKind::Edit, "", Left() + checkWidth + kGap, m_y, pathWidth, kFieldHeight);
    Add(browse, ControlKind::PushButton, m_chinese ? "浏览" : "Browse", m_width - Left() - kButtonWidth, m_y,
        kButtonWidth, kButtonHeight);
    m_y += kLineHeight;
}

// Leaves m_y alone so that several controls can share a line; without a NextLine after them the
// next row would overlap them.
void CDialogRows::Place(UINT id, ControlKind kind, const char* text, int x, int width, int height, DWORD style)
{
    Add(id, kind, text, x, m_y, width, height, style);
}

void CDialogRows::NextLine(int height) { m_y += height; }

DialogTemplate CDialogRows::Finish()
{
    CloseGroup();
    const int top = m_y + kGap;
    Add(IDOK, ControlKind::DefPushButton, m_chinese ? "确定" : "OK", m_width - kMargin - 2 * kButtonWidth - kGap, top,
        kButtonWidth, kButtonHeight);
    Add(IDCANCEL, ControlKind::PushButton, m_chinese ? "取消" : "Cancel", m_width - kMargin - kButtonWidth, top,
        kButtonWidth, kButtonHeight);
    m_template.width = m_width;
    m_template.height = top + kButtonHeight + kMargin;
    return m_template;
}
