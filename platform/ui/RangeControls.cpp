// Controls of a value in a range: progress bar, slider and spin buttons.
#include <QHBoxLayout>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/ui/CDC.h"
#include "platform/ui/RangeControls.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CProgressCtrl ----------------------------------------------------------------------------
BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CProgressCtrl::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* bar = new QProgressBar(parentWidget);
    bar->setRange(0, 100);
    // A QProgressBar starts below its minimum, with no progress set; this gives it a real
    // position, so that GetPos begins at 0.
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    return bar;
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    // An upper end below the lower one is raised to it, leaving a range of one value.
    if (auto* b = As<QProgressBar>(this)) b->setRange(lower, std::max(lower, upper));
}

int CProgressCtrl::SetPos(int pos)
{
    auto* b = As<QProgressBar>(this);
    if (!b) return 0;
    const int old = b->value();
    // QProgressBar ignores a value outside its range, so without the clamp the bar would stay
    // where it was instead of going to the nearer end.
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    auto* b = As<QProgressBar>(this);
    return b ? b->value() : 0;
}

// Returns the step used so far; StepIt uses the new one from its next call.
int CProgressCtrl::SetStep(int step) { return std::exchange(m_step, step); }

int CProgressCtrl::StepIt()
{
    auto* b = As<QProgressBar>(this);
    if (!b) return 0;
    const int old = b->value();
    int next = old + m_step;
    // The overshoot is carried over: in 0 to 100, a step of 10 from 95 gives 105, which becomes 5.
    if (next > b->maximum()) next = b->minimum() + (next - b->maximum());  // the bar starts over
    b->setValue(next);
    return old;
}

// ---- CSliderCtrl ------------------------------------------------------------------------------
namespace {
UINT SliderCode(int action)
{
    // Qt names the actions by their effect on the value, the messages by direction: a growing
    // value is "down", a shrinking one "up".
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return TB_TOP;
    case QAbstractSlider::SliderToMaximum: return TB_BOTTOM;
    case QAbstractSlider::SliderMove: return TB_THUMBTRACK;
    default: return TB_ENDTRACK;
    }
}
}  // namespace

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CSliderCtrl::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    const bool vertical = (style & TBS_VERT) != 0;
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parentWidget);
    slider->setRange(0, 100);
    slider->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    // Holds the message code of a user action between Qt's two signals, -1 when none is waiting.
    // Qt emits actionTriggered before the value changes and valueChanged after it, so both
    // handlers share this number, and it lives as long as they do.
    auto pending = std::make_shared<int>(-1);
    auto tell = [this, message](UINT code, int pos) {
        // The position travels in 16 bits of the message's first parameter; for wider ranges the
        // parent should read GetPos.
        if (CWnd* parent = GetParent())
            parent->SendMessage(message, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hWnd));
    };
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider,
                     [pending](int action) { *pending = static_cast<int>(SliderCode(action)); });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [pending, tell](int value) {
        if (*pending < 0) return;  // the program moved it
        // Taken out and cleared before the parent hears of it, so that a move made while it
        // handles the message is not reported under the same code.
        const UINT code = static_cast<UINT>(*pending);
        *pending = -1;
        tell(code, value);
    });
    // A drag sends TB_THUMBTRACK for its moves; letting go adds the final position and then the
    // end of tracking.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [slider, tell] {
        tell(TB_THUMBPOSITION, slider->value());
        tell(TB_ENDTRACK, 0);
    });
    return slider;
}

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL)
{
    if (auto* s = As<QSlider>(this)) {
        // A new range may push the value to a new place; with signals blocked the parent does not
        // take that for a user's move.
        const QSignalBlocker block(s);
        s->setRange(minPos, std::max(minPos, maxPos));
    }
}

int CSliderCtrl::GetRangeMin() const
{
    auto* s = As<QSlider>(this);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    auto* s = As<QSlider>(this);
    return s ? s->maximum() : 0;
}

void CSliderCtrl::SetPos(int pos)
{
    if (auto* s = As<QSlider>(this)) {
        // The parent hears of the user's moves, not of the program's. Qt brings a position outside
        // the range to the nearer end.
        const QSignalBlocker block(s);
        s->setValue(pos);
    }
}

int CSliderCtrl::GetPos() const
{
    auto* s = As<QSlider>(this);
    return s ? s->value() : 0;
}

void CSliderCtrl::SetTicFreq(int frequency)
{
    if (auto* s = As<QSlider>(this)) s->setTickInterval(frequency);
}

