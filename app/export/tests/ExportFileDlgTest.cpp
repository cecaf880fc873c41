// The export's save dialog: its range and form settings are taken when a name is accepted.
#include <gtest/gtest.h>

#include "export/ExportFileDlg.h"
#include "platform/testkit/UiTestKit.h"

namespace {

TEST(ExportFileDlg, TakesTheRangeAndFormWithTheName)
{
    vyn::testkit::FakeDialogs dialogs;
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {400, 0, "M1", 0}};
    ExportSettings settings;
    settings.Marks = &marks;
    settings.SampleRate = 1e6f;
    settings.IsCsv = 1;
    dialogs.AnswerNextFile("/tmp/out.csv", [](CWnd& extra) {
        auto* fromMark = static_cast<CComboBox*>(vyn::testkit::FindControl(extra, IDC_EXPORT_FROM_MARK));
        auto* toMark = static_cast<CComboBox*>(vyn::testkit::FindControl(extra, IDC_EXPORT_TO_MARK));
        EXPECT_EQ(toMark->GetCount(), 3);
        CString first, last;
        fromMark->GetLBText(0, first);
        toMark->GetLBText(0, last);
        EXPECT_EQ(first, "数据开始");  // before the marks, from the string table
        EXPECT_EQ(last, "数据结束");
        EXPECT_TRUE(extra.IsDlgButtonChecked(IDC_EXPORT_BY_MARKS));
        EXPECT_TRUE(extra.IsDlgButtonChecked(IDC_EXPORT_FORMAT_FIRST + kCsvPerChange));
        vyn::testkit::Click(extra, IDC_EXPORT_BY_TIME);
        vyn::testkit::SetText(extra, IDC_EXPORT_FROM_TIME, "2");
        static_cast<CComboBox*>(vyn::testkit::FindControl(extra, IDC_EXPORT_FROM_UNIT))->SetCurSel(1);  // ms
        vyn::testkit::SetText(extra, IDC_EXPORT_TO_TIME, "1.5");
        vyn::testkit::Click(extra, IDC_EXPORT_FORMAT_FIRST + kCsvEverySample);
    });
    CFileDialogEx chooser(settings);
    ASSERT_EQ(chooser.DoModal(), IDOK);
    EXPECT_EQ(chooser.GetPathName(), "/tmp/out.csv");
    EXPECT_EQ(settings.RangeMode, kRangeByTime);
    EXPECT_EQ(settings.FromPos, 2000);   // 2 ms at 1 MHz
    EXPECT_EQ(settings.ToPos, 1500000);  // 1.5 s
    EXPECT_EQ(settings.CsvFormat, kCsvEverySample);
    EXPECT_EQ(GetExportRange(settings), std::make_pair(LONGLONG{2000}, LONGLONG{1500000}));
    ASSERT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs.FileRequests()[0].filter, "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||");
}

}  // namespace
