#pragma once
// What both acquisition settings pages share as windows: a Chinese template 2000 and an English
// template 2001 registered in the driver's own module, and creation as a child of the host's page
// or, when the host gives no parent, as a window of its own.
#include "platform/ui/CDialog.h"
#include "platform/ui/Resources.h"

namespace gen2 {

// A control of a page template; the layer lays it out.
inline vyn::ui::DialogControl PageControl(UINT id, vyn::ui::ControlKind kind, const char* text = "", DWORD style = 0)
{
    return vyn::ui::DialogControl{id, kind, text, style, {}};
}

class CSettingsPage : public CDialog {
public:
    static constexpr UINT kChineseTemplate = 2000;
    static constexpr UINT kEnglishTemplate = 2001;
    using TemplateBuilder = vyn::ui::DialogTemplate (*)(bool chinese);

    explicit CSettingsPage(TemplateBuilder builder);
    // Template 2000 for code page 936, else 2001.
    BOOL CreatePage(CWnd* parent, int codePage);
    bool Chinese() const { return m_nIDTemplate == kChineseTemplate; }

private:
    HINSTANCE Module() const;
    TemplateBuilder m_builder;
};

}  // namespace gen2
