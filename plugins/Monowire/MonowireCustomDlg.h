#pragma once
// CCustomDlg: the 1-Wire custom timing set: six limits (low, high and total time, each a minimum
// and a maximum) of the six pulse kinds reset, response, write 0, write 1, read 0 and read 1, as
// time texts ("480us"; empty: not checked). It reads and writes the settings' custom timing
// document, starts from the standard set when there is none, and imports and exports such
// documents as XML files.
#include <array>

#include "ILogicPlug.h"
#include "MonowireSettings.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"

class CCustomDlg : public CDialog {
public:
    static constexpr int kRows = 6;
    static constexpr int kColumns = 6;  // lmin, lmax, hmin, hmax, min, max
    using Texts = std::array<std::array<CString, kColumns>, kRows>;

    explicit CCustomDlg(CWnd* parent);
    void SetSettings(CMonowireSettings* settings, int language)
    {
        m_settings = settings;
        m_language = language;
    }
    static void RegisterTemplate(HINSTANCE module);

    // The rows from a timing document, taken by position (first and second child of the first
    // three datasets); FALSE for a text that is no XML document.
    BOOL ParseTimingXml(const CString& text);
    // The texts as a timing document, with the XML header.
    void BuildTimingXml(CString* out) const;
    // The settings' custom timing document, or the standard set when it is empty.
    BOOL LoadFromSettings();
    const Texts& GetTexts() const { return m_texts; }
    Texts& GetTexts() { return m_texts; }
    // Reads a file into the rows; FALSE with the reason.
    BOOL ImportFile(const CString& path, CString* why);
    // Writes the rows to a file; FALSE with the reason.
    BOOL ExportFile(const CString& path, CString* why) const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void OnImport();
    void OnExport();

    CMonowireSettings* m_settings = nullptr;
    int m_language = kPlugLanguageChinese;
    Texts m_texts;
    std::array<std::array<CMyStrEdit, kColumns>, kRows> m_edits;
};
