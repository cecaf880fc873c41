// The tool bar: command buttons, labels and the program's controls, updated from the handlers.
#include "platform/ui/Frame.h"

#include <QAbstractButton>

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

namespace {
constexpr int kToolButton = 24;
constexpr int kToolGap = 6;
}  // namespace

namespace {
// A checked command shows as a pushed-in button; a push button takes no check of its own.
void ShowCheckState(CButton& button, int check)
{
    auto* push = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(button.GetWidget()));
    if (!push) return;
    const QSignalBlocker block(push);
    push->setCheckable(check != BST_UNCHECKED);
    push->setChecked(check != BST_UNCHECKED);
}
}  // namespace

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, CRect(0, 0, 100, kHeight), parent, id)) return FALSE;
    Impl().background = GetSysColor(COLOR_BTNFACE);
    // Buttons and the program's controls in the bar speak to the frame: clicks are its commands and
    // notifications keep their codes.
    MapMessage(WM_COMMAND, [this](WPARAM w, LPARAM l) {
        CWnd* frame = GetParent();
        return frame ? frame->SendMessage(WM_COMMAND, w, l) : 0;
    });
    return TRUE;
}

int CToolBar::NextX() const
{
    int x = 2;
    // Every child counts, the program's controls too: nothing placed later may cover them.
    for (QObject* child : static_cast<QWidget*>(GetWidget())->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) x = std::max(x, widget->geometry().right() + 2);
    }
    return x;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count, const std::vector<CString>& texts)
{
    int x = NextX();
    for (int i = 0; i < count; ++i) {
        if (ids[i] == ID_SEPARATOR) {
            x += kToolGap;
            continue;
        }
        const CString text = static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : CString();
        CDC measure;
        measure.CreateCompatibleDC(nullptr);
        const int width = std::max(kToolButton, static_cast<int>(measure.GetTextExtent(text).cx) + 10);
        auto button = std::make_unique<CButton>();
        button->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, 2, x + width, 2 + kToolButton), this, ids[i]);
        x += width + 1;
        m_items.push_back(std::move(button));
    }
    return TRUE;
}

void CToolBar::AddControl(CWnd& control, int width)
{
    const int x = NextX() + kToolGap;
    if (control.m_hWnd) {
        control.SetParent(this);
        control.MoveWindow(x, 2, width, kToolButton);
        control.ShowWindow(SW_SHOW);
    }
}

void CToolBar::AddLabel(LPCTSTR text, int width)
{
    const int x = NextX() + kToolGap;
    auto label = std::make_unique<CStatic>();
    label->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, 6, x + width, 6 + kToolButton - 4), this);
    m_items.push_back(std::move(label));
}

void CToolBar::UpdateCommandUI(CCmdTarget* target, BOOL disableIfNoHandler)
{
    for (const auto& item : m_items) {
        auto* button = dynamic_cast<CButton*>(item.get());
        if (!button || !button->m_hWnd) continue;
        CCmdUI ui;
        ui.m_nID = static_cast<UINT>(button->GetDlgCtrlID());
        ui.m_pOther = button;
        ui.DoUpdate(target, disableIfNoHandler);
        ShowCheckState(*button, ui.m_check);
    }
}
