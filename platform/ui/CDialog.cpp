// Dialogs from templates: building, laying out, modal runs and the default buttons.
#include "platform/ui/CDialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/CDC.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowOwner.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace vyn::ui {
namespace {

// While this is set, RunModal hands a modal window to it and runs no event loop of its own.
ModalHook g_modalHook;
// The modal windows running now, the innermost last.
std::vector<HWND> g_modalWindows;

// Layout measures in pixels.
constexpr int kMargin = 10;
constexpr int kSpacing = 6;
// Width used when the template gives none. Less the margin on both sides it leaves 340 pixels for
// controls.
constexpr int kDefaultWidth = 360;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kSpinWidth = 18;
constexpr int kLabelShare = 40;  // percent of the row a label takes beside its field

// Height of a row that LayoutTemplate gives to a control without a rectangle. The style matters
// for edits alone: a multi-line one gets 80, a single-line one 24. Kinds not named here, such as
// check boxes, plain text and progress bars, fall to 20.
int RowHeight(ControlKind kind, DWORD style)
{
    switch (kind) {
    case ControlKind::Edit: return (style & ES_MULTILINE) ? 80 : 24;
    case ControlKind::ComboDropList:
    case ControlKind::ComboEditable: return 24;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::OwnerDrawButton: return kButtonHeight;
    case ControlKind::ListBox: return 100;
    case ControlKind::ListCtrl:
    case ControlKind::TreeCtrl: return 150;
    case ControlKind::Slider: return 28;
    case ControlKind::Tab: return 28;
    case ControlKind::Custom: return 100;
    case ControlKind::Picture: return 48;
    default: return 20;
    }
}

// Kinds that share a row with the label just before them. A list box or tree is not among them, so
// its label gets a row of its own above it.
bool IsField(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::ComboDropList:
    case ControlKind::ComboEditable:
    case ControlKind::Slider:
    case ControlKind::Progress:
    case ControlKind::HyperLink: return true;
    default: return false;
    }
}

bool IsPushButton(ControlKind kind)
{
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::OwnerDrawButton;
}

// OK, Cancel and Help are told by id, not by text. LayoutTemplate holds them back for a
// right-aligned row at the bottom, wherever they stand in the template.
bool IsClosingButton(const DialogControl& c)
{
    constexpr UINT kHelpId = 9;
    return IsPushButton(c.kind) &&
           (c.id == static_cast<UINT>(IDOK) || c.id == static_cast<UINT>(IDCANCEL) || c.id == kHelpId);
}

// A rectangle with no width or no height counts as missing, so the layout assigns a new one.
bool HasRect(const DialogControl& c) { return !CRect(c.rect).IsRectEmpty(); }

}  // namespace