int CSliderCtrl::SetPageSize(int size)
{
    auto* s = As<QSlider>(this);
    if (!s) return 0;
    // The former size is returned so that a caller can put it back; 0 also stands for a slider
    // without a widget.
    const int old = s->pageStep();
    s->setPageStep(size);
    return old;
}

int CSliderCtrl::SetLineSize(int size)
{
    auto* s = As<QSlider>(this);
    if (!s) return 0;
    const int old = s->singleStep();
    s->setSingleStep(size);
    return old;
}

// ---- CSpinButtonCtrl --------------------------------------------------------------------------
BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CSpinButtonCtrl::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* box = new QWidget(parentWidget);
    const bool horizontal = (style & UDS_HORZ) != 0;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(box);
    auto* down = new QToolButton(box);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    up->setObjectName("up");
    down->setObjectName("down");
    // A button held down goes on emitting clicked, and each click is a full Step with its own
    // notification.
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    // Lying down, the lower direction is on the left; standing, the upper one is on top.
    if (horizontal) {
        layout->addWidget(down);
        layout->addWidget(up);
    } else {
        layout->addWidget(up);
        layout->addWidget(down);
    }
    QObject::connect(up, &QToolButton::clicked, box, [this] { Step(+1); });
    QObject::connect(down, &QToolButton::clicked, box, [this] { Step(-1); });
    return box;
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    // Kept as given, even upside down, because Step reads the direction of the arrows from the
    // order. The position is not adjusted here; SetPos32 does that at its next call.
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    const int old = m_pos;
    // std::clamp needs ordered bounds, and the range may be reversed: with 100 to 0, a position of
    // 150 becomes 100.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if ((Impl().style & UDS_SETBUDDYINT) && m_buddy) {
        CString text;
        text.Format("%d", m_pos);
        if (CWnd* buddy = CWnd::FromHandle(m_buddy)) buddy->SetWindowText(text);
    }
    return old;
}

int CSpinButtonCtrl::GetPos32(BOOL* error) const
{
    if (error) *error = FALSE;
    // A buddy showing the position holds it: what the user typed there counts, as with the system's control.
    CWnd* buddy = (Impl().style & UDS_SETBUDDYINT) ? GetBuddy() : nullptr;
    if (!buddy) return m_pos;
    CString text;
    buddy->GetWindowText(text);
    // std::from_chars does not skip leading blanks, and blanks left at the end would fail the
    // check that all the text was read.
    text.Trim();
    int typed = 0;
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    const auto [end, failure] = std::from_chars(first, last, typed);
    // The whole text must be one number that fits an int. Empty text, "4x" or too many digits set
    // the error and give the last position set; "250" in 0 to 100 is no error and reads as 100.
    if (first == last || failure != std::errc() || end != last) {
        if (error) *error = TRUE;
        return m_pos;
    }
    return std::clamp(typed, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    CWnd* old = GetBuddy();
    // The buddy is kept as a handle and looked up at each use; nullptr detaches it.
    m_buddy = buddy ? buddy->m_hWnd : nullptr;
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(m_buddy); }

void CSpinButtonCtrl::Step(int delta)
{
    // A range given upside down turns the arrows round, as the system's control does.
    const int direction = m_upper >= m_lower ? delta : -delta;
    NMUPDOWN nm;
    // Starts from what the buddy shows, so an arrow pressed after typing 40 goes on from 40.
    nm.iPos = GetPos32();
    nm.iDelta = direction;
    // Sent before anything moves, so the parent can still refuse or change the step. Its handler
    // may also have destroyed this control, hence the look at m_hWnd.
    if (NotifyParentRecord(this, UDN_DELTAPOS, nm) != 0 || !m_hWnd) return;  // the parent refused
    const int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    // In 64 bits: a 32-bit range may end at the largest int, and the parent may change the step.
    const long long wanted = static_cast<long long>(nm.iPos) + nm.iDelta;
    int next = static_cast<int>(
        std::clamp<long long>(wanted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // With 0 to 100 and a step the parent raised to 5, 98 leads to 103: that wraps to 0 with
    // UDS_WRAP and stops at 100 without it. The tests use the 64-bit sum, not the narrowed one.
    if (wanted > hi) next = (Impl().style & UDS_WRAP) ? lo : hi;
    if (wanted < lo) next = (Impl().style & UDS_WRAP) ? hi : lo;
    SetPos32(next);
    const UINT message = (Impl().style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // Sent after SetPos32, so a parent that reads the position or the buddy's text finds the new
    // value.
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, m_pos), reinterpret_cast<LPARAM>(m_hWnd));
}
