#pragma once
// CSplitterWnd: the splitter column between the row-name tree and the waveform area, below the
// ruler. The pane draws it and takes its mouse input; it is a narrow window of its own so that
// the pane's own pixels stay those of the ruler band: a column painted on the pane would touch a
// row of the pane's whole width for every pixel of its height. Made with WS_EX_TRANSPARENT, it
// lets presses, moves and the cursor through to the pane, as on the band.
#include "platform/ui/CWnd.h"
#include "wavepane/WavePaneExport.h"

class CWavePaneCtrl;

class WAVEPANE_API CSplitterWnd : public CWnd {
public:
    void SetOwnerCtrl(CWavePaneCtrl* ctrl) { m_ctrl = ctrl; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    CWavePaneCtrl* m_ctrl = nullptr;
};
