// The SSI plug-in on the older framework: frames from a model of the bus (FS pulse, then the
// frame's bits MSB first, data changing as CLK falls and read while it is high), the trigger's
// two forms, the settings section and the settings dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SsiDialogs.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/SSI/SsiGenerator.h"

using namespace ssi_ids;

namespace {

constexpr int kClk = 0, kFs = 1, kDx = 2, kDr = 3;
constexpr LONGLONG kHalf = 4;

// Frames of `bits` bits on DX (and their inverse on DR), one FS pulse of `pulse` samples each.
std::unique_ptr<CEdgeCapture> SsiFrames(const std::vector<unsigned>& values, int bits, LONGLONG pulse = 2 * kHalf)
{
    SsiTiming timing;
    timing.pulse = pulse;
    return ::SsiFrames(values, bits, timing);
}

// The analyzer set up as the dialog's OK leaves it: CLK, FS, and the DX then DR rows.
struct SsiRun {
    explicit SsiRun(std::unique_ptr<CEdgeCapture> capture) : capture(std::move(capture), 4) {}
    std::vector<std::vector<CString>> Decode(int frameLength, int format, bool dx = true, bool dr = true)
    {
        analyzer.ClearAll();
        analyzer.SetCaptureInfo(&capture.info);
        analyzer.RebuildSignalList();
        if (dx) analyzer.AddOutputRow({analyzer.GetSignalMask(kDx), "In", kDx + 1, 0x00FF00, "ch2"});
        if (dr) analyzer.AddOutputRow({analyzer.GetSignalMask(kDr), "Out", kDr + 1, 0x00FF00, "ch3"});
        analyzer.SetBuses(analyzer.GetSignalMask(kClk), analyzer.GetSignalMask(kFs), frameLength, format, "ch0", "ch1");
        PlugRowList rows{};
        rowCount = analyzer.Analyze(&capture.info, &rows, &capture.edges->Source()) ? rows.Count : 0;
        std::vector<std::vector<CString>> texts;
        for (const auto& row : analyzer.Results()) {
            texts.emplace_back();
            for (const TextItem& item : row)
                texts.back().push_back(item.Text);
        }
        return texts;
    }
    CSsiAnalyzer analyzer;
    PlugCapture capture;
    int rowCount = 0;
};

using Texts = std::vector<CString>;

TEST(SsiDecode, FramesInEachFormat)
{
    SsiRun run(SsiFrames({0x41, 0x5A, 0x00}, 8));
    EXPECT_EQ(run.Decode(8, kSsiHexadecimal), (std::vector<Texts>{{"0x41", "0x5A", "0x00"}, {"0xBE", "0xA5", "0xFF"}}));
    EXPECT_EQ(run.rowCount, 2);
    EXPECT_EQ(run.Decode(8, kSsiDecimal, true, false), (std::vector<Texts>{{"65", "90", "0"}}));
    EXPECT_EQ(run.rowCount, 1);
    EXPECT_EQ(run.Decode(8, kSsiCharacter, true, false)[0][0], "'A'");
    // DR alone.
    EXPECT_EQ(run.Decode(8, kSsiHexadecimal, false, true), (std::vector<Texts>{{"0xBE", "0xA5", "0xFF"}}));
}

TEST(SsiDecode, FrameBoundariesAndLengths)
{
    // A one-sample FS pulse: the frame starts at the sample after it; an item spans the frame.
    SsiRun run(SsiFrames({0xC3A}, 12, 1));
    EXPECT_EQ(run.Decode(12, kSsiHexadecimal, true, false), (std::vector<Texts>{{"0xC3A"}}));
    const TextItem& item = run.analyzer.Results()[0][0];
    EXPECT_EQ(item.Start, 11);
    EXPECT_EQ(item.End, 11 + 2 * kHalf * 12);
    CString text;
    ASSERT_TRUE(run.analyzer.ItemTextAt(0, 20, 30, &text));
    EXPECT_EQ(text.Find("数据是:0xC3A\r\nSSI"), 0);
    EXPECT_FALSE(run.analyzer.ItemTextAt(0, 5, 30, &text));
    // A length above 32 is read as 32; a frame cut by the capture's end gives no item.
    SsiRun longFrames(SsiFrames({0xFFFFFFFF, 0x12345678}, 32));
    EXPECT_EQ(longFrames.Decode(40, kSsiHexadecimal, true, false), (std::vector<Texts>{{"0xFFFFFFFF", "0x12345678"}}));
    EXPECT_TRUE(run.Decode(16, kSsiHexadecimal, true, false).empty());
    // A single sample decodes nothing.
    CSignalBuilder one(4);
    SsiRun tiny(one.Build(1));
    EXPECT_TRUE(tiny.Decode(8, kSsiHexadecimal).empty());
}

// A bit whose high phase holds as many high as low data samples is 1.
TEST(SsiDecode, TiedBitIsOne)
{
    CSignalBuilder s(4);
    s.Set(kFs, 2, true);
    s.Set(kFs, 4, false);
    s.Set(kClk, 10, true);
    s.Set(kDx, 12, true);  // low for samples 10, 11, high for 12, 13
    s.Set(kClk, 14, false);
    SsiRun run(s.Build(30));
    EXPECT_EQ(run.Decode(1, kSsiDecimal, true, false), (std::vector<Texts>{{"1"}}));
}

TEST(SsiTrigger, CommandAndRecords)
{
    CSsiTriggerBuilder builder;
    builder.clock = 0x1;
    builder.sync = 0x2;
    builder.data = 0x4;
    builder.frameLength = 8;
    for (const char* text : {"0x5A", "0X5A", "90"})
        EXPECT_EQ(CSsiTriggerDlg::ParseValue(text), 90) << text;
    builder.value = 90;
    std::vector<char> buffer(kPlugTriggerTextBytes, 0);
    ASSERT_EQ(builder.BuildTriggerProgram(buffer.data()), 1);
    EXPECT_STREQ(buffer.data(), "//PLUG/SPI/CLK(1);DATA(4);CS(2);LEN(8);MOD(0);TDATA(90);\r\n");

    // A 4-bit frame of 0b1010: 15 records.
    builder.frameLength = 4;
    builder.value = 0xA;
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    ASSERT_EQ(builder.BuildTriggerRecords(table.data()), 15);
    auto word = [&](int step, int offset) {
        DWORD w = 0;
        std::memcpy(&w, &table[static_cast<size_t>(step) * kPlugTriggerStepSize + static_cast<size_t>(offset)], 4);
        return w;
    };
    auto byte = [&](int step, int offset) {
        return table[static_cast<size_t>(step) * kPlugTriggerStepSize + static_cast<size_t>(offset)];
    };
    EXPECT_EQ(word(0, 0), 0x2u);  // FS high
    EXPECT_EQ(word(0, 32), 0x2u);
    EXPECT_EQ(word(1, 32), 0u);  // FS low
    EXPECT_EQ(byte(1, 102), 2);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(word(2 + 3 * k, 0), 0x1u) << k;  // CLK high
        EXPECT_EQ(word(3 + 3 * k, 32), ((0xAu >> (3 - k)) & 1u) ? 0x4u : 0u) << k;
        EXPECT_EQ(byte(3 + 3 * k, 104), 0) << k;  // a mismatch starts over
        EXPECT_EQ(word(4 + 3 * k, 32), 0u) << k;  // CLK low
        EXPECT_EQ(byte(2 + 3 * k, 100), 2) << k;
    }
    EXPECT_EQ(byte(12, 102), 14);  // the last bit goes to the final step and triggers
    EXPECT_EQ(byte(12, 103) & 0x10, 0x10);
    EXPECT_EQ(byte(14, 100), 1);
    EXPECT_EQ(byte(14, 102), 14);
    EXPECT_EQ(byte(14, 105) & 0x10, 0x10);
    // A length below 1 is refused; above 32 the frame is read as 32 bits, as the analyzer does.
    for (int length : {0, -3}) {
        builder.frameLength = length;
        EXPECT_EQ(builder.BuildTriggerRecords(table.data()), 0) << length;
        EXPECT_EQ(builder.BuildTriggerProgram(buffer.data()), 0) << length;
    }
    builder.frameLength = 40;
    EXPECT_EQ(builder.BuildTriggerRecords(table.data()), 99);
    ASSERT_EQ(builder.BuildTriggerProgram(buffer.data()), 1);
    EXPECT_NE(std::string(buffer.data()).find("LEN(32)"), std::string::npos);
}

