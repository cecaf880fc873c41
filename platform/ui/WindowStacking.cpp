// Which of our top-level windows lies above the others at a screen point, as the window system
// stacks them.
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

// When a window was last raised (a positive count) or lowered (a negative one); kept on the window.
constexpr char kRaisedAtProperty[] = "vynRaisedAt";
qint64 g_raises = 0;
qint64 g_lowerings = 0;

qint64 RaisedAt(const QWidget* window) { return window->property(kRaisedAtProperty).toLongLong(); }

// The rank the window system gives a window whatever the order it was raised in: the popup opened
// last (a menu, which holds the pointer while it shows) above everything, other popups above the
// rest, then the windows kept on top. The toolkit lists its top-level windows in no fixed order (it
// changes from one start of the program to the next), so without this rank a window under an open
// menu was found at the menu's place in some starts, and took the release meant for an item.
int StackRank(const QWidget* window)
{
    if (window == QApplication::activePopupWidget()) return 3;
    if (window->windowType() == Qt::Popup) return 2;
    if (window->windowFlags() & Qt::WindowStaysOnTopHint) return 1;
    return 0;
}

// Of windows of one rank at `global`, the upper. An X server knows its stacking, which a window
// manager changes on its own (a click raises the window clicked): the window it shows there is the
// upper. Elsewhere (the offscreen platform keeps no stacking), or when the server shows none of
// them there, the one raised last.
QWidget* UpperOf(const std::vector<QWidget*>& tied, const QPoint& global)
{
    if (tied.size() > 1 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QWidget* shown = QApplication::topLevelAt(global); std::ranges::find(tied, shown) != tied.end())
            return shown;
    }
    return *std::ranges::max_element(tied, {}, RaisedAt);
}

}  // namespace

void NoteWindowRaised(QWidget* window) { window->setProperty(kRaisedAtProperty, ++g_raises); }
void NoteWindowLowered(QWidget* window) { window->setProperty(kRaisedAtProperty, --g_lowerings); }

QWidget* TopLevelWidgetAt(const QPoint& global)
{
    std::vector<QWidget*> tied;  // the highest ranked there
    int tiedRank = -1;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global)) continue;
        const int rank = StackRank(w);
        if (rank < tiedRank) continue;
        if (rank > tiedRank) tied.clear();
        tiedRank = rank;
        tied.push_back(w);
    }
    return tied.empty() ? nullptr : UpperOf(tied, global);
}

}  // namespace vyn::ui
