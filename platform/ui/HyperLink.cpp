// The hyperlink control and the opener of addresses behind it.
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "platform/ui/CDC.h"
#include "platform/ui/HyperLink.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CHyperLink -------------------------------------------------------------------------------
namespace vyn::ui {
namespace {
// Shows a label styled as a link and opens its address on a click. The mouse-up handler mapped in
// CreateWidget runs Click, which gets the address from GetURL and passes it to OpenUrl, and that
// calls the opener SetUrlOpener last installed, the desktop's at first.
bool DesktopOpen(const CString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(url))); }
UrlOpener g_urlOpener = &DesktopOpen;
}  // namespace
// Null brings back DesktopOpen, so g_urlOpener is never null and OpenUrl can call it unchecked.
UrlOpener SetUrlOpener(UrlOpener opener) { return std::exchange(g_urlOpener, opener ? opener : &DesktopOpen); }
bool OpenUrl(const CString& url) { return g_urlOpener(url); }
}  // namespace vyn::ui

BOOL CHyperLink::Create(LPCTSTR text, LPCTSTR url, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    m_url = url ? url : "";
    return CWnd::Create(nullptr, text, style | WS_CHILD, rect, parent, id);
}

QWidget* CHyperLink::CreateWidget(DWORD, DWORD, QWidget* parentWidget)
{
    auto* label = new QLabel(parentWidget);
    label->setStyleSheet("color: #0000ee; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    MapMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM) {
        Click();
        return LRESULT(0);
    });
    return label;
}

void CHyperLink::SetURL(LPCTSTR url) { m_url = url ? url : ""; }
CString CHyperLink::GetURL() const
{
    // A link without an address of its own uses its window text as one.
    if (!m_url.IsEmpty()) return m_url;
    CString text;
    GetWindowText(text);
    return text;
}

void CHyperLink::Click()
{
    if (m_open) OpenUrl(GetURL());
    // The parent is notified even when m_open is off and nothing was opened.
    NotifyParent(this, STN_CLICKED);
}