// Fills in the missing rectangles in one pass from top to bottom and returns the final size, which
// it also writes into the template. Here y is the top of the next free row, and controls that came
// with a rectangle keep it. Other rows are placed without regard to those; just the closing row is
// pushed below them.
CSize LayoutTemplate(DialogTemplate& t)
{
    const int width = t.width > 0 ? t.width : kDefaultWidth;
    const int content = width - 2 * kMargin;
    int y = kMargin;
    int bottom = 0;
    std::vector<DialogControl*> closing;
    auto& cs = t.controls;
    for (size_t i = 0; i < cs.size(); ++i) {
        DialogControl& c = cs[i];
        if (HasRect(c)) {
            bottom = std::max(bottom, static_cast<int>(c.rect.bottom));
            continue;
        }
        if (IsClosingButton(c)) {
            closing.push_back(&c);
            continue;
        }
        // A label followed by its field share one row; a spin rides on the field before it.
        if (c.kind == ControlKind::Static && i + 1 < cs.size() && IsField(cs[i + 1].kind) && !HasRect(cs[i + 1])) {
            // With the default width the content is 340 and the label's share 136: the label spans
            // 10 to 140 and the field 146 to 350. The label is 18 high and starts 3 lower, which
            // centres it in a 24 pixel row.
            DialogControl& field = cs[i + 1];
            const int h = RowHeight(field.kind, field.style);
            const int labelWidth = content * kLabelShare / 100;
            c.rect = CRect(kMargin, y + 3, kMargin + labelWidth - kSpacing, y + 3 + 18);
            int fieldRight = kMargin + content;
            // A spin right after the field takes the last 18 pixels of the row, so a field ending
            // at 350 now ends at 332 and the spin fills 332 to 350.
            if (i + 2 < cs.size() && cs[i + 2].kind == ControlKind::Spin && !HasRect(cs[i + 2])) {
                cs[i + 2].rect = CRect(fieldRight - kSpinWidth, y, fieldRight, y + h);
                fieldRight -= kSpinWidth;
            }
            field.rect = CRect(kMargin + labelWidth, y, fieldRight, y + h);
            y += h + kSpacing;
            // Steps over what was placed together with the label. A shortened field shows that a
            // spin was taken too, so two controls are skipped instead of one.
            i += (fieldRight < kMargin + content) ? 2 : 1;
            continue;
        }
        if (IsPushButton(c.kind)) {
            // Buttons side by side until the row is full.
            int x = kMargin;
            // At the default width buttons start at 10, 96, 182 and 268, the last ending at 348. A
            // fifth would start at 354 and end past 350, so it opens a new row.
            while (i < cs.size() && IsPushButton(cs[i].kind) && !HasRect(cs[i]) && !IsClosingButton(cs[i]) &&
                   x + kButtonWidth <= kMargin + content) {
                cs[i].rect = CRect(x, y, x + kButtonWidth, y + kButtonHeight);
                x += kButtonWidth + kSpacing;
                ++i;
            }
            // The inner loop stopped on the first control it did not place. Stepping back cancels
            // the increment of the for loop, which would otherwise skip that control.
            --i;
            y += kButtonHeight + kSpacing;
            continue;
        }
        // Reached by a spin that had no label and field pair before it; it gets a row of its own
        // at the left margin.
        if (c.kind == ControlKind::Spin) {
            c.rect = CRect(kMargin, y, kMargin + kSpinWidth, y + 24);
            y += 24 + kSpacing;
            continue;
        }
        const int h = RowHeight(c.kind, c.style);
        c.rect = CRect(kMargin, y, kMargin + content, y + h);
        y += h + kSpacing;
    }
    // The closing row must lie below the flowed rows and below the lowest control that brought its
    // own rectangle.
    y = std::max(y, bottom + kSpacing);
    if (!closing.empty()) {
        // The row ends at the right margin. Two buttons at the default width start at 350 - 2 * 86
        // + 6 = 184, so they span 184 to 264 and 270 to 350, in template order.
        int x = kMargin + content - static_cast<int>(closing.size()) * (kButtonWidth + kSpacing) + kSpacing;
        for (DialogControl* c : closing) {
            c->rect = CRect(x, y + kSpacing, x + kButtonWidth, y + kSpacing + kButtonHeight);
            x += kButtonWidth + kSpacing;
        }
        y += kSpacing + kButtonHeight + kSpacing;
    }
    // y already includes the spacing after the last row, so that is taken off before the margin is
    // added. With nothing but a closing row, y is 48 and the button ends at 42, giving a height of
    // 52.
    const int height = t.height > 0 ? t.height : y + kMargin - kSpacing;
    t.width = width;
    t.height = height;
    return {width, height};
}

// Returns the hook that was set before, so a caller can put it back when done.
ModalHook SetModalHook(ModalHook hook) { return std::exchange(g_modalHook, std::move(hook)); }
bool HasModalHook() { return static_cast<bool>(g_modalHook); }

