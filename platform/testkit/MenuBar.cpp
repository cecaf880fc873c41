#include "platform/testkit/MenuBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include "platform/ui/CWnd.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::testkit {

namespace {

// Presses and releases the left button at `at`; true when the widget outlived its handling of the
// release (what it deletes later goes when the events are processed after that).
bool ClickAt(QWidget* widget, QPoint at)
{
    const QPointer<QWidget> clicked(widget);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        const bool outlived = !clicked.isNull();
        QApplication::processEvents();
        if (!outlived) return false;
    }
    return true;
}

// The menu of the popup at `position`, opened by a click on its title; null when it did not open.
QMenu* OpenByTitle(CWnd& frame, int position)
{
    QWidget* widget = vyn::ui::WidgetOf(&frame);
    auto* bar = widget ? widget->findChild<QMenuBar*>() : nullptr;
    if (!bar || position < 0 || position >= bar->actions().size()) return nullptr;
    QAction* title = bar->actions().at(position);
    ClickAt(bar, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    return menu && menu->isVisible() ? menu : nullptr;
}

}  // namespace

bool ClickMenuBarTitle(CWnd& frame, int position)
{
    QMenu* menu = OpenByTitle(frame, position);
    if (menu) menu->hide();
    return menu != nullptr;
}

bool ChooseMenuBarItem(CWnd& frame, int position, UINT id)
{
    QMenu* menu = OpenByTitle(frame, position);
    if (!menu) return false;
    for (QAction* item : menu->actions()) {
        if (item->menu() || item->data().toUInt() != id) continue;
        const bool outlived = ClickAt(menu, menu->actionGeometry(item).center());
        if (!outlived) ADD_FAILURE() << "the menu was deleted while it handled the click on item " << id;
        return true;
    }
    menu->hide();
    return false;
}

}  // namespace vyn::testkit
