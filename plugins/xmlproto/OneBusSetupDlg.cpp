/*
 * Edits two integers owned by the caller, the bus index and the decoded row's position, and so
 * needs both to outlive the dialog. The position is held meanwhile as a before/after choice in
 * m_after and turned back into a row number only by ConfirmBus. The data exchange writes the bus
 * index straight to the caller's field, which is where the later checks read it.
 */
#include "OneBusSetupDlg.h"

#include "framework/PlugDialogs.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

COneBusSetupDlg::COneBusSetupDlg(const PlugCaptureInfo* info, int* busIndex, int* rowPosition, int language,
                                 UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_info(info),
      m_busIndex(busIndex),
      m_rowPosition(rowPosition),
      m_language(language),
      m_after(*rowPosition != *busIndex ? 1 : 0)
{}

CString COneBusSetupDlg::BusRefusal(int busIndex, const PlugCaptureInfo* info, int language)
{
    CString why;
    if (info == nullptr || info->Buses == nullptr) return why;  // checked when decoding
    const bool chinese = language == kPlugLanguageChinese;
    const PlugBusArray& buses = *info->Buses;
    // Also catches -1, a list without a selection. Messages count from 1: index 3 among 3 buses is
    // reported as number 4.
    if (busIndex < 0 || static_cast<size_t>(busIndex) >= buses.size()) {
        if (chinese)
            why.Format("数据线：所选总线（第%d条）不存在，当前只有%zu条总线。", busIndex + 1, buses.size());
        else
            why.Format("data line: the chosen bus (number %d) does not exist; the capture has %zu buses.", busIndex + 1,
                       buses.size());
        return why;
    }
    const PlugBusEntry& bus = buses[static_cast<size_t>(busIndex)];
    const int channels = static_cast<int>(bus.Mask.count());
    if (channels == 1) return why;
    if (chinese)
        why.Format("数据线：总线“%s”有%d个通道，需要1个通道。", bus.Name.GetString(), channels);
    else
        why.Format("data line: the bus \"%s\" has %d channels; it needs 1.", bus.Name.GetString(), channels);
    return why;
}

void COneBusSetupDlg::ExchangeBus(CDataExchange* dx, UINT busId, UINT positionId)
{
    // Kept for OnBusCommand, which can't recognise the bus list's command before the first
    // exchange.
    m_busId = busId;
    DDX_Control(dx, static_cast<int>(busId), m_bus);
    DDX_Control(dx, static_cast<int>(positionId), m_position);
    DDX_CBIndex(dx, static_cast<int>(busId), *m_busIndex);
    DDX_CBIndex(dx, static_cast<int>(positionId), m_after);
}

void COneBusSetupDlg::FillBusLists() { FillBusCombo(m_info, m_bus, m_position, m_language); }

BOOL COneBusSetupDlg::OnBusCommand(UINT id, UINT code)
{
    if (id != m_busId || code != CBN_SELCHANGE) return FALSE;
    // Reads both lists before the position list is refilled for the new bus, so that m_after still
    // holds the user's choice to select again below.
    UpdateData(TRUE);
    if (m_info != nullptr && m_info->Buses != nullptr && *m_busIndex >= 0 &&
        static_cast<size_t>(*m_busIndex) < m_info->Buses->size()) {
        FillRowPositions(m_position, (*m_info->Buses)[static_cast<size_t>(*m_busIndex)].Name, m_language);
        m_position.SetCurSel(m_after);
    }
    return TRUE;
}

// Works on the values of the last exchange, so UpdateData(TRUE) has to come first. For bus 2 the
// row becomes 2 (before) or 3 (after), which the constructor reads back by comparing the two. A
// refusal leaves the row position unchanged.
BOOL COneBusSetupDlg::ConfirmBus()
{
    const CString why = BusRefusal(*m_busIndex, m_info, m_language);
    if (!why.IsEmpty()) {
        VYN_TRACE("plug", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    *m_rowPosition = *m_busIndex + (m_after == 1 ? 1 : 0);
    return TRUE;
}

void COneBusSetupDlg::BrowseCsvPath(CString* path, const CString& defaultPath)
{
    // Takes in what the user has typed so far; the UpdateData(FALSE) at the end would otherwise
    // overwrite it with older values. Cancelling keeps the path, though an empty one still becomes
    // the default.
    UpdateData(TRUE);
    CFileDialog chooser(FALSE, "csv", *path, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "CSV Files (*.csv)|*.csv||", this);
    if (chooser.DoModal() == IDOK) *path = chooser.GetPathName();
    if (path->IsEmpty()) *path = defaultPath;
    UpdateData(FALSE);
}
