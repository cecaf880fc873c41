#pragma once
// Driving the setup sheet's windows as a user does: combo choices with their notice, a click on a
// report cell, typing a bus name into the cell being edited.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "document/VynTraceDoc.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "setup/SetupSheetWindow.h"

namespace vyn::testing {

inline void Choose(CWnd& dialog, UINT id, const char* text)
{
    auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(combo, nullptr) << id;
    const int index = combo->FindStringExact(-1, text);
    ASSERT_GE(index, 0) << text;
    combo->SetCurSel(index);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
}

inline void ClickCell(CReportControl& report, int row, int column, UINT message = WM_LBUTTONDOWN)
{
    const CRect cell = report.GetCellRect(row, column);
    vyn::testkit::SendMouse(report, message, cell.CenterPoint());
}

// The report column of a channel on the bus page, or -1.
inline int ColumnOfChannel(CBusPage& page, int channel)
{
    for (int column = kFirstChannelColumn; column < page.Model().GetColumnCount(); ++column) {
        if (page.Model().ChannelOfColumn(column) == channel) return column;
    }
    return -1;
}

// Insert, type the name, tick the channels.
inline void AddBus(CBusPage& page, const char* name, std::initializer_list<int> channels)
{
    vyn::testkit::Click(page, IDC_BUS_INSERT);
    CWnd* edit = page.Report().GetInplaceEdit();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText(name);
    page.Report().CommitEdit();
    const int row = page.Report().GetRowCount() - 1;
    for (int channel : channels)
        ClickCell(page.Report(), row, ColumnOfChannel(page, channel));
}

// The trigger tree's item of that item data, or null.
inline HTREEITEM FindTreeItem(CTreeCtrl& tree, int itemData)
{
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM from) -> HTREEITEM {
        for (HTREEITEM item = from; item; item = tree.GetNextSiblingItem(item)) {
            if (static_cast<int>(tree.GetItemData(item)) == itemData) return item;
            if (HTREEITEM found = find(tree.GetChildItem(item))) return found;
        }
        return nullptr;
    };
    return find(tree.GetRootItem());
}

inline void SelectTreeItem(CTriggerRootDlg& page, int itemData)
{
    HTREEITEM item = FindTreeItem(*page.Tree(), itemData);
    ASSERT_NE(item, nullptr) << itemData;
    page.Tree()->SelectItem(item);
}

// The sheet's English texts from this source tree's fragments, joined into the installation's
// language file as the program joins them, and the English code page.
inline void UseEnglish(const std::string& programFolder)
{
    std::ofstream joined(programFolder + "/English.lang");
    for (const char* fragment :
         {VYN_SOURCE_DIR "/app/setup/English.lang", VYN_SOURCE_DIR "/app/triggeredit/English.lang"})
        joined << std::ifstream(fragment).rdbuf() << "\n";
    joined.close();
    CString error;
    EXPECT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), (programFolder + "/English.lang").c_str(), &error))
        << error.GetString();
    SetProgramCodePage(1252);
}

}  // namespace vyn::testing
