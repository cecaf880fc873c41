// The TAP state tracker and the shifted words on generated TCK, TMS, TDI, TDO and TRST lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JTAGFixture.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"

namespace {

std::vector<JtagCycle> Tms(std::initializer_list<int> levels)
{
    std::vector<JtagCycle> cycles;
    for (int level : levels)
        cycles.push_back({level != 0});
    return cycles;
}

std::unique_ptr<CJTAGPlug> Decoded(JtagCapture& capture, const std::function<void(CJTAGSettings&)>& set = nullptr)
{
    auto plug = std::make_unique<CJTAGPlug>();
    if (set) set(plug->GetSettings());
    PlugRowList rows{};
    EXPECT_TRUE(capture.Analyze(*plug, rows));
    EXPECT_EQ(rows.Count, 3);  // State, TDO and TDI, whatever was decoded
    return plug;
}

TEST(JTAGDecode, FiveEdgesWithTmsHighAreAResetFourAreNot)
{
    for (int edges : {4, 5}) {
        // TMS rises in the low half of cycle 1 and falls after the last high cycle.
        std::vector<JtagCycle> cycles = Tms({0});
        for (int k = 0; k < edges; ++k)
            cycles.push_back({true});
        const std::vector<JtagCycle> idle = Tms({0, 0, 0});
        cycles.insert(cycles.end(), idle.begin(), idle.end());
        JtagCapture capture(Cycles(cycles));
        auto plug = Decoded(capture);
        const std::vector<ResultItem> states = Items(plug->Decoder().states);
        if (edges == 4) {
            EXPECT_TRUE(states.empty());
            continue;
        }
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0].value, kTapReset);
        EXPECT_EQ(states[0].start, 2 * kHalf);              // the TMS rise
        EXPECT_EQ(states[0].end, (1 + edges) * 2 * kHalf);  // the TMS fall
        EXPECT_EQ(states[1].value, kTapIdle);
    }
}

TEST(JTAGDecode, AScanGivesItsStatesAndWordsCutFromEitherEnd)
{
    // From Idle: TMS 1, 0, 0 (Select, Capture, Shift), eight edges with TMS 0 and one with TMS 1.
    const std::vector<bool> tdi{1, 0, 1, 1, 0, 0, 1, 0, 1};
    const std::vector<JtagCycle> cycles = Joined({JtagResetCycles(), JtagScanCycles(false, tdi, {})});
    const size_t shiftEntry = JtagResetCycles().size() + 2;  // the edge that enters Shift-DR
    struct Case {
        int topAlign;
        int dataLength;
        std::vector<int> words;
        std::vector<std::pair<size_t, size_t>> spans;  // in cycles: from the edge of, to the edge of
    } cases[] = {
        {0, 8, {0x4D, 1}, {{0, 8}, {8, 9}}},  // the first eight bits, then the last
        {1, 8, {1, 0xA6}, {{0, 1}, {1, 9}}},  // the first bit, then the last eight
        {0, 4, {0xD, 0x4, 1}, {{0, 4}, {4, 8}, {8, 9}}},
        {1, 32, {0x14D}, {{0, 9}}},
    };
    for (const Case& c : cases) {
        JtagCapture capture(Cycles(cycles));
        auto plug = Decoded(capture, [&](CJTAGSettings& s) {
            s.topAlign = c.topAlign;
            s.dataLength = c.dataLength;
        });
        const std::vector<ResultItem> states = Items(plug->Decoder().states);
        ASSERT_GE(states.size(), 6u);
        const int expected[] = {kTapReset, kTapIdle, kTapSelectDr, kTapCaptureDr, kTapShiftDr, kTapExit1Dr};
        for (size_t k = 0; k < std::size(expected); ++k)
            EXPECT_EQ(states[k].value, expected[k]) << k;
        EXPECT_EQ(states[4].start, RiseOf(shiftEntry));
        EXPECT_EQ(states[4].end, RiseOf(shiftEntry + tdi.size()));  // the edge with TMS 1
        EXPECT_EQ(Values(plug->Decoder().tdiWords), c.words)
            << "top align " << c.topAlign << " length " << c.dataLength;
        const std::vector<ResultItem> words = Items(plug->Decoder().tdiWords);
        ASSERT_EQ(words.size(), c.spans.size());
        for (size_t k = 0; k < words.size(); ++k) {
            EXPECT_EQ(words[k].start, RiseOf(shiftEntry + c.spans[k].first)) << k;
            EXPECT_EQ(words[k].end, RiseOf(shiftEntry + c.spans[k].second)) << k;
        }
        EXPECT_EQ(Values(plug->Decoder().tdoWords).size(), c.words.size());
    }
}

