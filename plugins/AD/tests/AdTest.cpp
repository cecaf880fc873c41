// The A/D plug-in: values of the three data types, the two-level min/max index beside a plain
// scan of the runs, the curve, the settings dialog and the document section.
#include <gtest/gtest.h>

#include <cstring>

#include "AdDialogs.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "PlugSection.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace ad_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;

namespace {

// Sets channels first to first + count - 1, so Channels(9, 4) is 9 to 12.
ChannelMask Channels(int first, int count)
{
    ChannelMask mask;
    for (int c = first; c < first + count; ++c)
        mask.set(static_cast<size_t>(c));
    return mask;
}

// Codes on channels `first`.. of a `bits`-channel bus, each held `run` samples.
std::unique_ptr<CEdgeCapture> Codes(const std::vector<LONGLONG>& codes, int bits, LONGLONG run = 10, int first = 0)
{
    // The channels below first are counted as well, although no level is set on them, so that the
    // bus can start higher up.
    CSignalBuilder signal(first + bits);
    LONGLONG at = 0;
    for (LONGLONG code : codes) {
        for (int bit = 0; bit < bits; ++bit)
            signal.Set(first + bit, at, ((code >> bit) & 1) != 0);
        at += run;
    }
    // An empty list of codes still gives a capture of one sample.
    return signal.Build(std::max<LONGLONG>(at, 1));
}

// The analyzer with one row on the bus "AD" of the capture, analyzed.
struct AdRun {
    // Declared before the analyzer and therefore destroyed after it; the analyzer is asked for
    // runs, extremes and drawings long after Analyze has returned.
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses;
    PlugCaptureInfo info;
    CADAnalyzer analyzer;
    PlugRowList rows{};

    AdRun(std::unique_ptr<CEdgeCapture> edges, ChannelMask bus, int dataType = kAdUnsigned)
        : capture(std::move(edges)),
          buses{{bus, "AD"}}
    {
        // The pointer leads into this same object, so an AdRun has to stay where it was built.
        info.Buses = &buses;
        OutputRowInfo row;
        row.Mask = bus;
        row.Name = "Analog";
        row.Colour = 0x0000FFFF;
        row.BusName = "AD";
        analyzer.AddOutputRow(row);
        SelectedBusInfo selected;
        // The analyzer takes the mask from the output row but width and data type from here, so
        // the two must describe the same bus.
        selected.width = static_cast<int>(bus.count());
        selected.dataType = dataType;
        analyzer.SetSelectedBus(selected);
    }
    BOOL Analyze() { return analyzer.Analyze(&info, &rows, &capture->Source()); }
    std::vector<LONGLONG> RunValues()
    {
        std::vector<LONGLONG> values;
        // The callback captures nothing and gets the vector through context. Type 2 entries are
        // index items and are left out, so the result holds one value a run, in the order listed.
        ListAdRuns(
            analyzer,
            [](void* context, int, int type, int value, LONGLONG, LONGLONG, const char*) {
                if (type == 1) static_cast<std::vector<LONGLONG>*>(context)->push_back(value);
            },
            &values);
        return values;
    }
};

TEST(AdValues, TheThreeDataTypes)
{
    // Neighbouring codes differ on purpose, since equal ones would cause no change and merge into
    // one run. The set covers both sides of the sign bit: 0x80 is 128 unsigned, a zero with the
    // sign set in sign-magnitude, and 128 - 256 = -128 in two's complement.
    const std::vector<LONGLONG> codes{0x00, 0x7F, 0x80, 0x81, 0xFF};
    struct Case {
        int dataType;
        std::vector<LONGLONG> values;
    } cases[] = {{kAdUnsigned, {0, 127, 128, 129, 255}},
                 {kAdSignMagnitude, {0, 127, 0, -1, -127}},
                 {kAdTwosComplement, {0, 127, -128, -127, -1}}};
    for (const Case& c : cases) {
        AdRun run(Codes(codes, 8), Channels(0, 8), c.dataType);
        ASSERT_TRUE(run.Analyze());
        // Full scale is 2 to the power of 8 for all three types; the sign does not halve it.
        EXPECT_EQ(run.analyzer.FullScale(), 256);
        EXPECT_EQ(run.RunValues(), c.values) << c.dataType;
    }
    // Channels above 31 take no part in a value.
    AdRun high(Codes({1, 2, 3}, 4, 10, 40), Channels(40, 4));
    ASSERT_TRUE(high.Analyze());
    // The bus still changes twice, so there are three runs, but with only channels 40 to 43 in use
    // each has the value 0.
    EXPECT_EQ(high.RunValues(), (std::vector<LONGLONG>{0, 0, 0}));
}

TEST(AdIndex, BlocksOf32768RunsAndAnUnchangingBus)
{
    // A bus that never changes still counts as one run, which needs a block and an item of its
    // own.
    AdRun flat(Codes({42}, 8, 1000), Channels(0, 8));
    ASSERT_TRUE(flat.Analyze());
    ASSERT_EQ(flat.analyzer.Index().size(), 1u);
    ASSERT_EQ(flat.analyzer.Index()[0].items.size(), 1u);
    EXPECT_EQ(flat.analyzer.Index()[0].items[0].max, 42);
    // A block holds 512 items of 64 runs, that is 32,768 runs. The next run has to open a second
    // block, while the first one stays at 512 items.
    for (const auto& [runs, blocks] : {std::pair{32768, 1u}, {32769, 2u}}) {
        std::vector<LONGLONG> codes;
        // Alternating values make every code a run; repeated ones would merge and the count would
        // fall short.
        for (int i = 0; i < runs; ++i)
            codes.push_back(i % 2 ? 200 : 3);
        AdRun run(Codes(codes, 8, 2), Channels(0, 8));
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.analyzer.Index().size(), blocks) << runs;
        EXPECT_EQ(run.analyzer.Index()[0].items.size(), 512u) << runs;
    }
}

