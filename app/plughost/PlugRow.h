#pragma once
// CPlugRow: the display row of one output row of a plug-in. The display owns it once inserted and
// draws it through the plug-in.
#include "ILogicPlug.h"
#include "IWavePane.h"
#include "WaveRowFields.h"

class CPlugRow final : public CWaveRowFields {
public:
    CPlugRow(IWavePane* pane, ILogicPlug* plug, const CString& name, int tag)
        : CWaveRowFields(kWaveRowPlug, name, tag),
          m_pane(pane),
          m_plug(plug)
    {}

    // The plug-in draws its row `tag` over the width that first to last take on the display.
    int Draw(CDC* dc, int top, LONGLONG first, LONGLONG last) override;

private:
    IWavePane* m_pane;
    ILogicPlug* m_plug;
};
