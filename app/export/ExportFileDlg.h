#pragma once
// CFileDialogEx: the save dialog of the two export commands, with the range (by marks or by time)
// and, for CSV, the table's form below the file list (child template 205).
#include <vector>

#include "export/ExportWriters.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Services.h"

inline constexpr UINT IDD_EXPORT_RANGE = 205;
inline constexpr UINT IDC_EXPORT_FROM_TIME = 1013;
inline constexpr UINT IDC_EXPORT_TO_TIME = 1014;
inline constexpr UINT IDC_EXPORT_BY_TIME = 1019;
inline constexpr UINT IDC_EXPORT_BY_MARKS = 1020;
inline constexpr UINT IDC_EXPORT_FORMAT_FIRST = 1021;  // 1021 to 1023: the three CSV forms
inline constexpr UINT IDC_EXPORT_FROM_MARK = 1026;
inline constexpr UINT IDC_EXPORT_TO_MARK = 1027;
inline constexpr UINT IDC_EXPORT_FROM_UNIT = 1029;
inline constexpr UINT IDC_EXPORT_TO_UNIT = 1030;
inline constexpr UINT ID_EXPORT_BINARY = 32856;
inline constexpr UINT ID_EXPORT_CSV = 32857;
// The first entries of the start-mark and end-mark lists, before the marks.
inline constexpr UINT IDS_EXPORT_DATA_START = 62181;
inline constexpr UINT IDS_EXPORT_DATA_END = 62182;

class CFileDialogEx : public CFileDialog {
public:
    CFileDialogEx(ExportSettings& settings, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;

private:
    // The range's radios, and which of its fields take input; the form's radios are the user's.
    void UpdateControls();
    LONGLONG ReadTime(UINT editId, UINT unitId);
    // The mark lists' entries as ExportSettings numbers them (0 the start or end of the data, n
    // mark n-1): the marks that mark a sample.
    static std::vector<int> OfferedMarks(const WaveMarkArray* marks);
    int EntryOfMark(int mark) const;
    int MarkOfEntry(int entry) const;

    ExportSettings& m_settings;
    int m_rangeMode;
    CComboBox m_fromMark, m_toMark, m_fromUnit, m_toUnit;
    std::vector<int> m_markOfEntry;
};

// The export commands: the save dialog, then the progress dialog writing the chosen file.
void RunExportCommand(ExportSettings& settings, const ExportCapture& capture, const WaveMarkArray* marks, bool csv,
                      CWnd* parent = nullptr);

void RegisterExportRangeDialog();
