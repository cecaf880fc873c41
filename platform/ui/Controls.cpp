// Static, button and edit controls.
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/StaticText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "platform/ui/CDC.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/GdiImpl.h"

using namespace vyn::ui;

namespace {

// The low two bits hold the alignment. CEdit passes its style here too, which works because
// ES_CENTER and ES_RIGHT have the same values as SS_CENTER and SS_RIGHT. SS_LEFTNOWORDWRAP (0xC)
// masks to 0 and so stays left.
Qt::Alignment TextAlignment(DWORD style)
{
    const DWORD align = style & 0x3;
    return align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
}

// A validator that asks the edit's filter about every character.
class CharFilterValidator : public QValidator {
public:
    CharFilterValidator(std::function<bool(UINT)> accept, QObject* parent)
        : QValidator(parent),
          m_accept(std::move(accept))
    {}
    // Invalid makes the line edit refuse the input as a whole, so one bad character keeps out an
    // entire paste. Empty text passes, which lets the user clear the field.
    State validate(QString& input, int&) const override
    {
        for (QChar ch : input) {
            if (!m_accept(ch.unicode())) return Invalid;
        }
        return Acceptable;
    }

private:
    std::function<bool(UINT)> m_accept;
};

}  // namespace

// ---- CStatic ----------------------------------------------------------------------------------
BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, text, style | WS_CHILD, rect, parent, id);
}

QWidget* CStatic::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* label = new QLabel(parentWidget);
    // AlignTop is needed because a QLabel centres its text vertically by default.
    label->setAlignment(TextAlignment(style) | Qt::AlignTop);
    label->setWordWrap((style & 0xF) != 0xC);  // SS_LEFTNOWORDWRAP keeps one line
    if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // SS_NOPREFIX: the text is drawn as given, '&' included.
    label->setProperty(kMnemonicLabel, (style & SS_NOPREFIX) == 0);
    if (style & SS_NOTIFY) {
        // Clicks become STN_CLICKED through the mouse handler below.
    }
    return label;
}

void CStatic::SetBitmap(CBitmap* bitmap)
{
    // The pixmap is made from the image as it is now, so later drawing into the bitmap shows only
    // after another call. A null bitmap clears the picture.
    if (auto* label = As<QLabel>(this)) label->setPixmap(bitmap ? QPixmap::fromImage(bitmap->Impl().image) : QPixmap());
}

// ---- CButton ----------------------------------------------------------------------------------
BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, text, style | WS_CHILD, rect, parent, id);
}

// Button types are numbers within BS_TYPEMASK, not single flags, so they are compared after
// masking; a bare & with BS_OWNERDRAW would match other types as well.
bool CButton::ReplacesWidgetOnSubclass() const { return (Impl().style & BS_TYPEMASK) == BS_OWNERDRAW; }

namespace {
Qt::CheckState NextOfThreeStates(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked: return Qt::Checked;
    case Qt::Checked: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}
}  // namespace

