/*
 * One DDX_Text call serves both directions: m_text fills the edit control on opening and takes its
 * text back on OK.
 */
#include "TriggerTextDlg.h"

#include "ShellIds.h"
#include "ShellResources.h"

CTriggerTextDlg::CTriggerTextDlg(const CString& text, CWnd* parent)
    : CDialog(IDD_TRIGGER_TEXT, parent, AfxGetInstanceHandle()),
      m_text(text)
{
    RegisterShellResources();
}

void CTriggerTextDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, IDC_TRIGGER_TEXT, m_text); }
