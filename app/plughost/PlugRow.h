#pragma once
// CPlugRow: the display row of one output row of a plug-in. The display owns it once inserted and
// draws it through the plug-in.
#include "ILogicPlug.h"
#include "IWavePane.h"
#include "IWaveRow.h"

class CPlugRow final : public IWaveRow {
public:
    CPlugRow(IWavePane* pane, ILogicPlug* plug, const CString& name, int tag)
        : m_pane(pane),
          m_plug(plug),
          m_name(name),
          m_tag(tag)
    {}

    int GetHeight() override { return m_height; }
    void SetHeight(int height) override { m_height = height; }
    CString GetName() override { return m_name; }
    void SetName(CString name) override { m_name = std::move(name); }
    int GetTag() override { return m_tag; }
    void SetTag(int tag) override { m_tag = tag; }
    BOOL IsSelected() override { return m_selected; }
    void SetSelected(BOOL selected) override { m_selected = selected; }
    int GetKind() override { return kWaveRowPlug; }
    // The plug-in draws its row `tag` over the width that first to last take on the display.
    int Draw(CDC* dc, int top, LONGLONG first, LONGLONG last) override;

private:
    IWavePane* m_pane;
    ILogicPlug* m_plug;
    int m_height = kDefaultWaveRowHeight;
    CString m_name;
    int m_tag;
    BOOL m_selected = FALSE;
};