// The model: the extremes of the runs that share a position with [from, to], run by run.
std::pair<LONGLONG, LONGLONG> ScanMinMax(const std::vector<LONGLONG>& codes, LONGLONG run, LONGLONG from, LONGLONG to)
{
    // Start values that the first overlapping run replaces. If no run overlaps the range, they
    // come back as they are, with the minimum above the maximum.
    LONGLONG lo = INT64_MAX, hi = INT64_MIN;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Both ends are inclusive: with a run of 3, code 2 covers positions 6 to 8.
        const LONGLONG start = static_cast<LONGLONG>(i) * run, end = start + run - 1;
        if (end < from || start > to) continue;
        lo = std::min(lo, codes[i]);
        hi = std::max(hi, codes[i]);
    }
    return {lo, hi};
}

TEST(AdIndex, RangeExtremesAgreeWithAScanOfTheRuns)
{
    // 70,000 runs of a pseudo-random walk: ranges inside an item, across items and across blocks.
    std::vector<LONGLONG> codes;
    // The fixed seed and the defined wrap-around of unsigned arithmetic give the same codes on
    // each execution. The upper bits are used because the low bits of such a generator repeat
    // after short periods.
    unsigned state = 12345;
    for (int i = 0; i < 70000; ++i) {
        state = state * 1103515245u + 12345u;
        codes.push_back((state >> 16) % 256);
    }
    const LONGLONG run = 3;
    AdRun ad(Codes(codes, 8, run), Channels(0, 8));
    ASSERT_TRUE(ad.Analyze());
    // 70,000 runs would fill two blocks of 32,768 and part of a third. The few equal neighbours
    // that merge do not bring the number down to 65,536.
    ASSERT_EQ(ad.analyzer.Index().size(), 3u);
    const LONGLONG end = static_cast<LONGLONG>(codes.size()) * run;
    LONGLONG min = 0, max = 0;
    ASSERT_TRUE(ad.analyzer.RangeMinMax(0, end - 1, &min, &max));
    EXPECT_EQ(std::make_pair(min, max), ScanMinMax(codes, run, 0, end - 1));
    // 64 codes of 3 samples span 192 positions, and 7919 leaves 47 over when divided by that, so
    // the starts move through the items instead of hitting the same spot.
    for (LONGLONG from = 5; from < end; from += 7919) {
        // The lengths go from a range touching one or two codes to one longer than the 98,304
        // samples that 32,768 codes take; near the end of the capture they are cut off.
        for (LONGLONG length : {2, 100, 5000, 120000}) {
            const LONGLONG to = std::min(end - 1, from + length);
            ASSERT_TRUE(ad.analyzer.RangeMinMax(from, to, &min, &max));
            // The index may take in the runs of the items at either end, never less than the range.
            const auto [lo, hi] = ScanMinMax(codes, run, from, to);
            EXPECT_LE(min, lo) << from << "+" << length;
            EXPECT_GE(max, hi) << from << "+" << length;
            // Bounds the looseness of the index: an answer may take in values up to 64 codes, or
            // 192 samples, outside the range, but nothing from farther away.
            const auto [outerLo, outerHi] = ScanMinMax(codes, run, from - 64 * run, to + 64 * run);
            EXPECT_GE(min, outerLo) << from << "+" << length;
            EXPECT_LE(max, outerHi) << from << "+" << length;
        }
    }
    // A reversed range has no extremes and must be reported as such.
    EXPECT_FALSE(ad.analyzer.RangeMinMax(10, 5, &min, &max));
}