// Runs a window modally until `ended` is true or the window is gone. The caller builds the window
// first and destroys it afterwards. A window without a widget gives -1, and one destroyed before
// `ended` is true gives IDCANCEL.
INT_PTR RunModal(CWnd& window, const std::function<bool()>& ended, const std::function<INT_PTR()>& result)
{
    g_modalWindows.push_back(window.m_hWnd);
    // Takes the window off the list on each way out. It keeps its own copy of the handle, because
    // the window may be destroyed by the time this runs.
    struct Leave {
        HWND hwnd;
        ~Leave() { std::erase(g_modalWindows, hwnd); }
    } leave{window.m_hWnd};
    if (g_modalHook) {
        // The hook may open further modal windows; each runs through the same hook.
        ModalHook hook = g_modalHook;
        // The call goes through a copy, so a hook that calls SetModalHook does not destroy the
        // function it is running in. Its answer counts only if the window has not ended by itself.
        const INT_PTR answer = hook(window);
        return ended() ? result() : answer;
    }
    QWidget* w = WidgetOf(&window);
    if (!w) return -1;
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    const HWND hwnd = window.m_hWnd;
    // The handle was copied before the loop so that IsWindow still asks about the same window
    // after it is destroyed. processEvents sleeps until something arrives, so code that makes
    // `ended` true must also wake the loop, as EndDialog does through WakeUiLoop.
    while (!ended() && ::IsWindow(hwnd)) {
        ServePendingSends();
        RunIdleWorkIfDue();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return ended() ? result() : static_cast<INT_PTR>(IDCANCEL);
}

// Shows a modeless dialog and brings it to the front. One with an owner blocks that owner's window
// while it is open, though the call returns at once.
void ShowOverOwner(CDialog& dialog)
{
    QWidget* w = WidgetOf(&dialog);
    if (!w) return;
    // The toolkit takes a window's modality when it shows.
    if (!w->isVisible()) w->setWindowModality(dialog.GetOwner() && w->isWindow() ? Qt::WindowModal : Qt::NonModal);
    dialog.ShowWindow(SW_SHOW);
    RaiseWidget(w);
    w->activateWindow();
}

}  // namespace vyn::ui

// Picks an owner when the caller names none: the innermost running modal window that still has an
// object, then the active window, then the main window. The modal windows come first so that a
// nested dialog opens over the one now blocking input.
CWnd* vyn::ui::SafeOwner(CWnd* parent)
{
    if (parent) return parent;
    for (auto it = g_modalWindows.rbegin(); it != g_modalWindows.rend(); ++it)
        if (CWnd* modal = CWnd::FromHandle(*it)) return modal;
    if (HasApplication())
        if (CWnd* active = WndFromWidget(QApplication::activeWindow())) return active;
    return AfxGetMainWnd();
}

namespace {

// Makes a waiting processEvents on this thread return, so that the loop in RunModal tests its end
// condition again. Without a dispatcher there is nothing to wake.
void WakeUiLoop()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) dispatcher->wakeUp();
}

// The kinds the system makes of its button class.
bool IsButtonKind(ControlKind kind)
{
    switch (kind) {
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::OwnerDrawButton:
    case ControlKind::CheckBox:
    case ControlKind::ThreeState:
    case ControlKind::RadioButton: return true;
    default: return false;
    }
}

