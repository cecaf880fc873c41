#pragma once
// Links in dialogs, and opening addresses with the desktop's programs.
#include "platform/ui/CWnd.h"

// A link: clicking it opens the address (through the URL service) and notifies STN_CLICKED,
// which reaches the dialog as the command of the link's id.
class PLATFORM_API CHyperLink : public CWnd {
public:
    // Takes the window's Create: its first two arguments are the link's text and address.
    BOOL Create(LPCTSTR text, LPCTSTR url, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void SetURL(LPCTSTR url);
    CString GetURL() const;
    void Click();
    // FALSE: the link opens nothing itself and only tells its dialog (which composes a mail, say).
    void EnableShellExecute(BOOL enable) { m_open = enable != FALSE; }

protected:
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;

private:
    CString m_url;
    bool m_open = true;
};

namespace vyn::ui {
// Opening addresses and files with the desktop's programs; tests replace it.
using UrlOpener = bool (*)(const CString& url);
PLATFORM_API UrlOpener SetUrlOpener(UrlOpener opener);
PLATFORM_API bool OpenUrl(const CString& url);
}  // namespace vyn::ui
