#pragma once
// The trigger-language dialog: the document's trigger text, edited as it stands.
#include "platform/ui/CDialog.h"

class CTriggerTextDlg : public CDialog {
public:
    explicit CTriggerTextDlg(const CString& text, CWnd* parent = nullptr);
    CString m_text;  // in and out; the document keeps at most its buffer's length

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