// Creates just the object; CreateFromTemplate makes its window later. The class chosen here is
// what allows the casts there to CHyperLink and CStatic. Kinds without a class of their own become
// a plain CWnd.
std::unique_ptr<CWnd> MakeControl(ControlKind kind)
{
    if (IsButtonKind(kind)) return std::make_unique<CButton>();
    switch (kind) {
    case ControlKind::Static:
    case ControlKind::Picture: return std::make_unique<CStatic>();
    case ControlKind::Edit: return std::make_unique<CEdit>();
    case ControlKind::ComboDropList:
    case ControlKind::ComboEditable: return std::make_unique<CComboBox>();
    case ControlKind::ListBox: return std::make_unique<CListBox>();
    case ControlKind::ListCtrl: return std::make_unique<CListCtrl>();
    case ControlKind::TreeCtrl: return std::make_unique<CTreeCtrl>();
    case ControlKind::Progress: return std::make_unique<CProgressCtrl>();
    case ControlKind::Slider: return std::make_unique<CSliderCtrl>();
    case ControlKind::Spin: return std::make_unique<CSpinButtonCtrl>();
    case ControlKind::Tab: return std::make_unique<CTabCtrl>();
    case ControlKind::HyperLink: return std::make_unique<CHyperLink>();
    case ControlKind::Custom: return std::make_unique<CWnd>();
    default: break;  // buttons above
    }
    return std::make_unique<CWnd>();
}

// The style bits a kind implies by itself. Zero means it adds none, as for a plain push button.
DWORD KindStyle(ControlKind kind)
{
    switch (kind) {
    case ControlKind::GroupBox: return BS_GROUPBOX;
    case ControlKind::DefPushButton: return BS_DEFPUSHBUTTON;
    case ControlKind::OwnerDrawButton: return BS_OWNERDRAW;
    case ControlKind::CheckBox: return BS_AUTOCHECKBOX;
    case ControlKind::ThreeState: return BS_AUTO3STATE;
    case ControlKind::RadioButton: return BS_AUTORADIOBUTTON;
    case ControlKind::ComboDropList: return CBS_DROPDOWNLIST;
    case ControlKind::ComboEditable: return CBS_DROPDOWN;
    case ControlKind::ListCtrl: return LVS_REPORT | LVS_SHOWSELALWAYS;
    case ControlKind::TreeCtrl: return TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    case ControlKind::Picture: return SS_BITMAP;
    default: return 0;
    }
}

// A kind's own style bits replace the template's in the type field (button and combo kinds).
DWORD ControlStyle(const DialogControl& c)
{
    DWORD style = c.style | WS_CHILD | WS_VISIBLE;
    const DWORD kind = KindStyle(c.kind);
    if (IsButtonKind(c.kind)) {
        // A group box, default or owner-drawn button takes the type of its kind. A plain push
        // button keeps type bits that the template set.
        if ((c.style & BS_TYPEMASK) == 0 || c.kind != ControlKind::PushButton) style = (style & ~BS_TYPEMASK) | kind;
        if ((c.kind == ControlKind::CheckBox || c.kind == ControlKind::ThreeState ||
             c.kind == ControlKind::RadioButton) &&
            (c.style & BS_TYPEMASK)) {
            // Check boxes and radio buttons take the automatic type only when the template gives
            // none. One that asks for BS_CHECKBOX keeps it and does not become BS_AUTOCHECKBOX.
            style = (style & ~BS_TYPEMASK) | (c.style & BS_TYPEMASK);
        }
        return style;
    }
    switch (c.kind) {
    case ControlKind::ComboDropList:
    // The low two bits hold the combo type, so they are cleared before the kind's type goes in;
    // merging both could produce a third type.
    case ControlKind::ComboEditable: return (style & ~0x3u) | kind;
    default: return style | kind;
    }
}

// Radio groups as templates give them: a group runs from a control with WS_GROUP to the next
// control with WS_GROUP, whatever lies between (a label, a list, the fields a radio governs), and
// the radio buttons of one group are exclusive.
class CRadioGrouper {
public:
    // The dialog's widget becomes the parent of the button groups: it deletes them with itself,
    // and MoveInRadioGroup uses that parent to tell whose group a radio is in.
    explicit CRadioGrouper(QWidget* dialog) : m_dialog(dialog) {}
    // A control that could not be made (null) still ends the group with its WS_GROUP.
    void Add(const DialogControl& c, CWnd* control)
    {
        // Ending a group only forgets it. The next one is created when a radio button turns up, so
        // WS_GROUP on a label or an edit leaves no empty group behind.
        if (c.style & WS_GROUP) m_group = nullptr;
        auto* radio = c.kind == ControlKind::RadioButton ? As<QRadioButton>(control) : nullptr;
        if (!radio) return;
        if (!m_group) m_group = new QButtonGroup(m_dialog);
        m_group->addButton(radio);
    }

private:
    QWidget* m_dialog;
    QButtonGroup* m_group = nullptr;
};