TEST(SsiTrigger, LineFollowsTheDecodedLines)
{
    CSsiTriggerDlg dialog;
    dialog.triggerLine = kSsiTriggerDx;
    dialog.SetDataLinesAvailable(0, 1);
    EXPECT_EQ(dialog.triggerLine, kSsiTriggerDr);
    dialog.SetChannels(1, 2, 4, 8, 8);
    dialog.valueText = "0x5A";
    ASSERT_TRUE(dialog.SaveToBuilder());
    EXPECT_EQ(dialog.SsiBuilder().data, 8u);
    EXPECT_EQ(dialog.SsiBuilder().value, 90);
    dialog.SetDataLinesAvailable(0, 0);
    EXPECT_FALSE(dialog.SaveToBuilder());
}

struct PlugFixture {
    PlugFixture() : capture(SsiFrames({0x41, 0x5A}, 8), 4) {}
    CSsiPlug plug{kSsiFacadeBuild};
    PlugCapture capture;
    CSsiSetupDlg& Setup() { return static_cast<CSsiSetupDlg&>(plug.SetupDialog()); }
    // The settings dialog shown, its controls set, OK pressed.
    void Confirm(int frameLength)
    {
        plug.ShowSetup(&capture.info);
        CWnd& dialog = plug.SetupDialog();
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kClock))->SetCurSel(kClk);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kSync))->SetCurSel(kFs);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kDxBus))->SetCurSel(kDx);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kDrBus))->SetCurSel(kDr);
        CString length;
        length.Format("%d", frameLength);
        vyn::testkit::SetText(dialog, kFrameLength, length);
        vyn::testkit::Click(dialog, IDOK);
    }
};

