// What the system's own controls do by default with some messages, done for the toolkit's
// native widgets: edits and combo boxes tell their parent when they take or lose the focus, and
// a character handler that calls Default() finds the key applied when Default() returns (the
// numeric edits read the text then and put it back when the key made it invalid).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "platform/ui/internal/ControlHelpers.h"

namespace vyn::ui {
namespace {

constexpr UINT kNoNotification = 0xFFFF;

UINT FocusNotification(const QWidget* w, bool gained)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QTextEdit*>(w))
        return gained ? EN_SETFOCUS : EN_KILLFOCUS;
    if (qobject_cast<const QComboBox*>(w)) return gained ? CBN_SETFOCUS : CBN_KILLFOCUS;
    return kNoNotification;
}

int KeyOfCharacter(UINT ch)
{
    switch (ch) {
    case '\b': return Qt::Key_Backspace;
    case '\r': return Qt::Key_Return;
    case '\t': return Qt::Key_Tab;
    case 0x1B: return Qt::Key_Escape;
    default: return Qt::Key_unknown;
    }
}

// Hands a key press to the widget past the router, so that it is not turned into messages again.
void Deliver(QObject* receiver, QKeyEvent& event)
{
    bool& delivering = DeliveringDefaultInput();
    const bool outer = delivering;
    delivering = true;
    QApplication::sendEvent(receiver, &event);
    delivering = outer;
}

void ApplyCharacter(CWnd* wnd, UINT ch)
{
    RoutedKey* routed = CurrentRoutedKey();
    const bool fromRouter = routed && routed->hwnd == wnd->m_hWnd;
    const bool sameKey = fromRouter && routed->event->text() == QString(QChar(static_cast<char16_t>(ch)));
    if (sameKey) {
        // The user's own key event, with its key code and modifiers.
        std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent*>(routed->event->clone()));
        Deliver(routed->receiver, *copy);
    } else if (QWidget* w = WidgetOf(wnd)) {
        // A character sent or changed by the program.
        QKeyEvent made(QEvent::KeyPress, KeyOfCharacter(ch), Qt::NoModifier, QString(QChar(static_cast<char16_t>(ch))));
        Deliver(w, made);
    }
    if (fromRouter) routed->applied = true;
}

}  // namespace

LRESULT NativeDefault(CWnd* wnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (const UINT code = FocusNotification(WidgetOf(wnd), message == WM_SETFOCUS); code != kNoNotification)
            NotifyParent(wnd, code);
        return 0;
    case WM_CHAR: ApplyCharacter(wnd, static_cast<UINT>(wParam)); return 0;
    default: return 0;
    }
}

RoutedKey*& CurrentRoutedKey()
{
    static RoutedKey* current = nullptr;
    return current;
}

bool& DeliveringDefaultInput()
{
    static bool delivering = false;
    return delivering;
}

}  // namespace vyn::ui
