#pragma once
// Services the windows use that tests replace: message boxes, file and folder choosers, the
// colour dialog. Message boxes may be asked for from any thread; they show on the UI thread.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"

class CWnd;

constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10,
               MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
               MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON2 = 0x100, MB_TOPMOST = 0x40000;

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_ENABLETEMPLATE = 0x40, OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800,
                OFN_FILEMUSTEXIST = 0x1000, OFN_EXPLORER = 0x80000;
constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_ANYCOLOR = 0x100;

namespace vyn::ui {

struct MessageBoxRequest {
    HWND owner = nullptr;
    CString text;
    CString caption;
    UINT type = MB_OK;
};

struct FileDialogRequest {
    bool open = true;
    CString title;
    CString filter;      // "Name|*.ext;*.ex2|All|*.*||"
    CString defaultExt;  // without the dot
    CString fileName;    // initial name or path
    CString initialDir;
    DWORD flags = 0;
    UINT extraTemplateId = 0;  // a child dialog shown inside the chooser (OFN_ENABLETEMPLATE)
    int filterIndex = 1;
    // Set by CFileDialog while it asks. embedExtra builds the extra child dialog inside `host`, a
    // window the chooser shows below its file list, and returns it. acceptNames adds the default
    // extension and asks the program whether the names stand; a service that calls it itself (so
    // the extra controls are still there, and a refusal keeps the chooser open) returns true only
    // after it agreed. A service that does not call it has the names checked after it returns.
    std::function<CWnd*(CWnd& host)> embedExtra;
    std::function<bool(const std::vector<CString>& paths)> acceptNames;
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Returns IDOK, IDCANCEL, IDYES, IDNO, ... Called on the UI thread.
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // Fills `path` (or several paths) and returns true when the user chose.
    virtual bool ChooseFile(const FileDialogRequest& request, std::vector<CString>& paths, int& filterIndex) = 0;
    virtual bool ChooseFolder(HWND owner, const CString& title, CString& folder) = 0;
    virtual bool ChooseColour(HWND owner, COLORREF initial, DWORD flags, COLORREF& chosen) = 0;
};

// A file extension as callers give a chooser its default one ("bmp", ".bmp" or the filter's pattern
// "*.bmp"), bare: "bmp".
PLATFORM_API CString BareExtension(const CString& extension);

// The service in use (the desktop's dialogs unless a test set another); returns the previous one.
PLATFORM_API IDialogService* SetDialogService(IDialogService* service);
PLATFORM_API IDialogService& DialogService();

}  // namespace vyn::ui

PLATFORM_API int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
PLATFORM_API int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of a string resource of the calling module.
PLATFORM_API int AfxMessageBoxFrom(HINSTANCE module, UINT textId, UINT type = MB_OK);
inline int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT = 0)
{
    return AfxMessageBoxFrom(AfxGetResourceHandle(), textId, type);
}
PLATFORM_API CString AfxGetAppName();
PLATFORM_API void AfxSetAppName(LPCTSTR name);

// The chooser's window is the extra child dialog of SetTemplate, when there is one: its
// OnInitDialog, controls and command handlers work as in any embedded dialog.
class PLATFORM_API CFileDialog : public CDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
    ~CFileDialog() override;
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    std::vector<CString> GetPathNames() const { return m_paths; }
    int GetFilterIndex() const { return m_request.filterIndex; }
    void SetInitialDir(LPCTSTR folder) { m_request.initialDir = folder ? folder : ""; }
    void SetTitle(LPCTSTR title) { m_request.title = title ? title : ""; }
    // The child template comes from the calling module's resources (inline: the caller's module).
    void SetTemplate(UINT childTemplateId)
    {
        m_request.extraTemplateId = childTemplateId;
        m_request.flags |= OFN_ENABLETEMPLATE;
        m_hTemplateModule = AfxGetResourceHandle();
    }

protected:
    // The chosen name may be refused: TRUE sends the user back to the chooser.
    virtual BOOL OnFileNameOK();

private:
    CWnd* EmbedExtra(CWnd& host);
    bool AcceptNames(const std::vector<CString>& paths);

    vyn::ui::FileDialogRequest m_request;
    std::vector<CString> m_paths;
    bool m_namesAccepted = false;
};

PLATFORM_API BOOL AfxBrowseForFolder(CWnd* owner, LPCTSTR title, CString& folder);

class PLATFORM_API CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog();
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_colour; }

private:
    COLORREF m_colour;
    DWORD m_flags;
    CWnd* m_parent;
};