// An arrow key on a radio button of `dialog`'s moves the focus to the next (down, right) or the
// previous (up, left) radio of its group that is shown and enabled, round from the last to the
// first, and checks it as a click does, as the dialog manager does; the keys never leave the group.
// True when the key was such a one.
bool MoveInRadioGroup(const QWidget* dialog, const MSG& msg)
{
    const bool forward = msg.wParam == VK_DOWN || msg.wParam == VK_RIGHT;
    if (msg.message != WM_KEYDOWN || (!forward && msg.wParam != VK_UP && msg.wParam != VK_LEFT)) return false;
    auto* radio = As<QRadioButton>(CWnd::FromHandle(msg.hwnd));
    const QButtonGroup* group = radio ? radio->group() : nullptr;
    // Groups of another dialog are left alone, so an outer dialog does not act on the radios of
    // one embedded in it.
    if (!group || group->parent() != dialog) return false;
    const QList<QAbstractButton*> radios = group->buttons();  // in template order
    const qsizetype count = radios.size();
    const qsizetype at = radios.indexOf(radio);
    for (qsizetype step = 1; step <= count; ++step) {  // the last step comes back to the radio itself
        // Adding count - step goes backwards without a negative index. With three radios, going
        // back from the first gives (0 + 3 - 1) % 3 = 2, the last one.
        QAbstractButton* next = radios[(at + (forward ? step : count - step)) % count];
        if (next->isHidden() || !next->isEnabled()) continue;
        if (CWnd* wnd = WndFromWidget(next)) wnd->SetFocus();  // as the window has it, shown or not
        if (!next->isChecked()) next->click();
        break;
    }
    return true;
}

}  // namespace

// ---- CDialog ----------------------------------------------------------------------------------
CDialog::CDialog()
{
    // The template constructor delegates to this one, so both kinds of construction get the
    // handler that CreateFromTemplate relies on when it sends WM_INITDIALOG.
    MapMessage(WM_INITDIALOG, [this](WPARAM, LPARAM) { return static_cast<LRESULT>(OnInitDialog()); });
}

// Records what to build and makes no window; DoModal looks up the template when it runs.
CDialog::CDialog(UINT templateId, CWnd* parent, HINSTANCE module) : CDialog()
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_hTemplateModule = module;
}

CDialog::~CDialog()
{
    // Controls belong to the dialog's window: let them go with it before their objects.
    if (m_hWnd) DestroyWindow();
}

// An embedded dialog is an ordinary child widget. Otherwise Qt::Dialog makes it a window of its
// own even when it has a parent, which then acts as its owner.
QWidget* CDialog::CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget)
{
    QWidget* parent = parentWidget;
    if (style & WS_CHILD) return CWnd::CreateWidget(style, exStyle, parent);
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    return new WidgetHost(this, parent, flags);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent, HINSTANCE module)
{
    m_nIDTemplate = templateId;
    m_hTemplateModule = module;
    m_pParentWnd = parent;
    DialogTemplate t;
    if (!FindDialog(module, templateId, t)) return FALSE;
    // Must come before the controls are built, since they take over the dialog's resource module
    // and pictures are loaded from it.
    SetResourceModule(module);
    return CreateFromTemplate(t, parent, false);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& dialogTemplate, CWnd* parent)
{
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, parent, false);
}