std::vector<DrawRecord> DrawAd(AdRun& run, int width, int height, LONGLONG first, LONGLONG last)
{
    CDrawRecorder recorder;
    // The recorder is a local object, so it has to be detached again before the function returns,
    // or the analyzer would keep a pointer to a dead one. With it attached, the drawing is made
    // without a device context.
    run.analyzer.SetDrawRecorder(&recorder);
    run.analyzer.Draw(0, nullptr, width, height, 0, first, last);
    run.analyzer.SetDrawRecorder(nullptr);
    return recorder.records;
}

// Joins the points in drawing order, so front() is where the curve starts.
std::vector<POINT> Points(const std::vector<DrawRecord>& records)
{
    std::vector<POINT> points;
    for (const DrawRecord& r : records)
        points.insert(points.end(), r.points.begin(), r.points.end());
    return points;
}

TEST(AdDraw, LevelsBarsAndEdges)
{
    // Unsigned: code 0 at the bottom, 255 at 255/256 of the height; a change beyond the right
    // edge ends the level at width + 1.
    AdRun levels(Codes({0, 255, 0}, 8, 100), Channels(0, 8));
    ASSERT_TRUE(levels.Analyze());
    // The view ends at sample 150, between the changes at 100 and 200. With a height of 256 one
    // code step is one pixel: code 255 lies at 256 - 255 = 1, and the change at 200 shows up as x
    // = 101.
    const std::vector<POINT> points = Points(DrawAd(levels, 100, 256, 0, 150));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().y, 256);
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](POINT p) { return p.y == 1; }));
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](POINT p) { return p.x == 101; }));
    // Signed: zero at mid-height.
    AdRun signedRun(Codes({0, 0}, 8, 100), Channels(0, 8), kAdTwosComplement);
    ASSERT_TRUE(signedRun.Analyze());
    // With signed values the height is shared by both signs, so 0 sits at 256 / 2 = 128.
    EXPECT_EQ(Points(DrawAd(signedRun, 100, 256, 0, 200)).front().y, 128);

    // Many changes a column: a bar from the largest to the smallest; none reaches full scale from
    // before the capture's first sample.
    std::vector<LONGLONG> wobble;
    for (int i = 0; i < 2000; ++i)
        wobble.push_back(i % 2 ? 20 : 10);
    AdRun bars(Codes(wobble, 8, 1), Channels(0, 8));
    ASSERT_TRUE(bars.Analyze());
    // 2000 one-sample runs on 100 columns put about 20 changes into each column.
    const std::vector<POINT> barPoints = Points(DrawAd(bars, 100, 256, 0, 2000));
    // y grows downwards, so value 20 is at 236 and value 10 at 246. A point above 236 would stand
    // for a value that the capture does not contain.
    const auto at20 = [](POINT p) { return p.y == 256 - 20; };
    EXPECT_TRUE(std::any_of(barPoints.begin(), barPoints.end(), at20));
    EXPECT_TRUE(std::all_of(barPoints.begin(), barPoints.end(), [](POINT p) { return p.y >= 256 - 20; }));

    // A one-sample capture has no index: nothing is drawn.
    AdRun single(Codes({7}, 8, 1), Channels(0, 8));
    // The result is not checked here; what matters is that the index stays empty and Draw copes
    // with that.
    single.Analyze();
    EXPECT_TRUE(single.analyzer.Index().empty());
    EXPECT_TRUE(DrawAd(single, 100, 30, 0, 1).empty());
}

