/*
 * Lets the user choose file, range and CSV form for an export, then hands the choice to the
 * progress dialog. The range panel is described in code, registered once and attached to the file
 * dialog as a child template. One ExportSettings object carries everything: RunExportCommand fills
 * in the marks, the sample rate and the kind of file, OnInitDialog shows what the object holds,
 * and OnFileNameOK writes the controls back into it. Because the caller owns that object, an
 * accepted choice is there again at the next export.
 */
#include "export/ExportFileDlg.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "export/ProgressDlg.h"
#include "platform/ui/Resources.h"

namespace {
// ReadTime appends the chosen entry to the typed number, so each text here must be a unit
// ParseTimeText knows. "s" has to stay first: OnInitDialog writes the times in seconds and selects
// entry 0.
constexpr const char* kUnits[] = {"s", "ms", "us", "ns"};
constexpr UINT kExportSettingsGroup = 1076;  // the group has no id of its own; one to hide it by

CString ExportString(UINT id) { return LoadModuleString(id); }
}  // namespace

// Each dialog constructed calls this, and call_once makes the later calls do nothing, so the
// template and strings are registered a single time per process.
void RegisterExportRangeDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using vyn::ui::ControlKind;
        // WS_GROUP on the first radio of each set keeps the two range radios and the three form
        // radios in separate groups. The ids within a set must also stay consecutive, since
        // CheckRadioButton is given only the first and the last.
        vyn::ui::DialogTemplate t;
        t.style = WS_CHILD;
        t.width = 566;
        t.height = 190;
        // Two rows of the range, marks above times, each time with its unit beside it. A time box
        // holds the longest time it is given whole ("8388608.000000", positions without a time
        // base), in either language's font.
        t.controls = {
            {1074, ControlKind::GroupBox, "范围设置", 0, {0, 0, 566, 90}},
            {IDC_EXPORT_BY_MARKS, ControlKind::RadioButton, "标签", WS_GROUP | WS_TABSTOP, {12, 24, 96, 44}},
            {1072, ControlKind::Static, "从", 0, {100, 26, 140, 44}},
            {IDC_EXPORT_FROM_MARK, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP, {144, 22, 328, 46}},
            {1073, ControlKind::Static, "到", 0, {336, 26, 366, 44}},
            {IDC_EXPORT_TO_MARK, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP, {370, 22, 554, 46}},
            {IDC_EXPORT_BY_TIME, ControlKind::RadioButton, "时间", 0, {12, 58, 96, 78}},
            {1070, ControlKind::Static, "从", 0, {100, 60, 140, 78}},
            {IDC_EXPORT_FROM_TIME, ControlKind::Edit, "", WS_TABSTOP, {144, 56, 264, 80}},
            {IDC_EXPORT_FROM_UNIT, ControlKind::ComboDropList, "", WS_TABSTOP, {268, 56, 328, 80}},
            {1071, ControlKind::Static, "到", 0, {336, 60, 366, 78}},
            {IDC_EXPORT_TO_TIME, ControlKind::Edit, "", WS_TABSTOP, {370, 56, 490, 80}},
            {IDC_EXPORT_TO_UNIT, ControlKind::ComboDropList, "", WS_TABSTOP, {494, 56, 554, 80}},
            {kExportSettingsGroup, ControlKind::GroupBox, "导出设置", 0, {0, 96, 566, 188}},
            {IDC_EXPORT_FORMAT_FIRST,
             ControlKind::RadioButton,
             "不压缩，导出时间",
             WS_GROUP | WS_TABSTOP,
             {12, 118, 554, 138}},
            {IDC_EXPORT_FORMAT_FIRST + 1, ControlKind::RadioButton, "不压缩，不导出时间", 0, {12, 140, 554, 160}},
            {IDC_EXPORT_FORMAT_FIRST + 2, ControlKind::RadioButton, "压缩，导出时间", 0, {12, 162, 554, 182}},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_EXPORT_RANGE, t);
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {{IDS_EXPORT_DATA_START, "数据开始"}, {IDS_EXPORT_DATA_END, "数据结束"}});
    });
}