TEST(JTAGDecode, TheFirstBitShiftedIsBitZero)
{
    const std::vector<JtagCycle> cycles =
        Joined({JtagResetCycles(), JtagScanCycles(false, {1, 0, 0, 0}, {0, 0, 1, 1})});
    JtagCapture capture(Cycles(cycles));
    auto plug = Decoded(capture, [](CJTAGSettings& s) { s.dataLength = 4; });
    EXPECT_EQ(Values(plug->Decoder().tdiWords), std::vector<int>{1});
    EXPECT_EQ(Values(plug->Decoder().tdoWords), std::vector<int>{0xC});
}

TEST(JTAGDecode, AShiftStillUnderWayAtTheCaptureEndEndsItsLastWordThere)
{
    // Idle, then Select-DR, Capture-DR, Shift-DR and five bits with TMS 0: the capture ends in the shift.
    std::vector<JtagCycle> cycles = Joined({JtagResetCycles(), Tms({1, 0, 0})});
    for (bool bit : {true, false, true, true, false})
        cycles.push_back({false, bit, !bit});
    for (int topAlign : {0, 1}) {
        JtagCapture capture(Cycles(cycles));
        auto plug = Decoded(capture, [&](CJTAGSettings& s) {
            s.dataLength = 4;
            s.topAlign = topAlign;
        });
        const LONGLONG end = capture.edges->Source().GetEnd();
        const std::vector<ResultItem> states = Items(plug->Decoder().states);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back().value, kTapShiftDr);
        EXPECT_EQ(states.back().end, end);
        // Cut from the start, the open word runs to the capture end; cut from the end, every word
        // ends at an edge.
        const LONGLONG lastWordEnd = topAlign != 0 ? RiseOf(cycles.size() - 1) : end;
        for (const ResultTimeline* row : {&plug->Decoder().tdiWords, &plug->Decoder().tdoWords}) {
            const std::vector<ResultItem> words = Items(*row);
            ASSERT_EQ(words.size(), 2u) << topAlign;
            EXPECT_EQ(words.back().end, lastWordEnd) << topAlign;
        }
        const std::vector<int> expected = topAlign != 0 ? std::vector<int>{1, 0x6} : std::vector<int>{0xD, 0};
        EXPECT_EQ(Values(plug->Decoder().tdiWords), expected) << topAlign;
    }
}

TEST(JTAGDecode, LongStaysInIdleAndResetEndAtTheirFirstEdgeWithTheOtherTmsLevel)
{
    // Idle and then Reset held over thousands of free-running TCK cycles, a DR scan between them.
    constexpr size_t kStay = 3000;
    const std::vector<bool> tdi{1, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<JtagCycle> idle(kStay, JtagCycle{false});
    const std::vector<JtagCycle> held(kStay, JtagCycle{true});
    const std::vector<JtagCycle> cycles =
        Joined({JtagResetCycles(), idle, JtagScanCycles(false, tdi, {}), held, Tms({0, 0})});
    JtagCapture capture(Cycles(cycles));
    auto plug = Decoded(capture, [](CJTAGSettings& s) { s.dataLength = 8; });
    const std::vector<ResultItem> states = Items(plug->Decoder().states);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[1].value, kTapIdle);
    EXPECT_EQ(states[1].end, RiseOf(JtagResetCycles().size() + kStay));  // the scan's first edge
    EXPECT_EQ(states[2].value, kTapSelectDr);
    EXPECT_EQ(Values(plug->Decoder().tdiWords), std::vector<int>{0x4D});
    const auto reset = std::find_if(states.begin() + 1, states.end(),
                                    [](const ResultItem& state) { return state.value == kTapReset; });
    ASSERT_NE(reset, states.end());
    EXPECT_EQ(reset->end, RiseOf(cycles.size() - 2));  // the first edge with TMS 0
    ASSERT_NE(reset + 1, states.end());
    EXPECT_EQ((reset + 1)->value, kTapIdle);
}

