// Text on the desktop's clipboard, and the edit control's clipboard commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

BOOL SetClipboardText(const CString& text)
{
    // QGuiApplication::clipboard() belongs to the toolkit's application object, so this call has
    // to come first.
    EnsureApplication();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return FALSE;
    clipboard->setText(ToQString(text));
    return TRUE;
}

CString GetClipboardText()
{
    EnsureApplication();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A missing clipboard and one without text both give an empty string, so callers cannot tell
    // the two apart.
    return clipboard ? FromQString(clipboard->text()) : CString();
}

// The widget behind the control decides the call: QLineEdit or QPlainTextEdit. With neither,
// nothing happens. Cut and Paste choose the same way.
void CEdit::Copy()
{
    if (auto* line = As<QLineEdit>(this))
        line->copy();
    else if (auto* text = As<QPlainTextEdit>(this))
        text->copy();
}

void CEdit::Cut()
{
    if (auto* line = As<QLineEdit>(this))
        line->cut();
    else if (auto* text = As<QPlainTextEdit>(this))
        text->cut();
}

void CEdit::Paste()
{
    if (auto* line = As<QLineEdit>(this))
        line->paste();
    else if (auto* text = As<QPlainTextEdit>(this))
        text->paste();
}
