#pragma once
// CWaveRowFields: what every display row keeps for IWaveRow (height, name, tag, selection and
// kind). The display's rows and the plug-in host's rows derive from it and add their drawing.
#include <utility>

#include "IWaveRow.h"

class CWaveRowFields : public IWaveRow {
public:
    explicit CWaveRowFields(int kind = kWaveRowPlug, CString name = {}, int tag = 0)
        : m_kind(kind),
          m_tag(tag),
          m_name(std::move(name))
    {}

    int GetHeight() override { return m_height; }
    void SetHeight(int height) override { m_height = height; }
    CString GetName() override { return m_name; }
    void SetName(CString name) override { m_name = std::move(name); }
    int GetTag() override { return m_tag; }
    void SetTag(int tag) override { m_tag = tag; }
    BOOL IsSelected() override { return m_selected; }
    void SetSelected(BOOL selected) override { m_selected = selected; }
    int GetKind() override { return m_kind; }

protected:
    int m_kind;
    int m_height = kDefaultWaveRowHeight;
    int m_tag;
    CString m_name;
    BOOL m_selected = FALSE;
};