// Shared by modal and modeless creation: lays out a copy of the template, makes the window and its
// controls, then sends WM_INITDIALOG. It returns FALSE if the window already exists, if a child
// dialog has no parent, if the window cannot be made or if initialisation destroys it.
BOOL CDialog::CreateFromTemplate(const DialogTemplate& source, CWnd* parent, bool modal)
{
    EnsureApplication();
    if (m_hWnd) return FALSE;
    DialogTemplate t = source;
    const CSize size = LayoutTemplate(t);
    // The state is reset before WM_INITDIALOG is sent, so an EndDialog called during
    // initialisation is kept and DoModal can see it.
    m_modal = modal;
    m_ended = false;
    m_result = 0;
    m_controls.clear();
    const bool child = (t.style & WS_CHILD) != 0;
    if (child && !parent) return FALSE;
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and are
    // filled in.
    const DWORD style = child ? (WS_CHILD | (t.style & ~WS_VISIBLE))
                              : (WS_POPUP | WS_CAPTION | WS_SYSMENU | (t.style & ~(WS_VISIBLE | WS_CHILD)));
    CRect rect(0, 0, size.cx, size.cy);
    if (!CreateEx(0, nullptr, t.caption, style, rect, parent, 0)) return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    if (!child) WidgetOf(this)->setWindowTitle(ToQString(t.caption));
    // Controls in template order.
    CRadioGrouper radios(WidgetOf(this));
    for (const DialogControl& c : t.controls) {
        std::unique_ptr<CWnd> control = MakeControl(c.kind);
        control->SetResourceModule(GetResourceModule());
        CString text = c.text;
        if (c.kind == ControlKind::HyperLink) static_cast<CHyperLink*>(control.get())->SetURL(text);
        const bool made = control->CreateEx(0, nullptr, text, ControlStyle(c), c.rect, this, c.id) != FALSE;
        radios.Add(c, made ? control.get() : nullptr);
        // A control whose window cannot be made is dropped and the rest of the dialog is still
        // built, so GetDlgItem may find nothing for its id.
        if (!made) continue;
        if (c.style & WS_DISABLED) control->EnableWindow(FALSE);
        if (c.kind == ControlKind::Picture && c.text.Left(1) == "#") {
            // A picture control names its bitmap resource as "#<id>".
            CBitmap bitmap;
            // For example, "#120" loads bitmap 120 from the dialog's resource module. If loading
            // fails, the control stays without a picture.
            if (bitmap.LoadBitmap(static_cast<UINT>(std::atoi(c.text.Mid(1))), GetResourceModule())) {
                static_cast<CStatic*>(control.get())->SetBitmap(&bitmap);
            }
        }
        m_controls.push_back(std::move(control));
    }
    if (!child && parent)
        CenterWindow(parent);
    else if (!child)
        CenterWindow();
    // Initialisation may destroy the window and change m_hWnd, so a copy of the handle is checked
    // before the widgets are touched again.
    const HWND hwnd = m_hWnd;
    const LRESULT focusDefault = SendMessage(WM_INITDIALOG, 0, 0);
    if (!::IsWindow(hwnd)) return FALSE;
    // A nonzero answer asks for the default focus: the first control in template order that is
    // enabled, accepts focus and is not a label. A handler that set the focus itself returns zero
    // to keep it.
    if (focusDefault) {
        for (const auto& c : m_controls) {
            QWidget* w = WidgetOf(c.get());
            if (w && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w)) {
                w->setFocus();
                break;
            }
        }
    }
    // A modal dialog is not shown here; RunModal does that after setting its modality.
    if (!modal && (source.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
    return TRUE;
}

// Builds the dialog, runs it until EndDialog and destroys its window before returning. The result
// is the value given to EndDialog, -1 when the template is not found or creation fails, or
// IDCANCEL when the window vanished without an EndDialog.
INT_PTR CDialog::DoModal()
{
    // A worker's dialog runs on the UI thread, which owns every widget; the worker waits for the answer.
    if (vyn::ui::HasApplication() && !vyn::ui::IsUiThread())
        return vyn::ui::CallOnUiThread<INT_PTR>([this] { return CDialog::DoModal(); });
    DialogTemplate t;
    if (!FindDialog(m_hTemplateModule, m_nIDTemplate, t)) return -1;
    SetResourceModule(m_hTemplateModule);
    // A modal dialog must be a window of its own, even when its template was written for
    // embedding.
    t.style &= ~WS_CHILD;
    if (!CreateFromTemplate(t, SafeOwner(m_pParentWnd), true)) return -1;
    INT_PTR result = m_result;
    // When initialisation already called EndDialog, the loop is skipped and the given result is
    // returned without showing the dialog.
    if (!m_ended) {
        result = RunModal(
            *this, [this] { return m_ended; }, [this] { return static_cast<INT_PTR>(m_result); });
        m_result = static_cast<int>(result);
    }
    m_modal = false;
    if (m_hWnd) DestroyWindow();
    return result;
}

// Records the result but does not destroy the window. A modal dialog is taken down by DoModal once
// its loop stops; a modeless one is just hidden, and its window lives on until it is destroyed.
void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (!m_modal) ShowWindow(SW_HIDE);
    WakeUiLoop();
}

