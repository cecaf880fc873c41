// The tool bar: command buttons with icons, labels and the program's controls in one row, updated
// from the command handlers; docked in its frame or floating in a window of its own.
#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/ui/CDC.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/BarStyle.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/ToolIconPainter.h"

using namespace vyn::ui;

namespace {
constexpr int kToolButton = 24;
constexpr int kToolGap = 6;
constexpr int kGripper = 8;  // the dotted strip at a docked bar's left end
constexpr int kBarMargin = 2;

// A checked command shows as a pushed-in button; a push button takes no check of its own.
void ShowCheckState(CButton& button, int check)
{
    auto* push = qobject_cast<QAbstractButton*>(WidgetOf(&button));
    if (!push) return;
    const QSignalBlocker block(push);
    push->setCheckable(check != BST_UNCHECKED);
    push->setChecked(check != BST_UNCHECKED);
}

// A button's text in the bar's font; the buttons of a bar that gets its texts later are made
// without one, and nothing is measured for them.
int TextWidth(const CString& text)
{
    if (text.IsEmpty()) return 0;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    return static_cast<int>(measure.GetTextExtent(text).cx);
}
}  // namespace

struct CToolBar::Item {
    enum class Kind { Button, Separator, Label, Control } kind = Kind::Button;
    UINT id = 0;
    std::unique_ptr<CWnd> owned;  // buttons and labels the bar made
    CWnd* window = nullptr;       // owned or the program's control
    int width = 0;
    CSize floatingSize;
    CString text;
    bool shown = true;
    bool added = false;  // by the user, customising the bar
};

CToolBar::CToolBar() = default;

CToolBar::~CToolBar()
{
    RemoveThemeListener(this);
    if (m_floatHost && m_hWnd) SetParent(m_dockSite);  // the bar goes with its own object, not the host's
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 100, kHeight), parent, id)) return FALSE;
    m_dockSite = parent;
    // Buttons and the program's controls in the bar speak to the frame, also while the bar floats:
    // clicks are its commands and notifications keep their codes.
    MapMessage(WM_COMMAND, [this](WPARAM w, LPARAM l) {
        return m_dockSite && m_dockSite->m_hWnd ? m_dockSite->SendMessage(WM_COMMAND, w, l) : 0;
    });
    AddThemeListener(this, [this] { ApplyTheme(); });
    ApplyTheme();
    return TRUE;
}

void CToolBar::ApplyTheme()
{
    if (QWidget* w = WidgetOf(this)) {
        SetStyleSheetIfChanged(w, ToolBarStyleSheet());
        Invalidate();
    }
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect area;
    GetClientRect(&area);
    PaintBarBackground(dc, area);
    if (IsFloating()) return;
    // The gripper: a column of dots that says the bar can be moved.
    const CommandBarPalette& palette = CurrentCommandBarPalette();
    for (int y = 5; y + 2 < area.Height() - 3; y += 4)
        dc.FillSolidRect(LeadingX(3, 2, area.Width()), y, 2, 2, palette.gripper);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count, const std::vector<CString>& texts)
{
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<Item>();
        item->id = ids[i];
        if (ids[i] == ID_SEPARATOR) {
            item->kind = Item::Kind::Separator;
            item->width = kToolGap;
            m_items.push_back(std::move(item));
            continue;
        }
        m_items.push_back(
            MakeButton(ids[i], static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : ""));
    }
    Arrange();
    return TRUE;
}

std::unique_ptr<CToolBar::Item> CToolBar::MakeButton(UINT id, const CString& text)
{
    auto item = std::make_unique<Item>();
    item->id = id;
    item->width = std::max(kToolButton, TextWidth(text) + 10);
    item->text = text;
    auto button = std::make_unique<CButton>();
    button->Create(text, WS_CHILD | WS_VISIBLE, CRect(0, 2, item->width, 2 + kToolButton), this, id);
    if (QWidget* w = WidgetOf(button.get())) w->setToolTip(ToQString(text));
    item->window = button.get();
    item->owned = std::move(button);
    return item;
}

void CToolBar::AddButton(UINT id, LPCTSTR text, ToolIcon icon)
{
    if (id == ID_SEPARATOR) return;
    if (FindItem(id)) {
        ShowButton(id, TRUE);
        return;
    }
    m_items.push_back(MakeButton(id, text ? text : ""));
    m_items.back()->added = true;
    if (icon != ToolIcon::Count) SetButtonIcon(id, icon);
    Arrange();
    if (m_dockSite && !IsFloating()) m_dockSite->SendMessage(WM_SIZE, 0, 0);
}

