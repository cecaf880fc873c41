#pragma once
// CAliasEditDlg: the alias table editor. It edits its own copy of the rows (the caller takes them
// on OK): add, modify or remove the selected row, import and export ".als" files.
#include <memory>
#include <vector>

#include "AliasTable.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/ListCtrl.h"

namespace alias_edit_ids {
constexpr UINT kChineseTemplate = 4004;  // English: 4005
constexpr UINT kTable = 4009, kImport = 4010, kExport = 4011, kAlias = 4013, kColour = 4014, kShown = 4015,
               kPattern = 4016, kModify = 4018, kRemove = 4019, kAdd = 4020;
}  // namespace alias_edit_ids

// The ".als" file's rows into rows; FALSE with the reason (the file cannot be read, is too long,
// or its text is no table), rows then unchanged.
BOOL ImportAliasFile(const CString& path, CAliasList* rows, CString* why);
// The table text into the file; FALSE with the reason.
BOOL ExportAliasFile(const CString& path, const CAliasList& rows, CString* why);

class CAliasEditDlg : public CDialog {
public:
    CAliasEditDlg(const CAliasList& rows, int language, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);

    const CAliasList& Rows() const { return m_rows; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) override;

private:
    CListCtrl& List() const;
    void FillList();
    int Selected() const;
    CAliasEntry Working();
    void Import();
    void Export();

    CAliasList m_rows;
    int m_language;
    CAliasEntry m_working;
    CMyStrEdit m_pattern, m_alias;
    CMyColorButton m_colour;
    std::vector<std::unique_ptr<CTipHolder>> m_tips;
};