// Already true while WM_INITDIALOG of a modal dialog is handled, since m_modal is set before the
// window is made.
bool CDialog::IsModalLoopRunning() const { return m_modal && !m_ended; }

// Writes the members into the controls through DoDataExchange. Returning TRUE leaves the first
// focus to CreateFromTemplate.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // When the exchange or a validation fails, the dialog stays open and the user can correct the
    // entry.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Empty here, so for a plain CDialog UpdateData moves no values.
void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE reads the controls into the members and validates them; FALSE writes the members into the
// controls.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    return RunDataExchange(this, saveAndValidate, [this](CDataExchange* dx) { DoDataExchange(dx); });
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (!control) return;
    control->SetFocus();
    // Selecting the whole text lets the next typing replace it.
    if (auto* e = As<QLineEdit>(control)) e->selectAll();
}

void CDialog::NextDlgCtrl()
{
    if (QWidget* w = QApplication::focusWidget()) w->nextInFocusChain()->setFocus();
}

// Closing the window is sent as a Cancel click, so it takes the same way through OnCommand as
// Escape and the button.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The base class goes first, so a handler it finds for IDOK or IDCANCEL takes the place of
    // OnOK or OnCancel below.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code != BN_CLICKED) return FALSE;
    if (id == static_cast<UINT>(IDOK)) {
        OnOK();
        return TRUE;
    }
    if (id == static_cast<UINT>(IDCANCEL)) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// Handles dialog keys before the focused control gets them; TRUE means the key is used up. Radio
// arrows are tried first because they must work in embedded dialogs too.
BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg && MoveInRadioGroup(WidgetOf(this), *msg)) return TRUE;
    // Enter and Escape belong to the top-level dialog; embedded ones leave them to it.
    if (!msg || msg->message != WM_KEYDOWN || (GetStyle() & WS_CHILD)) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (msg->wParam != VK_RETURN) return FALSE;
    CWnd* focus = CWnd::FromHandle(msg->hwnd);
    if (QWidget* w = WidgetOf(focus)) {
        // A multi-line edit that asked for Return keeps the key as a line break.
        if (qobject_cast<QPlainTextEdit*>(w) && (focus->GetStyle() & ES_WANTRETURN)) return FALSE;
        // A focused push button is clicked in place of the default one, so Enter on Cancel
        // cancels.
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->click();
            return TRUE;
        }
    }
    CWnd* def = GetDlgItem(static_cast<int>(m_defaultId));
    // A disabled default button still uses up the key, so Enter cannot get round it. If no control
    // has the default id, the command is sent all the same, with a null handle.
    if (def && !def->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(m_defaultId, BN_CLICKED), reinterpret_cast<LPARAM>(def ? def->m_hWnd : nullptr));
    return TRUE;
}