// The plug-in with the dialog's templates.
struct AdPlugRun {
    PlugBusArray buses;
    PlugCaptureInfo info;
    CADPlug plug{kAdFacadeBuild};
    explicit AdPlugRun(PlugBusArray hostBuses) : buses(std::move(hostBuses))
    {
        // The static makes the registration happen once for the whole process, however many of
        // these objects the tests create.
        static const bool registered = (CADSetupDlg::RegisterTemplates(AfxGetInstanceHandle()), true);
        (void)registered;
        info.Buses = &buses;
        // Set before the dialog is shown, as the tests compare English entries and messages.
        plug.SetLanguage(kPlugLanguageEnglish);
    }
    CWnd& Show()
    {
        plug.ShowSetup(&info);
        return plug.SetupDialog();
    }
    // The cast relies on id belonging to a combo box; nothing checks it.
    CComboBox& Combo(UINT id) { return *static_cast<CComboBox*>(FindControl(plug.SetupDialog(), id)); }
    CString Entry(UINT id, int i)
    {
        CString text;
        Combo(id).GetLBText(i, text);
        return text;
    }
};

// CLK has a single channel and is left out of the bus list. List entry 0 is therefore DATA, host
// bus 1, which tells list indices and bus indices apart.
PlugBusArray ClkDataAddr() { return {{Channels(0, 1), "CLK"}, {Channels(1, 8), "DATA"}, {Channels(9, 4), "ADDR"}}; }

TEST(AdDialog, BusAndPositionListsAndTheRowOkDeclares)
{
    AdPlugRun fresh(ClkDataAddr());
    // OK with nothing touched has to work from the record's defaults: first bus, name "Analog",
    // position before the bus, unsigned.
    Click(fresh.Show(), IDOK);
    CADAnalyzer& a = fresh.plug.GetAnalyzer();
    ASSERT_EQ(a.GetOutputRowCount(), 1);
    EXPECT_STREQ(a.GetOutputRowName(0), "Analog");
    EXPECT_EQ(a.GetOutputRowColour(0), 0x0000FFFF);
    EXPECT_EQ(a.GetOutputRowPosition(0), 1);  // before DATA
    EXPECT_EQ(a.DataType(), kAdUnsigned);

    AdPlugRun run(ClkDataAddr());
    CWnd& dialog = run.Show();
    ASSERT_EQ(run.Combo(kBus).GetCount(), 2);
    EXPECT_STREQ(run.Entry(kBus, 1), "ADDR");
    EXPECT_STREQ(run.Entry(kPosition, 0), "Before DATA");
    run.Combo(kBus).SetCurSel(1);
    // Selecting from code sends no notification, unlike a choice by the user, so the test sends
    // the message that makes the dialog rebuild its positions.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBus, CBN_SELCHANGE), 0);
    EXPECT_STREQ(run.Entry(kPosition, 0), "Before ADDR");
    EXPECT_STREQ(run.Entry(kPosition, 1), "After ADDR");
    run.Combo(kPosition).SetCurSel(1);
    run.Combo(kDataType).SetCurSel(2);
    Click(dialog, IDOK);
    // ADDR is host bus 2 and "After" adds 1.
    EXPECT_EQ(run.plug.GetAnalyzer().GetOutputRowPosition(0), 3);
    EXPECT_EQ(run.plug.GetAnalyzer().DataType(), kAdTwosComplement);
    EXPECT_EQ(run.plug.GetAnalyzer().Width(), 4);
}