std::vector<UINT> CToolBar::GetAddedButtonIds() const
{
    std::vector<UINT> ids;
    for (const auto& item : m_items)
        if (item->added) ids.push_back(item->id);
    return ids;
}

void CToolBar::SetButtonIcon(UINT id, ToolIcon icon)
{
    Item* item = FindItem(id);
    auto* button =
        item && item->kind == Item::Kind::Button ? qobject_cast<QAbstractButton*>(WidgetOf(item->window)) : nullptr;
    if (!button) return;
    button->setIcon(QIcon(ToolIconPixmap(icon)));
    button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    button->setText(QString());
    // Only a button that was wider (for its text) moves the others.
    if (std::exchange(item->width, kToolButton) != kToolButton) Arrange();
}

void CToolBar::AddControl(CWnd& control, int width, CSize floatingSize)
{
    if (!control.m_hWnd) return;
    control.SetParent(this);
    control.ShowWindow(SW_SHOW);
    auto item = std::make_unique<Item>();
    item->kind = Item::Kind::Control;
    item->id = static_cast<UINT>(control.GetDlgCtrlID());
    item->window = &control;
    item->width = width;
    item->floatingSize = floatingSize;
    m_items.push_back(std::move(item));
    Arrange();
}

void CToolBar::AddLabel(LPCTSTR text, int width) { AddLabel(IDC_STATIC, text, width); }

void CToolBar::AddLabel(UINT id, LPCTSTR text, int width)
{
    auto label = std::make_unique<CStatic>();
    label->Create(text, WS_CHILD | WS_VISIBLE, CRect(0, 0, width, kToolButton), this, id);
    // Centred on the row's middle line, as the buttons' icons and the controls are.
    if (auto* qlabel = qobject_cast<QLabel*>(WidgetOf(label.get())))
        qlabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto item = std::make_unique<Item>();
    item->kind = Item::Kind::Label;
    item->id = id;
    item->width = width;
    item->window = label.get();
    item->owned = std::move(label);
    m_items.push_back(std::move(item));
    Arrange();
}

CToolBar::Item* CToolBar::FindItem(UINT id) const
{
    for (const auto& item : m_items)
        if (item->id == id && item->kind != Item::Kind::Separator) return item.get();
    return nullptr;
}

CSize CToolBar::CalcSize() const
{
    int x = IsFloating() ? kBarMargin : kGripper + kBarMargin;
    int height = kHeight;
    bool gapDue = false;  // separators between hidden buttons collapse
    for (const auto& item : m_items) {
        if (!item->shown) continue;
        if (item->kind == Item::Kind::Separator) {
            gapDue = true;
            continue;
        }
        if (gapDue || item->kind == Item::Kind::Control || item->kind == Item::Kind::Label) x += kToolGap;
        gapDue = false;
        const bool floatingSize = IsFloating() && item->floatingSize.cx > 0;
        x += (floatingSize ? item->floatingSize.cx : item->width) + 1;
        if (floatingSize) height = std::max(height, static_cast<int>(item->floatingSize.cy) + 2 * kBarMargin);
    }
    return CSize(x + kBarMargin, height);
}

void CToolBar::Arrange()
{
    int x = IsFloating() ? kBarMargin : kGripper + kBarMargin;
    const int height = CalcSize().cy;
    bool gapDue = false;
    for (const auto& item : m_items) {
        if (item->kind == Item::Kind::Separator) {
            gapDue = gapDue || item->shown;
            continue;
        }
        if (!item->window || !item->window->m_hWnd) continue;
        item->window->ShowWindow(item->shown ? SW_SHOW : SW_HIDE);
        if (!item->shown) continue;
        if (gapDue || item->kind == Item::Kind::Control || item->kind == Item::Kind::Label) x += kToolGap;
        gapDue = false;
        const bool floatingSize = IsFloating() && item->floatingSize.cx > 0;
        const CSize size = floatingSize ? item->floatingSize : CSize(item->width, kToolButton);
        CRect bar;
        GetClientRect(&bar);
        item->window->MoveWindow(LeadingX(x, size.cx, bar.Width()), (height - size.cy) / 2, size.cx, size.cy);
        x += size.cx + 1;
    }
    if (IsFloating()) {
        const CSize size = CalcSize();
        MoveWindow(0, 0, size.cx, size.cy);
        CRect host;
        m_floatHost->GetWindowRect(&host);
        m_floatHost->MoveWindow(host.left, host.top, size.cx, size.cy);
    }
    Invalidate();
}

