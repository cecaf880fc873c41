// The tool icons, drawn on a 16 x 16 grid: outlines in one dark ink, half-pixel aligned so that
// one-pixel lines stay sharp, and fills from a few colours shared by all icons.
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/ui/internal/ToolIconPainter.h"

namespace vyn::ui {
namespace {

// Outline draws its borders in kInk. kGo and kWave have the same value but separate uses, so
// either can change alone.
const QColor kInk(43, 58, 74);
const QColor kPaper(255, 255, 255);
const QColor kFold(214, 222, 232);
const QColor kFolder(232, 180, 74);
const QColor kDisk(61, 111, 182);
const QColor kGo(46, 158, 72);
const QColor kHalt(208, 64, 64);
const QColor kGlass(196, 226, 248);
const QColor kArrow(47, 95, 168);
const QColor kMark(240, 140, 30);
const QColor kWave(46, 158, 72);

// Draws in grid units on a painter it does not own and which has to outlive it. Polygon, Rect and
// Circle end in Outline and so share one border; Line takes its own colour and width. Later shapes
// cover earlier ones, which makes the order of calls part of an icon.
class Pen {
public:
    explicit Pen(QPainter& p) : m_p(p) {}
    void Outline(const QColor& fill, const QPainterPath& path)
    {
        m_p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_p.setBrush(fill);
        m_p.drawPath(path);
    }
    void Polygon(const QColor& fill, std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        // addPolygon leaves the path open; without this the edge from the last point to the first
        // would get no ink.
        path.closeSubpath();
        Outline(fill, path);
    }
    void Rect(const QColor& fill, double x, double y, double w, double h)
    {
        QPainterPath path;
        // w and h include the border: the path lies half a unit inside on each side, and the
        // one-unit pen fills that out again. x 1 with w 2 gives a path from 1.5 to 2.5 and ink
        // from 1 to 3.
        path.addRect(x + 0.5, y + 0.5, w - 1, h - 1);
        Outline(fill, path);
    }
    void Line(const QColor& colour, double x1, double y1, double x2, double y2, double width = 1.0)
    {
        m_p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void Circle(const QColor& fill, double cx, double cy, double r)
    {
        QPainterPath path;
        path.addEllipse(QPointF(cx, cy), r, r);
        Outline(fill, path);
    }

private:
    QPainter& m_p;
};

void Document(Pen& pen, double x, double y)
{
    pen.Polygon(
        kPaper,
        {{x + 0.5, y + 0.5}, {x + 7.5, y + 0.5}, {x + 10.5, y + 3.5}, {x + 10.5, y + 13.5}, {x + 0.5, y + 13.5}});
    // The page's outline cuts its top right corner diagonally; the fold is painted over the page
    // just inside that cut.
    pen.Polygon(kFold, {{x + 7.5, y + 0.5}, {x + 7.5, y + 3.5}, {x + 10.5, y + 3.5}});
}

// The plates shrink with size, the lower one to size - 8, and Rect's path is one unit narrower
// still. So size has to stay above 9: 10 leaves a path 1 wide.
void Disk(Pen& pen, double x, double y, double size)
{
    pen.Rect(kDisk, x, y, size, size);
    pen.Rect(kPaper, x + 3, y + 1, size - 6, size / 2 - 1);
    pen.Rect(kFold, x + 4, y + size - 5, size - 8, 4);
}

// A magnifying glass with its lens centred at (cx, cy).
void Magnifier(Pen& pen, double cx, double cy)
{
    // The handle starts at the rim, about 4.5 from the centre, and comes first so that the lens
    // covers its round end. The lens is opaque, so signs inside it have to be drawn after this
    // function.
    pen.Line(kInk, cx + 3.2, cy + 3.2, cx + 6.5, cy + 6.5, 2.2);
    pen.Circle(kGlass, cx, cy, 4.5);
}

// A horizontal arrow pointing left (dir -1) or right (dir 1) with its tip at (tipX, y).
void Arrow(Pen& pen, double tipX, double y, int dir, double length = 8)
{
    // dir mirrors the shape about its tip: tip 14, dir 1 and length 12 put the back of the head at
    // 9 and the tail at 2. length has to exceed 5, the head's own, for a shaft to show.
    const double back = tipX - dir * 5.0;
    pen.Polygon(kArrow, {{tipX, y},
                         {back, y - 4.5},
                         {back, y - 1.5},
                         {tipX - dir * length, y - 1.5},
                         {tipX - dir * length, y + 1.5},
                         {back, y + 1.5},
                         {back, y + 4.5}});
}

void Bar(Pen& pen, double x) { pen.Rect(kInk, x, 3, 2, 10); }

void Flag(Pen& pen, double x, double y)
{
    pen.Line(kInk, x, y, x, y + 12);
    pen.Polygon(kMark, {{x, y}, {x + 8, y + 2.5}, {x, y + 5}});
}

void Draw(ToolIcon icon, Pen& pen)
{
    switch (icon) {
    case ToolIcon::New: Document(pen, 2.5, 1); break;
    case ToolIcon::Open:
        pen.Polygon(kFolder, {{0.5, 3.5}, {5.5, 3.5}, {7, 5}, {13.5, 5}, {13.5, 13.5}, {0.5, 13.5}});
        pen.Polygon(QColor(248, 210, 120), {{2.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {0.5, 13.5}});
        break;
    case ToolIcon::Save: Disk(pen, 1.5, 1.5, 13); break;
    case ToolIcon::SaveAll:
        Disk(pen, 0.5, 0.5, 10);
        Disk(pen, 5.5, 5.5, 10);
        break;
    case ToolIcon::Run: pen.Polygon(kGo, {{3.5, 1.5}, {13.5, 8}, {3.5, 14.5}}); break;
    case ToolIcon::RunRepeat:
        pen.Polygon(kGo, {{1.5, 1.5}, {9.5, 8}, {1.5, 14.5}});
        pen.Polygon(kGo, {{7.5, 1.5}, {15.5, 8}, {7.5, 14.5}});
        break;
    case ToolIcon::Stop: pen.Rect(kHalt, 2.5, 2.5, 11, 11); break;
    case ToolIcon::ZoomOut:
        Magnifier(pen, 6, 6);
        pen.Line(kInk, 3.5, 6, 8.5, 6, 1.4);
        break;
    case ToolIcon::ZoomIn:
        Magnifier(pen, 6, 6);
        pen.Line(kInk, 3.5, 6, 8.5, 6, 1.4);
        pen.Line(kInk, 6, 3.5, 6, 8.5, 1.4);
        break;
    case ToolIcon::ZoomFit:
        Magnifier(pen, 6, 6);
        pen.Line(kInk, 3.5, 4.5, 8.5, 4.5);
        pen.Line(kInk, 3.5, 7.5, 8.5, 7.5);
        break;
    // GoFirst and GoLast mirror each other about x = 8: a bar from 1 to 3 and a tip at 4 against a
    // bar from 13 to 15 and a tip at 12.
    case ToolIcon::GoFirst:
        Bar(pen, 1);
        Arrow(pen, 4, 8, -1, 10);
        break;
    case ToolIcon::PagePrevious: Arrow(pen, 2, 8, -1, 12); break;
    case ToolIcon::GoToTrigger:
        pen.Line(kInk, 8, 1.5, 8, 14.5);
        pen.Polygon(kMark, {{3.5, 1.5}, {12.5, 1.5}, {8, 6.5}});
        pen.Line(kWave, 1, 12, 8, 12, 1.6);
        // y grows downwards, so going from 12 to 9 is a rise, placed at the marker's x of 8.
        pen.Line(kWave, 8, 12, 8, 9, 1.6);
        pen.Line(kWave, 8, 9, 15, 9, 1.6);
        break;
    case ToolIcon::PageNext: Arrow(pen, 14, 8, 1, 12); break;
    case ToolIcon::GoLast:
        Bar(pen, 13);
        Arrow(pen, 12, 8, 1, 10);
        break;
    case ToolIcon::Find: Magnifier(pen, 6.5, 6.5); break;
    case ToolIcon::FindPrevious:
        Magnifier(pen, 8.5, 5.5);
        Arrow(pen, 0.5, 12.5, -1, 7);
        break;
    case ToolIcon::FindNext:
        Magnifier(pen, 5.5, 5.5);
        Arrow(pen, 15.5, 12.5, 1, 7);
        break;
    case ToolIcon::Buses:
        pen.Polygon(kGlass, {{0.5, 4}, {3, 1.5}, {13, 1.5}, {15.5, 4}, {13, 6.5}, {3, 6.5}});
        pen.Polygon(kGlass, {{0.5, 12}, {3, 9.5}, {13, 9.5}, {15.5, 12}, {13, 14.5}, {3, 14.5}});
        break;
    case ToolIcon::Sampling:
        pen.Circle(kPaper, 8, 8, 6.5);
        pen.Line(kInk, 8, 8, 8, 3.5, 1.4);
        pen.Line(kInk, 8, 8, 11, 9.5, 1.4);
        break;
    case ToolIcon::Trigger:
        pen.Polygon(kMark, {{2.5, 1.5}, {13.5, 1.5}, {8, 8.5}});
        pen.Line(kInk, 8, 8.5, 8, 14.5, 1.4);
        pen.Line(kInk, 4, 14.5, 12, 14.5, 1.4);
        break;
    case ToolIcon::HorizontalGrid:
        pen.Rect(kPaper, 1, 1, 14, 14);
        // Half units centre a one-unit line in its pixel row when the icon is drawn at grid size.
        for (double y : {5.5, 8.5, 11.5})
            pen.Line(kArrow, 2, y, 14, y);
        break;
    case ToolIcon::VerticalGrid:
        pen.Rect(kPaper, 1, 1, 14, 14);
        for (double x : {5.5, 8.5, 11.5})
            pen.Line(kArrow, x, 2, x, 14);
        break;
    case ToolIcon::AddMark:
        Flag(pen, 3.5, 1.5);
        pen.Line(kGo, 9, 11.5, 15, 11.5, 1.8);
        pen.Line(kGo, 12, 8.5, 12, 14.5, 1.8);
        break;
    case ToolIcon::GoToMark:
        Flag(pen, 9.5, 1.5);
        Arrow(pen, 8, 12, 1, 7);
        break;
    case ToolIcon::AddMeasurement:
        pen.Rect(kFolder, 0.5, 9, 15, 6);
        for (double x : {3.5, 6.5, 9.5, 12.5})
            pen.Line(kInk, x, 9, x, 11.5);
        pen.Line(kArrow, 1.5, 4.5, 14.5, 4.5, 1.4);
        pen.Line(kArrow, 1.5, 2, 1.5, 7, 1.4);
        pen.Line(kArrow, 14.5, 2, 14.5, 7, 1.4);
        break;
    // Draws nothing, so the pixmap stays transparent.
    case ToolIcon::Count: break;
    }
}

}  // namespace

QPixmap ToolIconPixmap(ToolIcon icon, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, which would show around the icon.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling the painter scales pen widths as well as positions. Dividing by a double keeps the
    // fraction: 24 over 16 gives 1.5, where integers would give 1.
    painter.scale(size / double(kToolIconSize), size / double(kToolIconSize));
    Pen pen(painter);
    Draw(icon, pen);
    return pixmap;
}

}  // namespace vyn::ui
