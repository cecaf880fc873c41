/*
 * Measures the widgets behind a window and reports layout faults as lines of text. The window's
 * size is compared with the given screen size, then the shown controls are checked against their
 * parent's area and against each other. The check calls itself for pages inside scroll areas, and
 * all faults gather in one list in the order found.
 */
#include "platform/testkit/Layout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "platform/ui/CWnd.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::testkit {

namespace {

// Labels, buttons and group boxes add their text, cut to 40 characters; other kinds of control
// show empty quotes.
std::string Describe(const QWidget* control)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(control))
        text = group->title();
    return "control " + control->objectName().toStdString() + " \"" + text.left(40).toStdString() + "\"";
}

std::string RectText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The controls shown directly in `parent`; frames of the toolkit's own without an id are left out.
std::vector<QWidget*> ShownControls(QWidget* parent)
{
    // Visibility is asked relative to the parent, so controls count as shown even while the window
    // itself is not on the screen.
    std::vector<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(parent) && !child->isWindow() && !child->objectName().isEmpty())
            controls.push_back(child);
    return controls;
}

// The area must be in the parent's own coordinates, as the geometry of its children is.
void CheckChildren(QWidget* parent, const QRect& area, std::vector<std::string>& faults)
{
    const std::vector<QWidget*> controls = ShownControls(parent);
    for (size_t i = 0; i < controls.size(); ++i) {
        const QRect r = controls[i]->geometry();
        if (!area.contains(r))
            faults.push_back(Describe(controls[i]) + " at " + RectText(r) + " lies outside " + RectText(area));
        // Starts after i, so each pair is reported once. Controls that only touch do not
        // intersect: one at x 0 with width 10 leaves x 10 free for the next.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const bool group = qobject_cast<QGroupBox*>(controls[i]) || qobject_cast<QGroupBox*>(controls[j]);
            if (!group && r.intersects(controls[j]->geometry()))
                faults.push_back(Describe(controls[i]) + " at " + RectText(r) + " lies over " + Describe(controls[j]) +
                                 " at " + RectText(controls[j]->geometry()));
        }
        // A scrolling page is measured inside: its content may be taller than the screen.
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(controls[i]); scroll && scroll->viewport()) {
            for (QWidget* page : ShownControls(scroll->viewport()))
                CheckChildren(page, page->rect(), faults);
        }
    }
}

}  // namespace

std::vector<std::string> LayoutFaults(CWnd& window, int screenWidth, int screenHeight)
{
    std::vector<std::string> faults;
    QWidget* widget = vyn::ui::WidgetOf(&window);
    // Returned as a fault, because an empty list would read as a good layout.
    if (!widget) return {"the window has no widget"};
    // Includes the title bar and borders, which need room on the screen too.
    const QRect frame = widget->frameGeometry();
    if (widget->isWindow() && (frame.width() > screenWidth || frame.height() > screenHeight))
        faults.push_back("the window is " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                         ", larger than the screen's " + std::to_string(screenWidth) + "x" +
                         std::to_string(screenHeight));
    CheckChildren(widget, widget->rect(), faults);
    return faults;
}

}  // namespace vyn::testkit