// The type picks the toolkit widget, and its clicked signal becomes BN_CLICKED for the parent.
// Owner-drawn buttons get a plain window instead and click through the mouse handlers below; group
// boxes have no click connection; a type not listed becomes a push button.
QWidget* CButton::CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget)
{
    QWidget* parent = parentWidget;
    switch (style & BS_TYPEMASK) {
    case BS_OWNERDRAW: return CWnd::CreateWidget(style | WS_CHILD, exStyle, parent);
    case BS_GROUPBOX: return new QGroupBox(parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new QCheckBox(parent);
        const DWORD type = style & BS_TYPEMASK;
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        const bool automatic = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
        const bool automaticThreeState = type == BS_AUTO3STATE;
        const bool keepsItsState = !automatic;
        if (keepsItsState || automaticThreeState) {
            // By the time clicked arrives the toolkit has already toggled the box, so the state is
            // saved at the press for the types that must correct it.
            QObject::connect(box, &QAbstractButton::pressed, box,
                             [box] { box->setProperty("vynStateBefore", static_cast<int>(box->checkState())); });
        }
        QObject::connect(box, &QAbstractButton::clicked, box, [keepsItsState, automaticThreeState, box] {
            // BS_AUTOCHECKBOX saves nothing and does not use this value: the toolkit's own toggle
            // stands.
            const auto before = static_cast<Qt::CheckState>(box->property("vynStateBefore").toInt());
            const QSignalBlocker block(box);
            // Non-automatic boxes change only when the program says so: undo the toolkit's toggle.
            if (keepsItsState) box->setCheckState(before);
            // Three states cycle cleared -> checked -> indeterminate, not the toolkit's order.
            if (automaticThreeState) box->setCheckState(NextOfThreeStates(before));
            // Sent once the state is settled, so the parent's handler reads the final check. A
            // cleared BS_CHECKBOX still reads as cleared there until the handler calls SetCheck.
            NotifyParentOf(box, BN_CLICKED);
        });
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* radio = new QRadioButton(parent);
        radio->setAutoExclusive(false);  // groups are the dialog's (WS_GROUP), not the parent's
        QObject::connect(radio, &QAbstractButton::clicked, radio, [radio] { NotifyParentOf(radio, BN_CLICKED); });
        return radio;
    }
    default: {
        auto* button = new QPushButton(parent);
        button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        // With auto-default on, a push button in a dialog becomes the default when it gets the
        // focus, and Enter would press it instead of the BS_DEFPUSHBUTTON one.
        button->setAutoDefault(false);
        QObject::connect(button, &QAbstractButton::clicked, button, [button] { NotifyParentOf(button, BN_CLICKED); });
        return button;
    }
    }
}

