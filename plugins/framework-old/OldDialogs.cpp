#include "framework-old/OldDialogs.h"

#include "platform/core/Trace.h"

void COldSetupDlg::OnOK()
{
    if (!UpdateData(TRUE)) {
        VYN_TRACE("plug", "settings not confirmed: a control holds an invalid value");
        return;
    }
    ShowWindow(SW_HIDE);
    if (m_confirmed) m_confirmed();
}
