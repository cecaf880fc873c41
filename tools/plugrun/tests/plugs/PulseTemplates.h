#pragma once
// The one-button settings windows of the runner's small test plug-ins.
#include "platform/ui/Resources.h"

inline void RegisterOkDialog(UINT id, DWORD style = WS_POPUP | WS_CAPTION)
{
    vyn::ui::DialogTemplate dialog;
    dialog.caption = "Pulses";
    dialog.style = style;
    dialog.controls.push_back({IDOK, vyn::ui::ControlKind::DefPushButton, "OK"});
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), id, dialog);
}