void CToolBar::OnSize(UINT, int, int)
{
    // Right to left, items hang from the right edge, which moves with the bar's width.
    if (IsRightToLeft() && !IsFloating()) Arrange();
}

void CToolBar::UpdateCommandUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    for (const auto& item : m_items) {
        if (item->kind == Item::Kind::Separator || !item->window || !item->window->m_hWnd) continue;
        if (item->id == 0 || item->id == IDC_STATIC) continue;
        CCmdUI ui;
        ui.m_nID = item->id;
        ui.m_pOther = item->window;
        // Labels and the program's controls have no command of their own: no handler, no change.
        ui.DoUpdate(target, item->kind == Item::Kind::Button && disableIfNoHandler);
        if (auto* button = dynamic_cast<CButton*>(item->window); button && item->kind == Item::Kind::Button)
            ShowCheckState(*button, ui.m_check);
    }
}

std::vector<UINT> CToolBar::GetButtonIds() const
{
    std::vector<UINT> ids;
    for (const auto& item : m_items)
        if (item->kind == Item::Kind::Button) ids.push_back(item->id);
    return ids;
}

void CToolBar::SetButtonText(UINT id, LPCTSTR text)
{
    Item* item = FindItem(id);
    if (!item || item->kind != Item::Kind::Button) return;
    item->text = text ? text : "";
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(item->window));
    if (!button) return;
    button->setToolTip(ToQString(item->text));
    if (!button->icon().isNull()) return;  // an icon button shows its text as its tooltip alone
    button->setText(ToQString(item->text));
    item->width = std::max(kToolButton, TextWidth(item->text) + 10);
    Arrange();
}

CString CToolBar::GetButtonText(UINT id) const
{
    const Item* item = FindItem(id);
    return item ? item->text : CString();
}

void CToolBar::ShowButton(UINT id, BOOL show)
{
    // A button already shown (or hidden) leaves the bar as it is: restoring a saved bar asks so
    // for each of its buttons.
    if (Item* item = FindItem(id); item && item->shown != (show != FALSE)) {
        item->shown = show != FALSE;
        Arrange();
        if (m_dockSite && !IsFloating()) m_dockSite->SendMessage(WM_SIZE, 0, 0);
    }
}

BOOL CToolBar::IsButtonShown(UINT id) const
{
    const Item* item = FindItem(id);
    return item && item->shown;
}

void CToolBar::Reset()
{
    std::erase_if(m_items, [](const auto& item) { return item->added; });
    for (const auto& item : m_items)
        item->shown = true;
    if (IsFloating())
        Dock();
    else
        Arrange();
}

void CToolBar::Float(CPoint screenPoint)
{
    if (!m_hWnd) return;
    if (!m_floatHost) {
        m_floatHost = std::make_unique<CWnd>();
        if (!m_floatHost->CreateEx(WS_EX_TOOLWINDOW, nullptr, m_title, WS_POPUP | WS_CAPTION,
                                   CRect(screenPoint, CSize(100, kHeight)), m_dockSite, 0)) {
            m_floatHost.reset();
            return;
        }
        SetParent(m_floatHost.get());
    }
    m_floatHost->MoveWindow(screenPoint.x, screenPoint.y, 100, kHeight);
    ShowWindow(SW_SHOW);
    Arrange();
    m_floatHost->ShowWindow(SW_SHOWNOACTIVATE);
    if (m_dockSite) m_dockSite->SendMessage(WM_SIZE, 0, 0);  // the docked rows close up
}

void CToolBar::Dock()
{
    if (!m_floatHost) return;
    SetParent(m_dockSite);
    m_floatHost->DestroyWindow();
    m_floatHost.reset();
    Arrange();
    if (m_dockSite) m_dockSite->SendMessage(WM_SIZE, 0, 0);
}

CRect CToolBar::GetFloatingRect() const
{
    CRect rect(0, 0, 0, 0);
    if (m_floatHost) m_floatHost->GetWindowRect(&rect);
    return rect;
}