TEST(AdDialog, RefusedBusesKeepTheRow)
{
    // Catches the message boxes. The count runs on through all three dialogs below, hence the
    // expected 1, 2 and 3.
    vyn::testkit::FakeDialogs boxes;
    AdPlugRun run(ClkDataAddr());
    Click(run.Show(), IDOK);
    // No bus chosen (a stored choice outside the list shows none), then a bus too wide for a value.
    run.Combo(kBus).SetCurSel(-1);
    Click(run.plug.SetupDialog(), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "Choose the bus of the A/D output.");
    // The row declared by the first OK has survived the refused second one.
    EXPECT_STREQ(run.plug.GetAnalyzer().GetOutputRowName(0), "Analog");

    // 63 channels is the first width refused, one above kAdMaxWidth.
    AdPlugRun wide({{Channels(0, 63), "WIDE"}});
    Click(wide.Show(), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_STREQ(boxes.Boxes()[1].text, "The bus WIDE has more than 62 channels.");
    // The refusal comes before any row is declared, so a new analyzer stays without one.
    EXPECT_EQ(wide.plug.GetAnalyzer().GetOutputRowCount(), 0);

    AdPlugRun none({{Channels(0, 1), "CLK"}});
    Click(none.Show(), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    // With no bus to select there is none to name in the positions, so that list is empty.
    EXPECT_EQ(none.Combo(kPosition).GetCount(), 0);
}

TEST(AdDialog, HelpTextsAndTemplates)
{
    vyn::testkit::FakeHelp help;
    AdPlugRun run(ClkDataAddr());
    Click(run.Show(), kHelp);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_NE(help.requests[0].file.Find("Language/English/vynTrace.chm"), -1) << help.requests[0].file;
    EXPECT_STREQ(help.requests[0].topic, "/chajianfenxi/bus-analy/adbus.htm");
    char text[kPlugTextSize];
    run.plug.GetName(text);
    EXPECT_STREQ(text, "A/D Conversion Analysis");
    run.plug.GetVersion(text);
    EXPECT_STREQ(text, "3.10");
    run.plug.GetId(text);
    EXPECT_STREQ(text, "AD");
    // The facade's build has a settings dialog alone, so there is no trigger window to return.
    EXPECT_EQ(run.plug.ShowTrigger(&run.info, nullptr), nullptr);
    run.plug.SetLanguage(kPlugLanguageChinese);
    // The name follows a change of language even after the dialog has been shown.
    run.plug.GetName(text);
    EXPECT_STREQ(text, "A/D转换分析");
    ExpectTemplatesFit(AfxGetInstanceHandle(), {kSetupChinese, kSetupEnglish});
}

TEST(AdDialog, Pictures)
{
    // Runs only on request: without the variable the test is skipped, otherwise it writes one
    // picture for each language.
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        AdPlugRun run(ClkDataAddr());
        run.plug.SetLanguage(language);
        const std::string path =
            std::string(folder) + "/AD-setup-" + (language == kPlugLanguageEnglish ? "en" : "zh") + ".png";
        EXPECT_TRUE(vyn::testkit::RenderToPng(run.Show(), path.c_str()));
    }
}

TEST(AdSection, RoundTripOlderVersionsAndBoundedRows)
{
    AdPlugRun run(ClkDataAddr());
    CWnd& dialog = run.Show();
    run.Combo(kBus).SetCurSel(1);
    run.Combo(kDataType).SetCurSel(2);
    Click(dialog, IDOK);
    PlugRowList rows{};
    // 13 channels cover the whole of ADDR, whose last channel is 12.
    PlugCapture capture(Codes({1, 2}, 13), 13);
    run.plug.Analyze(&run.info, &rows, &capture.edges->Source());  // the settings are in use
    const std::vector<BYTE> bytes = StorePlugSection(run.plug);
    EXPECT_EQ(bytes[0], 2);  // format version

    AdPlugRun read(ClkDataAddr());
    ASSERT_TRUE(LoadPlugSection(read.plug, bytes));
    // Storing what was just read must give the same bytes, which shows up any field that is lost,
    // reordered or altered on the way.
    EXPECT_EQ(StorePlugSection(read.plug), bytes);
    EXPECT_EQ(read.plug.GetAnalyzer().DataType(), kAdTwosComplement);
    EXPECT_EQ(static_cast<CADSetupDlg&>(read.plug.SetupDialog()).Record().dataType, kAdTwosComplement);
    EXPECT_EQ(read.plug.GetAnalyzer().GetOutputRowCount(), 1);

    // Version 0: the dialog block without position choice and data type, the analyzer block
    // without its data type.
    CMemFile older;
    {
        CArchive ar(&older, CArchive::store);
        ar << 0 << 1 << 0;                                 // version, analysis ran, no trigger
        ar << 1 << 0 << 0 << 0 << 0xFF << CString("Old");  // saved, bus, second, number, colour, name
        for (int i = 0; i < 8; ++i)
            ar << 0;                     // second-signal mask
        ar << 8 << 0 << CString() << 0;  // width, number, name, no rows
    }
    std::vector<BYTE> old(static_cast<size_t>(older.GetLength()));
    older.SeekToBegin();
    older.Read(old.data(), static_cast<UINT>(old.size()));
    AdPlugRun kept(ClkDataAddr());
    // Gives this plug-in a row and settings of its own first, so that the checks below can tell
    // what an old section replaces from what it leaves.
    Click(kept.Show(), IDOK);
    ASSERT_TRUE(LoadPlugSection(kept.plug, bytes));  // position choice 0, data type 2
    ASSERT_TRUE(LoadPlugSection(kept.plug, old));
    const AdDialogRecord& record = static_cast<CADSetupDlg&>(kept.plug.SetupDialog()).Record();
    EXPECT_EQ(record.rowName, "Old");
    // The old section has no data type. The dialog's record keeps the 2 loaded just before, while
    // the analyzer's falls back to unsigned.
    EXPECT_EQ(record.dataType, kAdTwosComplement);
    EXPECT_EQ(kept.plug.GetAnalyzer().DataType(), kAdUnsigned);

    // A row count that the section cannot hold: refused, nothing changed.
    for (int count : {-1, 1000000}) {
        std::vector<BYTE> bad = bytes;
        // The count, then the one row: colour, mask, position, "Analog", "ADDR".
        const size_t rowCount = bad.size() - (4 + 4 + 32 + 4 + 7 + 5);
        std::memcpy(&bad[rowCount], &count, sizeof count);
        AdPlugRun refused(ClkDataAddr());
        EXPECT_FALSE(LoadPlugSection(refused.plug, bad)) << count;
        // A new plug-in has no rows, so a single one here would mean that part of the refused
        // section got through.
        EXPECT_EQ(refused.plug.GetAnalyzer().GetOutputRowCount(), 0) << count;
    }
}

TEST(AdSection, ARowWithShortNamesReadsBack)
{
    // "AD" on bus "D": the row record takes 45 bytes, the names one length byte each.
    AdPlugRun run({{Channels(0, 1), "C"}, {Channels(1, 8), "D"}});
    CWnd& dialog = run.Show();
    // OK reads the name back from the edit control, so writing it there is enough.
    FindControl(dialog, kName)->SetWindowText("AD");
    Click(dialog, IDOK);
    ASSERT_STREQ(run.plug.GetAnalyzer().GetOutputRowName(0), "AD");
    PlugRowList rows{};
    // Nine channels, because the bus "D" ends at channel 8.
    PlugCapture capture(Codes({1, 2}, 9), 9);
    run.plug.Analyze(&run.info, &rows, &capture.edges->Source());  // the settings are in use
    const std::vector<BYTE> bytes = StorePlugSection(run.plug);

    AdPlugRun read({{Channels(0, 1), "C"}, {Channels(1, 8), "D"}});
    // 45 bytes is close to the 42 that the row check takes as the least. Had the check assumed
    // longer names, it would refuse this valid section.
    ASSERT_TRUE(LoadPlugSection(read.plug, bytes));
    ASSERT_EQ(read.plug.GetAnalyzer().GetOutputRowCount(), 1);
    EXPECT_STREQ(read.plug.GetAnalyzer().GetOutputRowName(0), "AD");
    EXPECT_EQ(StorePlugSection(read.plug), bytes);
}

}  // namespace
