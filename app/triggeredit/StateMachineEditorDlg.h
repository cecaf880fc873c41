#pragma once
// CDrawWaveDlg, dialog 188: the state-machine trigger editor, its steps stacked from the top. It
// shows a CStateMachineModel; inserting and deleting steps, row changes and target choices go
// into the model and the editor shows the result, then asks its container to fit the scroll bars.
#include <memory>
#include <vector>

#include "triggeredit/StateStepDlgs.h"

inline constexpr UINT IDD_STATE_MACHINE = 188;

class CDrawWaveDlg : public CDialog {
public:
    CDrawWaveDlg(CStateMachineModel& model, const ITriggerBusList& buses);
    ~CDrawWaveDlg() override;
    BOOL Create(CWnd* parent);

    // Shows the model as it is now (after loading or resetting rows).
    void Rebuild();
    // Data refresh before compiling: every row's value edits into the model. The first edit that
    // holds no number, with its step, when one does (that row keeps its earlier values).
    struct ValueFault {
        int step = -1;
        CWnd* edit = nullptr;
    };
    ValueFault SaveValues();
    // The value edits' texts into the model as they stand, numbers or not, so that a rebuild
    // shows them again.
    void KeepTexts();
    int GetStepWindowCount() const { return static_cast<int>(m_steps.size()); }
    CStataDlg* StepWindow(int index) const { return m_steps.at(static_cast<size_t>(index)).get(); }

protected:
    void OnOK() override {}
    void OnCancel() override {}

private:
    void Relayout();

    StateEditorContext m_context;
    std::vector<std::unique_ptr<CStataDlg>> m_steps;
    // Step windows no longer needed; a button of one may still be on the stack, so they go at the
    // next rebuild.
    std::vector<std::unique_ptr<CStataDlg>> m_retired;
};