TEST(JTAGDecode, AStayTooLongToStepThroughLastsToTheCaptureEnd)
{
    // Idle, or Pause-DR after Select-DR, Capture-DR, Shift-DR and Exit1-DR, then TMS low for
    // thousands of TCK cycles to the capture end: the state is kept there and ends there, once.
    const struct {
        std::vector<JtagCycle> into;
        int state;
    } cases[] = {{{}, kTapIdle}, {Tms({1, 0, 0, 1, 0}), kTapPauseDr}};
    for (const auto& c : cases) {
        JtagCapture capture(
            Cycles(Joined({JtagResetCycles(), c.into, std::vector<JtagCycle>(3000, JtagCycle{false})})));
        auto plug = Decoded(capture);
        const std::vector<ResultItem> states = Items(plug->Decoder().states);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back().value, c.state);
        EXPECT_EQ(states.back().end, capture.edges->Source().GetEnd());
        EXPECT_EQ(std::count_if(states.begin(), states.end(), [&](const ResultItem& s) { return s.value == c.state; }),
                  1);
    }
}

TEST(JTAGDecode, EveryStateFollowsTmsToItsTwoNextStates)
{
    // From Idle, each edge's TMS level and the state it enters; together they take every state
    // both ways, through the pauses and back into the shifts.
    const struct {
        int tms;
        int entered;
    } steps[] = {
        {0, kTapIdle},     {1, kTapSelectDr},  {0, kTapCaptureDr}, {0, kTapShiftDr},   {0, kTapShiftDr},
        {1, kTapExit1Dr},  {0, kTapPauseDr},   {0, kTapPauseDr},   {1, kTapExit2Dr},   {0, kTapShiftDr},
        {1, kTapExit1Dr},  {1, kTapUpdateDr},  {1, kTapSelectDr},  {0, kTapCaptureDr}, {1, kTapExit1Dr},
        {0, kTapPauseDr},  {1, kTapExit2Dr},   {1, kTapUpdateDr},  {0, kTapIdle},      {1, kTapSelectDr},
        {1, kTapSelectIr}, {0, kTapCaptureIr}, {0, kTapShiftIr},   {0, kTapShiftIr},   {1, kTapExit1Ir},
        {0, kTapPauseIr},  {0, kTapPauseIr},   {1, kTapExit2Ir},   {0, kTapShiftIr},   {1, kTapExit1Ir},
        {1, kTapUpdateIr}, {1, kTapSelectDr},  {1, kTapSelectIr},  {0, kTapCaptureIr}, {1, kTapExit1Ir},
        {0, kTapPauseIr},  {1, kTapExit2Ir},   {1, kTapUpdateIr},  {0, kTapIdle},      {1, kTapSelectDr},
        {1, kTapSelectIr}, {1, kTapReset},     {1, kTapReset},     {0, kTapIdle},      {0, kTapIdle},
    };
    std::vector<JtagCycle> cycles = JtagResetCycles();
    const size_t first = cycles.size();
    std::vector<int> expected{kTapReset, kTapIdle};
    std::vector<LONGLONG> entries{0, 0};  // the reset's and Idle's are the synchronisation's
    for (size_t k = 0; k < std::size(steps); ++k) {
        cycles.push_back({steps[k].tms != 0});
        if (steps[k].entered == expected.back()) continue;  // the state is kept
        expected.push_back(steps[k].entered);
        entries.push_back(RiseOf(first + k));
    }
    JtagCapture capture(Cycles(cycles));
    auto plug = Decoded(capture);
    const std::vector<ResultItem> states = Items(plug->Decoder().states);
    EXPECT_EQ(Values(plug->Decoder().states), expected);
    ASSERT_EQ(states.size(), expected.size());
    for (size_t k = 2; k < states.size(); ++k)
        EXPECT_EQ(states[k].start, entries[k]) << k;
    // Idle, kept to the capture end, ends there.
    EXPECT_EQ(states.back().end, capture.edges->Source().GetEnd());
}

TEST(JTAGDecode, TmsHighInSelectIrScanLeadsToResetUntilAnEdgeWithTmsLow)
{
    // Idle, Select-DR, Select-IR, then TMS 1: Reset, held by two more edges with TMS 1.
    const std::vector<JtagCycle> cycles = Joined({JtagResetCycles(), Tms({1, 1, 1, 1, 1, 0, 0})});
    JtagCapture capture(Cycles(cycles));
    auto plug = Decoded(capture);
    const std::vector<ResultItem> states = Items(plug->Decoder().states);
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(states[3].value, kTapSelectIr);
    EXPECT_EQ(states[4].value, kTapReset);
    const size_t first = JtagResetCycles().size();
    EXPECT_EQ(states[4].start, RiseOf(first + 2));
    EXPECT_EQ(states[4].end, RiseOf(first + 5));  // the first edge with TMS 0
    EXPECT_EQ(states[5].value, kTapIdle);
}

