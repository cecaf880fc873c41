/*
 * Keeps one child window per step in line with the model and stacks them from top to bottom.
 * Message handlers change the model where needed and then either rebuild, which matches the number
 * of windows and refreshes them, or just lay them out again. A layout ends by telling the parent
 * to recompute its scroll range. Typed texts must be moved into the model before a rebuild, as the
 * windows are refilled from it.
 */
#include "triggeredit/StateMachineEditorDlg.h"

#include <algorithm>
#include <mutex>

#include "triggeredit/EditorMessages.h"
#include "triggeredit/HelpTopic.h"

namespace {

constexpr int kEditorMargin = 10;  // the editor is as tall as its steps plus 20 pixels
constexpr int kStepGap = 6;

void RegisterEditorDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.style = WS_CHILD;
        t.width = 720;
        t.height = 200;
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_STATE_MACHINE, t);
    });
}

}  // namespace

CDrawWaveDlg::CDrawWaveDlg(CStateMachineModel& model, const ITriggerBusList& buses)
    : CDialog(IDD_STATE_MACHINE, nullptr, AfxGetInstanceHandle()),
      m_context{model, buses}
{
    RegisterEditorDialog();
    MapCommand(ID_HELP_COMMAND, [this] { ShowHelpTopic(this, "superspring.htm"); });
    MapMessage(WM_INSERT_STEP, [this](WPARAM step, LPARAM) -> LRESULT {
        KeepTexts();
        m_context.model.InsertStepAfter(static_cast<int>(step));
        Rebuild();
        return 0;
    });
    MapMessage(WM_DELETE_STEP, [this](WPARAM step, LPARAM) -> LRESULT {
        KeepTexts();
        if (m_context.model.DeleteStep(static_cast<int>(step))) Rebuild();
        return 0;
    });
    // lParam 1: the step count changed under a target choice.
    MapMessage(WM_CONDITION_CHANGED, [this](WPARAM, LPARAM rebuild) -> LRESULT {
        if (rebuild)
            Rebuild();
        else
            Relayout();
        return 0;
    });
}

CDrawWaveDlg::~CDrawWaveDlg() = default;

BOOL CDrawWaveDlg::Create(CWnd* parent)
{
    if (!CDialog::Create(IDD_STATE_MACHINE, parent, AfxGetInstanceHandle())) return FALSE;
    Rebuild();
    return TRUE;
}

void CDrawWaveDlg::KeepTexts()
{
    for (const auto& step : m_steps)
        step->KeepTexts();
}

void CDrawWaveDlg::Rebuild()
{
    // Step windows need this window as their parent; Create calls again once it exists.
    if (!m_hWnd) return;
    m_retired.clear();
    const int count = m_context.model.GetStepCount();
    // Windows are taken from the end whichever step went, because Refresh below gives each its
    // number again: deleting step 1 of 4 retires the fourth window, and the other three show steps
    // 0 to 2.
    while (static_cast<int>(m_steps.size()) > count) {
        m_steps.back()->ShowWindow(SW_HIDE);
        m_retired.push_back(std::move(m_steps.back()));
        m_steps.pop_back();
    }
    while (static_cast<int>(m_steps.size()) < count) {
        auto step = std::make_unique<CStataDlg>(m_context, static_cast<int>(m_steps.size()));
        if (!step->Create(this)) return;
        m_steps.push_back(std::move(step));
    }
    for (int i = 0; i < count; ++i) {
        m_steps[static_cast<size_t>(i)]->Refresh(i);
        m_steps[static_cast<size_t>(i)]->ShowWindow(SW_SHOW);
    }
    Relayout();
}

void CDrawWaveDlg::Relayout()
{
    int y = kEditorMargin;
    int width = 0;
    for (const auto& step : m_steps) {
        CRect rect;
        step->GetWindowRect(&rect);
        step->MoveWindow(kEditorMargin, y, rect.Width(), rect.Height());
        y += rect.Height() + kStepGap;
        width = std::max(width, static_cast<int>(rect.Width()));
    }
    // After the loop y is one gap too far. Heights 100 and 50 give y = 172 and a total of 176:
    // both heights, one gap and two margins.
    SetWindowPos(nullptr, 0, 0, width + 2 * kEditorMargin, y - kStepGap + kEditorMargin, SWP_NOMOVE | SWP_NOZORDER);
    if (CWnd* container = GetParent()) container->SendMessage(WM_RECALC_SCROLL);
}

CDrawWaveDlg::ValueFault CDrawWaveDlg::SaveValues()
{
    for (const auto& step : m_steps) {
        // Stops at the first bad edit; the steps before it have already been saved.
        if (CWnd* bad = step->SaveValues()) return {step->Index(), bad};
    }
    return {};
}