// The settings must already say whether this is a CSV export, as the extension and filter are
// picked from them here. The object is held by reference and has to outlive the dialog. Range
// clicks change m_rangeMode alone, so cancelling keeps the mode of the last export.
CFileDialogEx::CFileDialogEx(ExportSettings& settings, CWnd* parent)
    : CFileDialog(FALSE, settings.IsCsv ? "csv" : "bin", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  settings.IsCsv ? "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||"
                                 : "Binary Files(*.bin)|*.bin|All Files(*.*)|*.*||",
                  parent),
      m_settings(settings),
      m_rangeMode(settings.RangeMode)
{
    // Registration comes first so that the template exists before SetTemplate names it.
    RegisterExportRangeDialog();
    SetTemplate(IDD_EXPORT_RANGE);
    MapCommand(IDC_EXPORT_BY_TIME, [this] {
        m_rangeMode = kRangeByTime;
        UpdateControls();
    });
    MapCommand(IDC_EXPORT_BY_MARKS, [this] {
        m_rangeMode = kRangeByMarks;
        UpdateControls();
    });
}

BOOL CFileDialogEx::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    // The form radios are hidden but still checked further down, so OnFileNameOK reads the same
    // form back and a binary export does not lose the CSV choice.
    if (!m_settings.IsCsv)  // the binary export has no form to choose
        for (UINT id :
             {kExportSettingsGroup, IDC_EXPORT_FORMAT_FIRST, IDC_EXPORT_FORMAT_FIRST + 1, IDC_EXPORT_FORMAT_FIRST + 2})
            if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->ShowWindow(SW_HIDE);
    // The combo members need their windows before the InsertString and SetCurSel calls below can
    // reach the lists.
    m_fromMark.SubclassDlgItem(IDC_EXPORT_FROM_MARK, this);
    m_toMark.SubclassDlgItem(IDC_EXPORT_TO_MARK, this);
    m_fromUnit.SubclassDlgItem(IDC_EXPORT_FROM_UNIT, this);
    m_toUnit.SubclassDlgItem(IDC_EXPORT_TO_UNIT, this);
    UpdateControls();
    // The form is checked once, from the last export: a click on a range changes the range alone.
    CheckRadioButton(IDC_EXPORT_FORMAT_FIRST, IDC_EXPORT_FORMAT_FIRST + 2,
                     IDC_EXPORT_FORMAT_FIRST + static_cast<UINT>(std::clamp(m_settings.CsvFormat, 0, 2)));
    // InsertString with -1 appends without sorting. Entry 0 is the start or end of the data, and
    // the order must match m_markOfEntry, which translates list entries to mark numbers.
    m_fromMark.InsertString(-1, ExportString(IDS_EXPORT_DATA_START));
    m_toMark.InsertString(-1, ExportString(IDS_EXPORT_DATA_END));
    m_markOfEntry = OfferedMarks(m_settings.Marks);
    for (size_t entry = 1; entry < m_markOfEntry.size(); ++entry) {
        const CString& name = (*m_settings.Marks)[static_cast<size_t>(m_markOfEntry[entry] - 1)].name;
        m_fromMark.InsertString(-1, name);
        m_toMark.InsertString(-1, name);
    }
    m_fromMark.SetCurSel(EntryOfMark(m_settings.FromMark));
    m_toMark.SetCurSel(EntryOfMark(m_settings.ToMark));
    for (const char* unit : kUnits) {
        m_fromUnit.InsertString(-1, unit);
        m_toUnit.InsertString(-1, unit);
    }
    m_fromUnit.SetCurSel(0);
    m_toUnit.SetCurSel(0);
    // Without a time base the range cannot be given by time; the edits then show positions.
    const double rate = std::fabs(m_settings.SampleRate) < 0.001f ? 1.0 : m_settings.SampleRate;
    CString text;
    // Stored positions become seconds: position 500000 at 1000000 samples per second shows as
    // "0.500000".
    text.Format("%f", static_cast<double>(m_settings.FromPos) / rate);
    SetDlgItemText(IDC_EXPORT_FROM_TIME, text);
    text.Format("%f", static_cast<double>(m_settings.ToPos) / rate);
    SetDlgItemText(IDC_EXPORT_TO_TIME, text);
    return TRUE;
}

// Runs at start-up and after each range click, so the fields that take input follow m_rangeMode.
// Only the chosen range's fields are enabled, yet the disabled ones keep their contents and are
// still read on acceptance.
void CFileDialogEx::UpdateControls()
{
    const bool byTime = m_rangeMode == kRangeByTime;
    GetDlgItem(IDC_EXPORT_BY_TIME)->EnableWindow(std::fabs(m_settings.SampleRate) >= 0.001f);
    CheckRadioButton(IDC_EXPORT_BY_TIME, IDC_EXPORT_BY_MARKS, byTime ? IDC_EXPORT_BY_TIME : IDC_EXPORT_BY_MARKS);
    for (UINT id : {IDC_EXPORT_FROM_TIME, IDC_EXPORT_TO_TIME, IDC_EXPORT_FROM_UNIT, IDC_EXPORT_TO_UNIT})
        GetDlgItem(static_cast<int>(id))->EnableWindow(byTime);
    for (UINT id : {IDC_EXPORT_FROM_MARK, IDC_EXPORT_TO_MARK})
        GetDlgItem(static_cast<int>(id))->EnableWindow(!byTime);
}

