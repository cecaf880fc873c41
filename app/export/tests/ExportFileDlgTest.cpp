// The export's save dialog: its range and form settings are taken when a name is accepted, and the
// file written has the form the user checked, whatever range was clicked after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "export/ExportFileDlg.h"
#include "platform/core/CFile.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "testing/CaptureFixture.h"

namespace {

// While it lives, the export's progress dialog writes: its start timer fires on a fake clock.
struct ProgressWrites {
    ProgressWrites()
    {
        driver.Then([this](CWnd&) -> INT_PTR {
            clock.Advance(1);
            vyn::ui::ProcessPendingEvents();
            return IDOK;
        });
    }
    vyn::testkit::FakeClock clock;
    vyn::testkit::ModalDriver driver;
};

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

// The time boxes show the whole time they are given, in both languages' fonts: the time of a
// capture's position, or the position itself without a time base (a line edit's frame and margins
// take about 5 pixels on each side of its text). With VYN_DIALOG_PICTURES=<folder> each case is
// saved there as export-times-<n>-<language>.png.
TEST(ExportFileDlg, TheTimeBoxesShowTheirWholeTimes)
{
    constexpr int kEditTextRoom = 10;
    struct Case {
        float rate;
        LONGLONG position;
        const char* text;
    };
    const Case cases[] = {
        {2e8f, 524288, "0.002621"},         // 512K samples at 200 MHz
        {1e3f, 8388608, "8388.608000"},     // 8M samples at 1 kHz
        {0.0f, 8388608, "8388608.000000"},  // without a time base
    };
    for (const bool english : {false, true}) {
        CString error;
        if (english) {
            ASSERT_TRUE(vyn::testkit::UseEnglishTexts(VYN_SOURCE_DIR "/app/export/English.lang", &error))
                << error.GetString();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (english ? " (English)" : ""));
            vyn::testkit::FakeDialogs dialogs;
            ExportSettings settings;
            settings.SampleRate = c.rate;
            settings.FromPos = c.position;
            settings.ToPos = c.position;
            dialogs.AnswerNextFile("/tmp/out.csv", [&](CWnd& extra) {
                if (c.rate != 0.0f) vyn::testkit::Click(extra, IDC_EXPORT_BY_TIME);
                for (UINT id : {IDC_EXPORT_FROM_TIME, IDC_EXPORT_TO_TIME}) {
                    CWnd* edit = vyn::testkit::FindControl(extra, id);
                    ASSERT_NE(edit, nullptr);
                    const CString text = vyn::testkit::GetText(extra, id);
                    EXPECT_EQ(text, c.text);
                    CClientDC dc(edit);
                    CFont* previous = dc.SelectObject(edit->GetFont());
                    const int needed = dc.GetTextExtent(text).cx + kEditTextRoom;
                    dc.SelectObject(previous);
                    CRect box;
                    edit->GetClientRect(&box);
                    EXPECT_LE(needed, box.Width()) << "box " << id;
                }
                if (const char* folder = std::getenv("VYN_DIALOG_PICTURES")) {
                    const std::string name = "/export-times-" + std::to_string(&c - cases) + (english ? "-en" : "-zh");
                    extra.GetParent()->ShowWindow(SW_SHOW);
                    vyn::ui::ProcessEventsFor(200);
                    EXPECT_TRUE(vyn::testkit::RenderToPng(extra, (folder + name + ".png").c_str()));
                }
            });
            CFileDialogEx chooser(settings);
            EXPECT_EQ(chooser.DoModal(), IDOK);
        }
    }
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    vyn::ui::SetResourceLanguage(vyn::ui::kLangChinese);
}

}  // namespace

