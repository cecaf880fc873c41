/*
 * Opens a dialog's help topic from its help commands, and on OK in the modeless settings window
 * reads the controls, hides the window and sends the confirmed notice.
 */
#include "framework-old/OldDialogs.h"

#include "framework-old/HelpTopics.h"
#include "platform/core/Trace.h"

void COldDialog::UseHelpTopic(const char* topic, UINT helpButton)
{
    const auto open = [this, topic] { OpenHelpTopic(*this, m_language, topic); };
    MapCommand(ID_HELP, open);
    if (helpButton != ID_HELP) MapCommand(helpButton, open);
}

void COldSetupDlg::OnOK()
{
    if (!UpdateData(TRUE)) {
        VYN_TRACE("plug", "settings not confirmed: a control holds an invalid value");
        return;
    }
    // Only hidden, not destroyed: the window can be shown again with its controls intact.
    ShowWindow(SW_HIDE);
    if (m_confirmed) m_confirmed();
}