// Number and unit are joined into one text for ParseTimeText, and the seconds are multiplied by
// the sample rate. "250" with "ms" at 1000000 samples per second gives 0.25 s and position 250000.
// The cast drops a fraction of a sample. Text without a readable number gives 0, which
// GetExportRange takes as the end of the capture when it stands in the end field.
LONGLONG CFileDialogEx::ReadTime(UINT editId, UINT unitId)
{
    CString number, unit;
    GetDlgItemText(static_cast<int>(editId), number);
    GetDlgItemText(static_cast<int>(unitId), unit);
    double seconds = 0;
    ParseTimeText(number + unit, &seconds);  // an unreadable text gives what was read
    return static_cast<LONGLONG>(static_cast<double>(m_settings.SampleRate) * seconds);
}

// Builds the table from list entry to mark number, where number n is the mark at index n-1. With
// three marks of which the first holds no sample, the result is {0, 2, 3}: entry 1 is the mark at
// index 1. A null array leaves just the entry for the start or end of the data.
std::vector<int> CFileDialogEx::OfferedMarks(const WaveMarkArray* marks)
{
    // The trigger mark of a capture without a trigger marks no sample: no range starts or ends there.
    std::vector<int> offered = {0};
    if (marks)
        for (const size_t i : MarksOnSamples(*marks))
            offered.push_back(static_cast<int>(i) + 1);
    return offered;
}

int CFileDialogEx::EntryOfMark(int mark) const
{
    // A mark not offered (the last export's, on another capture) leaves the start or end of the data.
    const auto found = std::find(m_markOfEntry.begin(), m_markOfEntry.end(), mark);
    return found == m_markOfEntry.end() ? 0 : static_cast<int>(found - m_markOfEntry.begin());
}

// The inverse of EntryOfMark. A list with nothing selected reports a negative index, which becomes
// 0 like any other entry outside the table.
int CFileDialogEx::MarkOfEntry(int entry) const
{
    return entry > 0 && entry < static_cast<int>(m_markOfEntry.size()) ? m_markOfEntry[static_cast<size_t>(entry)] : 0;
}

// The controls are read here because their windows are gone once DoModal returns. Both kinds of
// range are stored whichever is chosen, so the next dialog can show both again; RangeMode decides
// which one counts.
BOOL CFileDialogEx::OnFileNameOK()
{
    m_settings.RangeMode = m_rangeMode;
    m_settings.FromMark = MarkOfEntry(m_fromMark.GetCurSel());
    m_settings.ToMark = MarkOfEntry(m_toMark.GetCurSel());
    m_settings.CsvFormat = 0;
    for (int form = 0; form < 3; ++form)
        if (IsDlgButtonChecked(static_cast<int>(IDC_EXPORT_FORMAT_FIRST) + form)) m_settings.CsvFormat = form;
    m_settings.FromPos = ReadTime(IDC_EXPORT_FROM_TIME, IDC_EXPORT_FROM_UNIT);
    m_settings.ToPos = ReadTime(IDC_EXPORT_TO_TIME, IDC_EXPORT_TO_UNIT);
    return CFileDialog::OnFileNameOK();
}

void RunExportCommand(ExportSettings& settings, const ExportCapture& capture, const WaveMarkArray* marks, bool csv,
                      CWnd* parent)
{
    // These three must be set before the dialog is constructed, since its constructor and
    // OnInitDialog read them. The mark array is only pointed to and must stay alive while the
    // settings are used.
    settings.Marks = marks;
    settings.SampleRate = capture.sampleRate;
    settings.IsCsv = csv ? 1 : 0;
    CFileDialogEx chooser(settings, parent);
    // Any result but IDOK ends the command before a path is stored or a file is written.
    if (chooser.DoModal() != IDOK) return;
    settings.FilePath = chooser.GetPathName();
    CProgressDlg progress(capture, settings, parent);
    progress.DoModal();
}