int CButton::GetCheck() const
{
    // Check boxes are asked first because isChecked cannot tell checked from indeterminate.
    // Widgets that are not toolkit buttons, such as owner-drawn ones and group boxes, read as
    // unchecked.
    if (auto* box = As<QCheckBox>(this)) {
        switch (box->checkState()) {
        case Qt::Checked: return BST_CHECKED;
        case Qt::PartiallyChecked: return BST_INDETERMINATE;
        default: return BST_UNCHECKED;
        }
    }
    if (auto* b = As<QAbstractButton>(this)) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

// Acts on check boxes and radio buttons; for other types the call does nothing. Signals are
// blocked, so a change made by the program is not announced to listeners.
void CButton::SetCheck(int check)
{
    if (auto* box = As<QCheckBox>(this)) {
        const QSignalBlocker block(box);
        // The box stays three-state afterwards, even when a later call sets it to checked or
        // unchecked.
        if (check == BST_INDETERMINATE) box->setTristate(true);
        box->setCheckState(check == BST_CHECKED         ? Qt::Checked
                           : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
        return;
    }
    if (auto* radio = As<QRadioButton>(this)) {
        const QSignalBlocker block(radio);
        QButtonGroup* group = radio->group();
        // An exclusive group refuses to uncheck its only checked button; the system allows it.
        if (group && !check) group->setExclusive(false);
        radio->setChecked(check != 0);
        // Restored at once, or the group's buttons could from then on be checked side by side.
        if (group && !check) group->setExclusive(true);
    }
}

// Adds the pushed and focus bits to the check value: a checked box held down with the focus gives
// 1 | 4 | 8 = 13.
UINT CButton::GetState() const
{
    constexpr UINT kPushed = 0x4, kFocus = 0x8;
    UINT state = static_cast<UINT>(GetCheck());
    // m_pressed covers owner-drawn buttons and SetState; isDown covers a press the toolkit tracks
    // itself.
    if (m_pressed) state |= kPushed;
    if (auto* b = As<QAbstractButton>(this); b && b->isDown()) state |= kPushed;
    if (QWidget* w = WidgetOf(this); w && w->hasFocus()) state |= kFocus;
    return state;
}

void CButton::SetState(BOOL pressed)
{
    m_pressed = pressed != FALSE;
    // Changes the look only: setDown emits no click, so no BN_CLICKED follows. Owner-drawn buttons
    // have no toolkit button, and show m_pressed as ODS_SELECTED at the repaint requested below.
    if (auto* b = As<QAbstractButton>(this)) b->setDown(m_pressed);
    Invalidate();
}

UINT CButton::GetButtonStyle() const { return Impl().style & BS_TYPEMASK; }

// Draws nothing itself. For an owner-drawn button the picture has to come from a derived class or
// from the parent's WM_DRAWITEM handler.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case BM_GETCHECK: *result = GetCheck(); return TRUE;
    case BM_SETCHECK:
        SetCheck(static_cast<int>(wParam));
        *result = 0;
        return TRUE;
    case BM_CLICK:
        // click() goes through the same pressed and clicked signals as a user's click, so check
        // boxes change state and the parent is notified by the connections made in CreateWidget. A
        // window without a toolkit button notifies directly.
        if (auto* b = As<QAbstractButton>(this))
            b->click();
        else
            NotifyParent(this, BN_CLICKED);
        *result = 0;
        return TRUE;
    case OCM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    default: return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

void CButton::OnPaint()
{
    if (GetButtonStyle() != BS_OWNERDRAW) {
        CWnd::OnPaint();
        return;
    }
    CPaintDC dc(this);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    // Every paint asks for the entire item, so drawing code must go by itemState and not wait for
    // a separate select or focus action.
    dis.itemAction = ODA_DRAWENTIRE;
    if (m_pressed) dis.itemState |= ODS_SELECTED;
    if (!IsWindowEnabled()) dis.itemState |= ODS_DISABLED;
    if (QWidget* w = WidgetOf(this); w && w->hasFocus()) dis.itemState |= ODS_FOCUS;
    dis.hwndItem = m_hWnd;
    // dc and dis live on this stack frame, so WM_DRAWITEM has to be sent, not posted: the pointers
    // are void once OnPaint returns.
    dis.pDC = &dc;
    GetClientRect(&dis.rcItem);
    // The parent gets WM_DRAWITEM and reflects it back here unless it draws itself.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    else
        DrawItem(&dis);
}

void CButton::OnLButtonDown(UINT flags, CPoint point)
{
    if (GetButtonStyle() != BS_OWNERDRAW) {
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    m_pressed = true;
    SetFocus();
    // Capture brings the release here even when the pointer has left the button; without it
    // m_pressed could stay set.
    SetCapture();
    Invalidate();
}

void CButton::OnLButtonUp(UINT flags, CPoint point)
{
    if (GetButtonStyle() != BS_OWNERDRAW) {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    // Read before it is cleared, since a release that did not start with a press on this button
    // must not click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // Kept in a local because releasing the capture can run handlers that destroy the window; the
    // check below then stops before anything else is touched.
    const HWND self = m_hWnd;
    if (GetCapture() == this) ReleaseCapture();
    if (!::IsWindow(self)) return;
    Invalidate();
    CRect client;
    GetClientRect(&client);
    // Releasing outside cancels the click. PtInRect leaves out the right and bottom edges: in a
    // button 80 wide, x = 79 clicks and x = 80 does not. The notification comes last because the
    // parent's handler may destroy the button.
    if (wasPressed && client.PtInRect(point)) NotifyParent(this, BN_CLICKED);
}

void CButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Owner-drawn buttons take a double click as a second press.
    if (GetButtonStyle() == BS_OWNERDRAW)
        OnLButtonDown(flags, point);
    else
        CWnd::OnLButtonDblClk(flags, point);
}

// ---- CEdit ------------------------------------------------------------------------------------
BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CEdit::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    QWidget* parent = parentWidget;
    // Single or multiple lines is fixed at creation. The methods below tell the two apart by
    // widget class, and do nothing or return a default for other widgets.
    if (style & ES_MULTILINE) {
        auto* text = new QPlainTextEdit(parent);
        text->setReadOnly(style & ES_READONLY);
        // Without ES_AUTOHSCROLL long lines wrap at the widget's width.
        text->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        QObject::connect(text, &QPlainTextEdit::textChanged, text, [text] { NotifyParentOf(text, EN_CHANGE); });
        return text;
    }
    auto* line = new QLineEdit(parent);
    line->setReadOnly(style & ES_READONLY);
    line->setAlignment(TextAlignment(style) | Qt::AlignVCenter);
    if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
    // The line edit is the validator's parent and deletes it. Digits alone pass, so a minus sign
    // or decimal point is refused.
    if (style & ES_NUMBER)
        line->setValidator(new CharFilterValidator([](UINT ch) { return ch >= '0' && ch <= '9'; }, line));
    // Unlike textEdited, textChanged also fires for changes made by the program, such as
    // ReplaceSel, so a handler that edits the text on EN_CHANGE will be entered again.
    QObject::connect(line, &QLineEdit::textChanged, line, [line] { NotifyParentOf(line, EN_CHANGE); });
    return line;
}

BOOL IsEditControl(const CWnd* wnd)
{
    if (As<QLineEdit>(wnd) || As<QPlainTextEdit>(wnd)) return TRUE;
    // A combo box counts when its text can be typed; a plain drop-down list does not.
    auto* combo = As<QComboBox>(wnd);
    return combo && combo->isEditable();
}

void CEdit::SetLimitText(UINT maxChars)
{
    constexpr int kNoLimit = 32767;  // the system's default limit for a single-line edit
    // Zero asks for the default limit, not for an empty field. The toolkit cuts text that is
    // already too long: a limit of 5 leaves "abcde" of "abcdefgh". Multi-line edits are not
    // limited here.
    if (auto* line = As<QLineEdit>(this)) line->setMaxLength(maxChars == 0 ? kNoLimit : static_cast<int>(maxChars));
}

UINT CEdit::GetLimitText() const
{
    auto* line = As<QLineEdit>(this);
    return line ? static_cast<UINT>(line->maxLength()) : 0;
}

void CEdit::SetSel(int start, int end, BOOL)
{
    if (auto* line = As<QLineEdit>(this)) {
        const int length = static_cast<int>(line->text().size());
        if (start == -1) {
            line->deselect();
            return;
        }
        // A negative or too large end means the end of the text. In "hello", (0, -1) selects all
        // five characters and (2, 4) selects "ll", passed on as start 2 and length 2.
        if (end < 0 || end > length) end = length;
        line->setSelection(start, end - start);
    } else if (auto* text = As<QPlainTextEdit>(this)) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(std::max(start, 0));
        // The position set above is the anchor; KeepAnchor moves only the caret, and the text
        // between the two becomes the selection.
        cursor.movePosition(end < 0 ? QTextCursor::End : QTextCursor::NoMove, QTextCursor::KeepAnchor);
        if (end >= 0) cursor.setPosition(end, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
}

void CEdit::GetSel(int& start, int& end) const
{
    // Zeroed first so that a widget of another class yields 0, 0.
    start = end = 0;
    if (auto* line = As<QLineEdit>(this)) {
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = start + static_cast<int>(line->selectedText().size());
        } else {
            // Without a selection selectionStart would give -1, so both ends report the caret: a
            // caret after the third character gives 3, 3.
            start = end = line->cursorPosition();
        }
    } else if (auto* text = As<QPlainTextEdit>(this)) {
        start = text->textCursor().selectionStart();
        end = text->textCursor().selectionEnd();
    }
}

// Both toolkit calls replace the selection, or insert at the caret when there is none. In a
// single-line edit the validator and the length limit apply to the inserted text too.
void CEdit::ReplaceSel(LPCTSTR text, BOOL)
{
    if (auto* line = As<QLineEdit>(this))
        line->insert(ToQString(text));
    else if (auto* edit = As<QPlainTextEdit>(this))
        edit->insertPlainText(ToQString(text));
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    if (auto* line = As<QLineEdit>(this))
        line->setReadOnly(readOnly);
    else if (auto* text = As<QPlainTextEdit>(this))
        text->setReadOnly(readOnly);
    else
        return FALSE;
    return TRUE;
}

int CEdit::GetLineCount() const
{
    // Counts paragraphs, not rows on screen: a line wrapped over three rows counts once, and empty
    // text gives 1.
    if (auto* text = As<QPlainTextEdit>(this)) return text->document()->blockCount();
    return 1;
}

// A line edit holds one validator, so a filter set here takes the place of the digit check from
// ES_NUMBER, and an empty function removes either.
void CEdit::SetCharFilter(std::function<bool(UINT)> accept)
{
    if (auto* line = As<QLineEdit>(this))
        line->setValidator(accept ? new CharFilterValidator(std::move(accept), line) : nullptr);
}