TEST(JTAGDecode, TrstInTheMiddleOfADrScanDropsTheStateAndResumesInReset)
{
    // TRST on channel 4, high but for a low pulse in the middle of the shift.
    const std::vector<JtagCycle> cycles =
        Joined({Tms({0, 0}), JtagScanCycles(false, std::vector<bool>(16, true), {}), Tms({0, 0, 0})});
    CSignalBuilder signal(5);
    const LONGLONG end = AddJtagCycles(signal, cycles, kHalf, 0);
    signal.Set(kTrstChannel, 0, false);
    signal.Set(kTrstChannel, 2 * kHalf, true);  // the first reset: TRST low from 0
    const LONGLONG assertion = RiseOf(12) + 1;
    signal.Set(kTrstChannel, assertion, false);
    signal.Set(kTrstChannel, assertion + 5, true);
    JtagCapture capture(signal.Build(end + 2 * kHalf), 5);
    auto plug = Decoded(capture, [](CJTAGSettings& s) { s.trstChoice = kTrstChannel + 1; });
    const std::vector<ResultItem> states = Items(plug->Decoder().states);
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(states[0].value, kTapReset);
    EXPECT_EQ(states[1].value, kTapIdle);
    EXPECT_EQ(states[2].value, kTapSelectDr);
    EXPECT_EQ(states[3].value, kTapCaptureDr);
    // Shift-DR was under way at the assertion: it gets no item; Reset begins at the assertion.
    EXPECT_EQ(states[4].value, kTapReset);
    EXPECT_EQ(states[4].start, assertion);
    for (const ResultItem& state : states)
        EXPECT_NE(state.value, kTapShiftDr);
}

TEST(JTAGDecode, NoResetLeavesTheRowsEmptyAndDrawingThemDrawsNothing)
{
    JtagCapture capture(Cycles(Tms({1, 1, 0, 1, 0, 0})));
    auto plug = Decoded(capture);
    EXPECT_TRUE(plug->Decoder().states.IsEmpty());
    EXPECT_TRUE(plug->Decoder().tdiWords.IsEmpty());
    CDrawRecorder recorder;
    plug->SetDrawRecorder(&recorder);
    for (int row = 0; row < 3; ++row)
        plug->Draw(nullptr, 1000, 25, 0, row, 0, 200);
    EXPECT_TRUE(recorder.records.empty());
    plug->SetDrawRecorder(nullptr);
}

TEST(JTAGDecode, DrawShowsStateNamesAndDataWords)
{
    const std::vector<JtagCycle> cycles = Joined({JtagResetCycles(), JtagScanCycles(true, {0, 1, 0, 1}, {})});
    JtagCapture capture(Cycles(cycles));
    auto plug = Decoded(capture, [](CJTAGSettings& s) { s.dataLength = 4; });
    CDrawRecorder recorder;
    plug->SetDrawRecorder(&recorder);
    auto texts = [&](int row) {
        recorder.records.clear();
        plug->Draw(nullptr, 100000, 25, 0, row, 0, capture.edges->Source().GetEnd());
        std::vector<CString> shown;
        for (const DrawRecord& r : recorder.records)
            if (r.kind == DrawRecord::kText) shown.push_back(r.text);
        return shown;
    };
    const std::vector<CString> states = texts(0);
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ(states[0], "Reset");
    EXPECT_EQ(states[3], "Select_IR_Scan");
    EXPECT_EQ(texts(2), std::vector<CString>{"DATA:0xA"});  // row 2: TDI
    plug->SetDrawRecorder(nullptr);
}

TEST(JTAGExport, CsvHoldsTheTdiWordsThenTheTdoWords)
{
    vyn::testkit::TempFolder folder;
    const std::vector<JtagCycle> cycles =
        Joined({JtagResetCycles(), JtagScanCycles(false, {0, 1, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 1, 1, 1, 0, 0})});
    struct Case {
        const char* given;
        const char* written;
    } cases[] = {
        {"words.csv", "words.csv"},
        {"words.CSV", "words.CSV.csv"},
        {"words", "words.csv"},
    };
    for (const Case& c : cases) {
        JtagCapture capture(Cycles(cycles));
        const std::string given = folder / c.given;
        auto plug = Decoded(capture, [&](CJTAGSettings& s) {
            s.saveCsv = 1;
            s.csvPath = given.c_str();
        });
        EXPECT_EQ(plug->LastExport(), ExportState::kWritten) << c.given;
        EXPECT_EQ(vyn::testkit::ReadFileText(folder / c.written), "Type,Data\r\nTDI\r\n,0x5A\r\nTDO\r\n,0x3C\r\n")
            << c.given;
        std::filesystem::remove(folder / c.written);
    }
}

}  // namespace