namespace {

// One thing the user does in the range and form groups: a click on a radio, or an arrow key
// pressed on it (which moves the check within its group).
struct Step {
    UINT radio;
    UINT key = 0;
};

// A user's session with the CSV export in each language: the saved form is the compressed one, the
// user checks another, then clicks a range (or moves in it with an arrow key); each step leaves the
// range and the form as the user set them, and the file written has the form checked last.
class ExportForm : public ::testing::Test {
protected:
    struct Session {
        const char* what;
        std::vector<Step> steps;
        int rangeMode;  // left checked
        int form;       // left checked; the file's
    };
    static constexpr UINT kByTime = IDC_EXPORT_BY_TIME, kByMarks = IDC_EXPORT_BY_MARKS;
    static constexpr UINT kWithTime = IDC_EXPORT_FORMAT_FIRST + kCsvEverySampleWithTime;
    static constexpr UINT kWithoutTime = IDC_EXPORT_FORMAT_FIRST + kCsvEverySample;
    static std::vector<Session> Sessions()
    {
        return {
            {"without time, then the range already checked",
             {{kWithoutTime}, {kByMarks}},
             kRangeByMarks,
             kCsvEverySample},
            {"without time, by time, with time, then an arrow key back to the marks",
             {{kWithoutTime}, {kByTime}, {kWithTime}, {kByTime, VK_UP}},
             kRangeByMarks,
             kCsvEverySampleWithTime},
        };
    }

    // Runs the export command through `session`, each step given by `act`, in the program's
    // built-in language or in English; the file written.
    using Act = std::function<void(CWnd& extra, const Step& step)>;
    std::string Export(const Session& session, bool english, const Act& act)
    {
        if (english) {
            CString error;
            EXPECT_TRUE(vyn::testkit::UseEnglishTexts(VYN_SOURCE_DIR "/app/export/English.lang", &error))
                << error.GetString();
        }
        const std::string path = folder / "out.csv";
        std::remove(path.c_str());  // each session writes it anew
        vyn::testkit::FakeDialogs dialogs;
        dialogs.AnswerNextFile(path.c_str(), [&](CWnd& extra) {
            EXPECT_EQ(vyn::testkit::GetText(extra, kWithoutTime),
                      english ? "Uncompressed, without time" : "不压缩，不导出时间");
            for (const Step& step : session.steps) {
                const UINT form = step.radio >= IDC_EXPORT_FORMAT_FIRST ? step.radio : CheckedForm(extra);
                act(extra, step);
                SCOPED_TRACE("after " + std::to_string(step.radio) + (step.key ? " and a key" : ""));
                EXPECT_EQ(CheckedForm(extra), form);
            }
            EXPECT_TRUE(extra.IsDlgButtonChecked(session.rangeMode == kRangeByTime ? kByTime : kByMarks));
        });
        ExportSettings settings;  // the form saved: compressed, with time
        RunExportCommand(settings, {capture.source, buses, 8, 1e8f}, &marks, true);
        EXPECT_EQ(settings.RangeMode, session.rangeMode);
        EXPECT_EQ(settings.CsvFormat, session.form);
        if (english) {
            vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
            vyn::ui::SetResourceLanguage(vyn::ui::kLangChinese);
        }
        return vyn::testkit::ReadFileText(path);
    }

    // The whole capture in `form`, as the export writes it.
    std::string Csv(int form)
    {
        CMemFile file;
        ExportCsv({capture.source, buses, 8, 1e8f}, 0, kEndOfCapture, form, file);
        return std::string(file.Data().begin(), file.Data().end());
    }

    static UINT CheckedForm(CWnd& extra)
    {
        return static_cast<UINT>(extra.GetCheckedRadioButton(IDC_EXPORT_FORMAT_FIRST, IDC_EXPORT_FORMAT_FIRST + 2));
    }

