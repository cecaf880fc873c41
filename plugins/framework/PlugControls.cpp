/*
 * Gives dialog controls lazy tooltips, numeric input checking and a custom-painted label. Mouse
 * moves reach a tooltip through Relay only while a tip is set. Each typed character is applied
 * first and then judged by CheckNumText, which also yields the edit's value.
 */
#include "framework/PlugControls.h"

#include <cctype>

#include "platform/ui/CDC.h"
#include "platform/ui/Resources.h"

void CTipHolder::SetTipText(CWnd& control, const char* text, BOOL activate)
{
    // Clearing only drops the flag: the tooltip window is kept for a later text, and Relay stops
    // forwarding to it.
    if (text == nullptr) {
        m_tipSet = false;
        return;
    }
    if (!m_tip) {
        m_tip = std::make_unique<CToolTipCtrl>();
        m_tip->Create(&control);
        m_tip->SetMaxTipWidth(m_maxWidth);
        m_tip->Activate(FALSE);
    }
    // The tool is added once and afterwards only its text changes, so repeated calls never pile up
    // tools.
    if (m_tip->GetToolCount() == 0)
        m_tip->AddTool(&control, text);
    else
        m_tip->UpdateTipText(text, &control);
    m_text = text;
    m_tipSet = true;
    m_tip->Activate(activate);
}

void CTipHolder::SetTipFromResource(CWnd& control, UINT id, BOOL activate)
{
    m_tipId = id;
    CString text;
    if (text.LoadString(id) && !text.IsEmpty()) SetTipText(control, text, activate);
}

void CTipHolder::Relay(MSG* msg)
{
    if (m_tipSet && m_tip && msg != nullptr && msg->message == WM_MOUSEMOVE) m_tip->RelayEvent(msg);
}

BOOL CheckNumText(const CString& text, int bits, int* value)
{
    const bool hex = text.GetLength() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text.GetLength() == 2) return TRUE;  // the user is still typing the digits
    const int first = hex ? 2 : 0;
    const unsigned radix = hex ? 16 : 10;
    // A field of n bits holds values below 2^n; wider fields are capped at 32 bits.
    const unsigned long long limit = bits >= 32 ? (1ull << 32) : (1ull << (bits > 0 ? bits : 0));
    unsigned long long parsed = 0;
    for (int i = first; i < text.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return FALSE;
        const unsigned digit = std::isdigit(c) ? c - '0' : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        parsed = parsed * radix + digit;
        // With 8 bits the limit is 256: "255" and "0xFF" pass, "256" fails. Testing after each
        // digit keeps parsed below 2^32, so the next multiplication cannot overflow 64 bits
        // however long the text is.
        if (parsed >= limit) return FALSE;
    }
    *value = static_cast<int>(parsed);
    return TRUE;
}

void CMyNumEdit::OnChar(UINT, UINT, UINT)
{
    CString before;
    GetWindowText(before);
    int selStart = 0, selEnd = 0;
    GetSel(selStart, selEnd);
    // Text and selection must be read before this call, because it changes both.
    Default();
    CString after;
    GetWindowText(after);
    if (CheckNumText(after, bits, &value)) return;
    SetWindowText(before);
    // Replacing the text moves the caret, so the selection is restored last.
    SetSel(selStart, selEnd);
}

void CMyStatic::SetText(const CString& text)
{
    ShowWindow(SW_SHOW);
    m_text = text;
    Invalidate();
}

void CMyStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "宋体");
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    CFont* previous = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 0));
    dc.DrawText(m_text, &client, DT_CENTER | DT_TOP);
    // The local font must leave the device context before it is destroyed.
    dc.SelectObject(previous);
}