// OK declares the rows, DX first; the section stores them and loads them back.
TEST(SsiPlug, SettingsDialogAndSection)
{
    vyn::testkit::FakeDialogs boxes;
    PlugFixture f;
    f.plug.SetLanguage(kPlugLanguageEnglish);
    f.Confirm(0);  // refused with the reason
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("frame length"), -1);
    f.Confirm(8);
    EXPECT_EQ(f.Setup().settingsApplied, 1);
    PlugRowList rows{};
    ASSERT_TRUE(f.plug.Analyze(&f.capture.info, &rows, &f.capture.edges->Source()));
    ASSERT_EQ(rows.Count, 2);
    EXPECT_STREQ(rows.Rows[0].Name, "In");
    EXPECT_EQ(rows.Rows[0].Position, kDx + 1);  // after the DX bus

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ASSERT_TRUE(f.plug.Serialize(&ar));
    }
    const std::vector<BYTE> bytes = file.Detach();
    CSsiPlug loaded(kSsiFacadeBuild);
    {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        ASSERT_TRUE(loaded.Serialize(&ar));
    }
    PlugRowList again{};
    ASSERT_TRUE(loaded.Analyze(&f.capture.info, &again, &f.capture.edges->Source()));
    EXPECT_EQ(again.Count, 2);
    EXPECT_STREQ(again.Rows[1].Name, "Out");

    // The trigger takes the channels of the resolved buses.
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    ASSERT_EQ(f.plug.GetTrigger(text.data()), 1);
    EXPECT_STREQ(text.data(), "//PLUG/SPI/CLK(1);DATA(4);CS(2);LEN(8);MOD(0);TDATA(0);\r\n");
}

// The trigger page shows the frame it looks for, in either language.
TEST(SsiPlug, TriggerPageShowsTheFramePicture)
{
    PlugFixture f;
    f.Confirm(8);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        f.plug.SetLanguage(language);
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 240), nullptr, 0));
        CWnd* page = f.plug.ShowTrigger(&f.capture.info, &host);
        ASSERT_NE(page, nullptr);
        CWnd* picture = vyn::testkit::FindControl(*page, kTriggerPicture);
        ASSERT_NE(picture, nullptr) << language;
        CRect area;
        picture->GetWindowRect(&area);
        page->ScreenToClient(&area);
        const vyn::testkit::Image image = vyn::testkit::Render(*page);
        EXPECT_GT(image.Count(RGB(0, 0, 0), area), 3 * 12 * 16) << language;  // three lines drawn across
        page->DestroyWindow();
    }
}

TEST(SsiPlug, SectionWithTooManyRowsIsRefused)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 1 << 1 << 0 << 1 << 0 << 0 << 8 << 1 << 0 << CString("In") << 0 << 1 << 0 << CString("Out") << 1 << 0 << 9
           << 1 << 1;  // nine declared rows
    }
    const std::vector<BYTE> bytes = file.Detach();
    CSsiPlug plug(kSsiFacadeBuild);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    EXPECT_THROW(plug.Serialize(&ar), CArchiveException);
}

TEST(SsiPlug, TemplatesFitAndPictures)
{
    CSsiPlug plug(kSsiFacadeBuild);
    ExpectTemplatesFit(AfxGetInstanceHandle(), {kSsiSetupChinese, kSsiSetupEnglish});
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) return;
    PlugCapture capture(SsiFrames({1}, 8), 4);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        plug.ShowSetup(&capture.info);
        const std::string path =
            std::string(folder) + "/ssi-setup-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        EXPECT_TRUE(vyn::testkit::RenderToPng(plug.SetupDialog(), path.c_str()));
        plug.SetupDialog().ShowWindow(SW_HIDE);
    }
}

}  // namespace
