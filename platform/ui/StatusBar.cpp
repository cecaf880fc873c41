// The status bar: a row of panes in the frame's toolkit status bar.
#include "platform/ui/StatusBar.h"

#include <QFontMetrics>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace {
// Room around a pane's text inside its border.
constexpr int kPaneTextMargin = 8;
}  // namespace

struct CStatusBar::Widgets {
    QPointer<QWidget> row;
    std::vector<QPointer<QWidget>> panes;  // a label, a progress bar or a placed window
};

CStatusBar::CStatusBar() : m_widgets(std::make_unique<Widgets>()) {}
CStatusBar::~CStatusBar() = default;

void* CStatusBar::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* bar = new QStatusBar(static_cast<QWidget*>(parentWidget));
    bar->setSizeGripEnabled(false);
    auto* row = new QWidget(bar);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    bar->addWidget(row, 1);
    m_widgets->row = row;
    return bar;
}

BOOL CStatusBar::Create(CFrameWnd* parent, DWORD style, UINT id)
{
    if (!parent) return FALSE;
    if (!CreateEx(0, nullptr, nullptr, (style | WS_CHILD) & ~(CBRS_BOTTOM | CBRS_TOP), CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    if (auto* window = static_cast<QMainWindow*>(parent->GetMainWindowWidget()))
        window->setStatusBar(static_cast<QStatusBar*>(GetWidget()));
    AttachToFrame(parent);
    return TRUE;
}

int CStatusBar::TextWidth(const CString& text) const
{
    const QWidget* w = static_cast<QWidget*>(GetWidget());
    const QFontMetrics metrics = w ? w->fontMetrics() : QFontMetrics(QFont());
    return metrics.horizontalAdvance(ToQString(text.GetString())) + kPaneTextMargin;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (count < 0 || (count > 0 && !ids)) return FALSE;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        if (pane.id != ID_SEPARATOR) vyn::ui::LoadStringFrom(GetResourceModule(), pane.id, pane.text);
        pane.width = TextWidth(pane.text);
        m_panes.push_back(pane);
    }
    // The first pane is the message line: it takes the room the others leave.
    if (!m_panes.empty() && m_panes[0].id == ID_SEPARATOR) m_panes[0].style |= SBPS_STRETCH;
    Rebuild();
    return TRUE;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = width;
    Rebuild();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = 0, style = 0, width = 0;
        return;
    }
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_panes[static_cast<size_t>(index)].text = text ? CString(text) : CString();
    ShowPane(index);
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const
{
    if (!rect) return;
    *rect = CRect(0, 0, 0, 0);
    if (index < 0 || index >= GetCount() || index >= static_cast<int>(m_widgets->panes.size())) return;
    if (QWidget* w = m_widgets->panes[static_cast<size_t>(index)]) {
        const QRect r = w->geometry();
        *rect = CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
    }
}

BOOL CStatusBar::AddIndicator(UINT id, int index, int width)
{
    if (CommandToIndex(id) >= 0) return FALSE;
    Pane pane;
    pane.id = id;
    pane.width = width;
    const size_t at = index < 0 || index > GetCount() ? m_panes.size() : static_cast<size_t>(index);
    m_panes.insert(m_panes.begin() + static_cast<std::ptrdiff_t>(at), pane);
    Rebuild();
    return TRUE;
}

BOOL CStatusBar::RemoveIndicator(UINT id)
{
    const int index = CommandToIndex(id);
    if (index < 0) return FALSE;
    m_panes.erase(m_panes.begin() + index);
    Rebuild();
    return TRUE;
}

BOOL CStatusBar::ShowProgress(int index, int low, int high)
{
    if (index < 0 || index >= GetCount() || high < low) return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.progress = true;
    pane.low = low;
    pane.high = high;
    pane.position = low;
    Rebuild();
    return TRUE;
}

void CStatusBar::HideProgress(int index)
{
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].progress = false;
    Rebuild();
}

void CStatusBar::SetProgressPos(int index, int position)
{
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    if (!pane.progress) return;
    pane.position = std::clamp(position, pane.low, pane.high);
    ShowPane(index);
}

int CStatusBar::GetProgressPos(int index) const
{
    if (index < 0 || index >= GetCount()) return -1;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    return pane.progress ? pane.position : -1;
}

BOOL CStatusBar::SetPaneWindow(int index, CWnd* window)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_panes[static_cast<size_t>(index)].window = window ? window->m_hWnd : nullptr;
    Rebuild();
    return TRUE;
}

void CStatusBar::ShowPane(int index)
{
    if (index >= static_cast<int>(m_widgets->panes.size())) return;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    QWidget* w = m_widgets->panes[static_cast<size_t>(index)];
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText((pane.style & SBPS_DISABLED) ? QString() : ToQString(pane.text.GetString()));
    } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        progress->setRange(pane.low, pane.high);
        progress->setValue(pane.position);
    }
}

void CStatusBar::Rebuild()
{
    QWidget* row = m_widgets->row;
    if (!row) return;
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    for (QPointer<QWidget>& w : m_widgets->panes) {
        if (!w) continue;
        // Placed windows belong to their owners: give them back to the row's parent hidden.
        if (w->property("vynPlacedPane").toBool()) {
            layout->removeWidget(w);
            w->hide();
        } else {
            delete w.data();
        }
    }
    m_widgets->panes.clear();
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& pane = m_panes[i];
        QWidget* w = nullptr;
        if (QWidget* placed = WidgetOf(CWnd::FromHandle(pane.window))) {
            placed->setProperty("vynPlacedPane", true);
            placed->setParent(row);
            placed->show();
            w = placed;
        } else if (pane.progress) {
            auto* progress = new QProgressBar(row);
            progress->setTextVisible(false);
            w = progress;
        } else {
            auto* label = new QLabel(row);
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            w = label;
        }
        const bool stretch = (pane.style & SBPS_STRETCH) != 0;
        if (!stretch) w->setFixedWidth(pane.width);
        layout->addWidget(w, stretch ? 1 : 0);
        m_widgets->panes.emplace_back(w);
        ShowPane(static_cast<int>(i));
    }
}

namespace {
// A pane's update: the text it sets, or none while disabled.
class PaneCmdUI : public CCmdUI {
public:
    PaneCmdUI(CStatusBar* bar, int index, UINT style) : m_bar(bar), m_style(style)
    {
        m_nIndex = static_cast<UINT>(index);
    }
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        UINT id = 0, style = 0;
        int width = 0;
        m_bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        const UINT wanted = on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (wanted != style) m_bar->SetPaneInfo(static_cast<int>(m_nIndex), id, wanted, width);
    }
    void SetCheck(int check) override
    {
        UINT id = 0, style = 0;
        int width = 0;
        m_bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        const UINT wanted = check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (wanted != style) m_bar->SetPaneInfo(static_cast<int>(m_nIndex), id, wanted, width);
    }
    void SetText(LPCTSTR text) override { m_bar->SetPaneText(static_cast<int>(m_nIndex), text); }

private:
    CStatusBar* m_bar;
    UINT m_style;
};
}  // namespace

void CStatusBar::OnUpdateCmdUI(CCmdTarget* target, BOOL)
{
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = m_panes[static_cast<size_t>(i)].id;
        if (id == ID_SEPARATOR) continue;
        PaneCmdUI state(this, i, m_panes[static_cast<size_t>(i)].style);
        state.m_nID = id;
        state.m_nIndexMax = static_cast<UINT>(GetCount());
        // Indicators without an update handler keep their text (there is no command to run).
        state.DoUpdate(target, FALSE);
    }
}