    vyn::testkit::TempFolder folder;
    SmallCapture capture{{{0, 1}, {3, 2}}, 5};  // the three forms differ: 5 rows with or without time, or 3
    BusArray buses{SmallCapture::Bus("A", {0, 1})};
    WaveMarkArray marks{{2, 0, " T ", 0}};
};

// Through the toolkit, the progress dialog run by hand.
TEST_F(ExportForm, ARangeClickOrKeyKeepsTheFormTheUserChecked)
{
    const auto act = [](CWnd& extra, const Step& step) {
        vyn::testkit::Click(extra, step.radio);
        if (step.key) vyn::testkit::SendKey(*vyn::testkit::FindControl(extra, step.radio), step.key);
    };
    for (const bool english : {false, true})
        for (const Session& session : Sessions()) {
            SCOPED_TRACE(std::string(session.what) + (english ? " (English)" : ""));
            const ProgressWrites progress;
            EXPECT_EQ(Export(session, english, act), Csv(session.form));
        }
}

// On a real screen (CTest's export_on_screen: an X server and a window manager), the radios
// clicked where a user's hand clicks them and the export's progress dialog on the screen too.
TEST_F(ExportForm, OnScreenARangeClickOrKeyKeepsTheFormTheUserChecked)
{
    if (const std::string why = vyn::testkit::WhyNoScreenInput(); !why.empty()) GTEST_SKIP() << why;
    constexpr int kClickWaitMs = 10000;
    const auto act = [](CWnd& extra, const Step& step) {
        CWnd* host = extra.GetParent();  // the chooser's place for the controls, shown as it shows them
        if (!host->IsWindowVisible()) {
            CRect size;
            extra.GetWindowRect(&size);
            host->MoveWindow(100, 100, size.Width(), size.Height());
            host->ShowWindow(SW_SHOW);
            ASSERT_TRUE(vyn::testkit::WaitUntilOnScreen(*host));
        }
        CWnd* radio = extra.GetDlgItem(static_cast<int>(step.radio));
        CRect place;
        radio->GetWindowRect(&place);
        constexpr int kButtonMiddle = 7;  // of the round button at the radio's left
        ASSERT_TRUE(vyn::testkit::ScreenClick(CPoint(place.left + kButtonMiddle, place.CenterPoint().y), false));
        // A click focuses the radio it lands on; its release comes with its press.
        EXPECT_TRUE(vyn::testkit::ProcessEventsUntil(
            [&] { return CWnd::GetFocus() == radio && extra.IsDlgButtonChecked(static_cast<int>(step.radio)); },
            kClickWaitMs))
            << "the click on " << step.radio << " did not land";
        vyn::ui::ProcessPendingEvents();
        if (step.key) vyn::testkit::SendKey(*radio, step.key);
    };
    for (const bool english : {false, true})
        for (const Session& session : Sessions()) {
            SCOPED_TRACE(std::string(session.what) + (english ? " (English)" : ""));
            EXPECT_EQ(Export(session, english, act), Csv(session.form));
        }
}

// ---- the trigger mark of a capture without a trigger ----------------------------------------------

std::vector<CString> Entries(CWnd& extra, UINT id)
{
    auto* list = static_cast<CComboBox*>(vyn::testkit::FindControl(extra, id));
    std::vector<CString> entries(static_cast<size_t>(list->GetCount()));
    for (size_t i = 0; i < entries.size(); ++i)
        list->GetLBText(static_cast<int>(i), entries[i]);
    return entries;
}

CString Chosen(CWnd& extra, UINT id)
{
    auto* list = static_cast<CComboBox*>(vyn::testkit::FindControl(extra, id));
    CString text;
    if (list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
    return text;
}

// Runs the export command as the menu does, the save dialog answered with `path`, what its lists
// offer and show chosen, the progress dialog let write (the form is the one settings give).
struct ListsSeen {
    std::vector<CString> from, to;
    CString fromChosen, toChosen;
};

ListsSeen RunExport(ExportSettings& settings, const ExportCapture& capture, const WaveMarkArray& marks, bool csv,
                    const std::string& path)
{
    vyn::testkit::FakeDialogs dialogs;
    ListsSeen seen;
    dialogs.AnswerNextFile(path.c_str(), [&](CWnd& extra) {
        seen = {Entries(extra, IDC_EXPORT_FROM_MARK), Entries(extra, IDC_EXPORT_TO_MARK),
                Chosen(extra, IDC_EXPORT_FROM_MARK), Chosen(extra, IDC_EXPORT_TO_MARK)};
    });
    const ProgressWrites progress;
    RunExportCommand(settings, capture, &marks, csv);
    return seen;
}

// A capture that stopped before its trigger has a trigger mark that marks no sample: the save
// dialog offers no T, a last export's range that named T starts or ends at the data's start or end
// (shown so), and every form writes the samples of that range, never a line before the first
// sample or a zero for a value. A triggered capture beside it still offers T, at its sample.
TEST(ExportFileDlg, NoTriggerMarkWhereTheCaptureHoldsNoTrigger)
{
    vyn::testkit::TempFolder folder;
    SmallCapture samples{{{0, 1}, {3, 2}}, 5};  // 1 1 1 2 2
    const BusArray buses{SmallCapture::Bus("A", {0, 1})};
    const ExportCapture capture{samples.source, buses, 8, 1e8f};
    const WaveMarkArray untriggered = {{kNoTriggerPos, 0, " T ", 0}, {3, 0, "M1", 0}};
    const WaveMarkArray triggered = {{2, 0, " T ", 0}, {3, 0, "M1", 0}};
    struct Range {
        const char* name;
        int fromMark, toMark;             // the last export's (1 is T)
        const char *fromShown, *toShown;  // what the lists show chosen on the untriggered capture
        int fromTaken, toTaken;           // and what the export takes from them
        const char* binary;               // the untriggered capture's binary export
    };
    const Range ranges[] = {
        {"T to the end", 1, 0, "数据开始", "数据结束", 0, 0, "\1\1\1\2\2"},
        {"the start to T", 0, 1, "数据开始", "数据结束", 0, 0, "\1\1\1\2\2"},
        {"M1 to T", 2, 1, "M1", "数据结束", 2, 0, "\2\2"},
        {"T to M1", 1, 2, "数据开始", "M1", 0, 2, "\1\1\1"},
        {"T to T", 1, 1, "数据开始", "数据结束", 0, 0, "\1\1\1\2\2"},
    };
    struct Form {
        const char* name;
        bool csv;
        int csvFormat;
    };
    const Form forms[] = {{"binary", false, 0},
                          {"CSV every sample with its time", true, kCsvEverySampleWithTime},
                          {"CSV every sample", true, kCsvEverySample},
                          {"CSV per change", true, kCsvPerChange}};
    for (const Range& range : ranges) {
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(range.name) + ", " + form.name);
            ExportSettings settings;
            settings.FromMark = range.fromMark;
            settings.ToMark = range.toMark;
            settings.CsvFormat = form.csvFormat;
            const std::string path = folder / (form.csv ? "untriggered.csv" : "untriggered.bin");
            const ListsSeen seen = RunExport(settings, capture, untriggered, form.csv, path);
            EXPECT_EQ(seen.from, (std::vector<CString>{"数据开始", "M1"}));
            EXPECT_EQ(seen.to, (std::vector<CString>{"数据结束", "M1"}));
            EXPECT_EQ(seen.fromChosen, range.fromShown);
            EXPECT_EQ(seen.toChosen, range.toShown);
            EXPECT_EQ(settings.FromMark, range.fromTaken);
            EXPECT_EQ(settings.ToMark, range.toTaken);
            const std::string written = vyn::testkit::ReadFileText(path);
            if (!form.csv) {
                EXPECT_EQ(written, std::string(range.binary));
                continue;
            }
            // The same form of the range given without T, as the user would choose it.
            ExportSettings plain = settings;
            const std::string reference = folder / "reference.csv";
            plain.FromMark = range.fromTaken;
            plain.ToMark = range.toTaken;
            RunExport(plain, capture, untriggered, true, reference);
            EXPECT_GT(std::count(written.begin(), written.end(), '\n'), 1) << written;  // a header and samples
            EXPECT_EQ(written, vyn::testkit::ReadFileText(reference));
            EXPECT_EQ(written.find('-'), std::string::npos) << written;   // no time before the first sample
            EXPECT_EQ(written.find(",0"), std::string::npos) << written;  // no value the capture does not hold
        }
    }

    // Triggered: T is offered and chosen as the last export left it, and its range is exact.
    ExportSettings settings;
    settings.FromMark = 1;
    const std::string path = folder / "triggered.bin";
    const ListsSeen seen = RunExport(settings, capture, triggered, false, path);
    EXPECT_EQ(seen.from, (std::vector<CString>{"数据开始", " T ", "M1"}));
    EXPECT_EQ(seen.fromChosen, " T ");
    EXPECT_EQ(settings.FromMark, 1);
    EXPECT_EQ(vyn::testkit::ReadFileText(path), std::string("\1\2\2"));
}

}  // namespace
