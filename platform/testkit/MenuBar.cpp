#include "platform/testkit/MenuBar.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "platform/ui/CWnd.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::testkit {

bool ClickMenuBarTitle(CWnd& frame, int position)
{
    QWidget* widget = vyn::ui::WidgetOf(&frame);
    auto* bar = widget ? widget->findChild<QMenuBar*>() : nullptr;
    if (!bar || position < 0 || position >= bar->actions().size()) return false;
    QAction* title = bar->actions().at(position);
    const QPoint at = bar->actionGeometry(title).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
        QApplication::processEvents();
    }
    QMenu* menu = title->menu();
    const bool opened = menu && menu->isVisible();
    if (menu) menu->hide();
    return opened;
}

}  // namespace vyn::testkit
