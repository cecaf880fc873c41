// The IIS decoder on generated links: the three alignments, words longer or shorter than a WS
// half-period, the rows by WS level, and what is not decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ForwardingSource.h"
#include "IisFixture.h"
#include "platform/core/CFile.h"

namespace {

struct AlignmentCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> options;
    int format, samplingIndex, validIndex;
    std::vector<unsigned> expected;  // left, right, left, right
};

TEST(IisDecode, EachAlignmentGivesTheWordsSent)
{
    const std::string sent = "0x8001:0x1234,0xFFFE:0x7F00";
    const AlignmentCase cases[] = {
        {"I2S, 16 of 16", {{"audio-bits", "16"}}, 0, 1, 1, {0x8001, 0x1234, 0xFFFE, 0x7F00}},
        // An I2S word shorter than the sampling length is MSB-aligned in it.
        {"I2S 16-bit words in a 24-bit sampling length",
         {{"audio-bits", "16"}},
         0,
         2,
         1,
         {0x800100, 0x123400, 0xFFFE00, 0x7F0000}},
        {"I2S with idle clocks after the word",
         {{"audio-bits", "16"}, {"ws-clocks", "20"}},
         0,
         1,
         1,
         {0x8001, 0x1234, 0xFFFE, 0x7F00}},
        {"left-justified", {{"audio-bits", "16"}, {"audio-format", "1"}}, 1, 1, 1, {0x8001, 0x1234, 0xFFFE, 0x7F00}},
        // Left-justified with a valid length of 8 keeps the first 8 of 16 bits.
        {"left-justified, first 8 bits",
         {{"audio-bits", "16"}, {"audio-format", "1"}},
         1,
         1,
         0,
         {0x80, 0x12, 0xFF, 0x7F}},
        // Right-justified keeps the last valid-length bits of the half-period.
        {"right-justified, 16 bits in 24 clocks",
         {{"audio-bits", "16"}, {"audio-format", "2"}, {"ws-clocks", "24"}},
         2,
         1,
         1,
         {0x8001, 0x1234, 0xFFFE, 0x7F00}},
        {"right-justified, last 8 bits",
         {{"audio-bits", "16"}, {"audio-format", "2"}},
         2,
         1,
         0,
         {0x01, 0x34, 0xFE, 0x00}},
    };
    for (const AlignmentCase& c : cases) {
        CIisPlug plug;
        auto capture = GenerateIis(sent, c.options, plug);
        ASSERT_TRUE(capture) << c.name;
        CIisSettings& s = plug.GetSettings();
        s.format = c.format;
        s.sampleLenIndex = c.samplingIndex;
        s.validLenIndex = c.validIndex;
        const IisRun run = AnalyzeIis(plug, *capture);
        ASSERT_TRUE(run.analyzed) << c.name;
        EXPECT_EQ(run.rows, 3) << c.name;
        // The closing half after the last WS change holds no word.
        ASSERT_EQ(run.words.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned>(run.words[i].value), c.expected[i]) << c.name << " word " << i;
            EXPECT_EQ(run.words[i].type, i % 2 == 0 ? kIisLowWord : kIisHighWord) << c.name << " word " << i;
        }
    }
}

// Every word comes out as sent however the capture hands out its changes (an I2S word's last
// bit, the first after the WS change, once came from the clock period after it when the clock's
// changes held ended between that bit's edges).
TEST(IisDecode, WordsAsSentWhateverPiecesTheChangesComeIn)
{
    std::mt19937 random(11);
    std::string sent;
    std::vector<unsigned> expected;
    for (int k = 0; k < 200; ++k) {
        expected.push_back(random() & 0xFFFF);
        sent += (k == 0 ? "" : k % 2 != 0 ? ":" : ",") + std::to_string(expected.back());
    }
    for (const int format : {kIisI2s, kIisLeftJustified, kIisRightJustified}) {
        for (const char* clocks : {"16", "19"}) {
            CIisPlug plug;
            auto capture = GenerateIis(
                sent, {{"audio-bits", "16"}, {"audio-format", std::to_string(format)}, {"ws-clocks", clocks}}, plug);
            ASSERT_TRUE(capture);
            CFewAtATimeSource source(capture->edges->Source());
            plug.ApplySettings();
            PlugRowList rows{};
            ASSERT_TRUE(plug.Analyze(&capture->info, &rows, &source));
            std::vector<unsigned> words;
            for (const ResultItem& item : Words(plug.Decoder().words))
                words.push_back(static_cast<unsigned>(item.value));
            EXPECT_EQ(words, expected) << "format " << format << ", " << clocks << " clocks a word";
        }
    }
}

// A WS pulse of one sample just before a WS change, all within one clock: the I2S word that
// starts at the change still begins after the clock period that follows it, as sent.
TEST(IisDecode, WsPulseWithinAClockLeavesTheNextI2sWordWhole)
{
    // 8-bit words, 8 clocks of 8 samples a WS half; SD and WS change as SCK falls, SD one clock
    // late. The WS change at 128 is preceded by a pulse at 125-126, after the clock rose at 124.
    const std::vector<unsigned> sent{0x00, 0xA5, 0x3C, 0xF0, 0x00};
    CSignalBuilder signal(3);
    for (int slot = 0; slot <= 8 * static_cast<int>(sent.size()); ++slot) {
        const LONGLONG fall = slot * 8;
        const int bit = slot - 1;  // of word bit / 8, from the most significant
        signal.Set(0, fall, false);
        signal.Set(0, fall + 4, true);
        signal.Set(1, fall, (slot / 8) % 2 == 1);
        signal.Set(2, fall, bit >= 0 && ((sent[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1) != 0);
        if (slot == 15) {
            signal.Set(1, 125, false);
            signal.Set(1, 126, true);
        }
    }
    PlugCapture capture(signal.Build(8 * 8 * static_cast<LONGLONG>(sent.size()) + 16), 3);
    CIisPlug plug;
    const IisRun run = AnalyzeIis(plug, capture);
    // The word up to the pulse, the pulse's two, then the words after it.
    ASSERT_EQ(run.words.size(), 6u);
    EXPECT_EQ(run.words[0].value, 0xA5);
    EXPECT_EQ(run.words[3].start, 128);
    EXPECT_EQ(run.words[3].value, 0x3C);
    EXPECT_EQ(run.words[4].value, 0xF0);
}

// A 32-bit right-justified word keeps all its bits, the first included.
TEST(IisDecode, RightJustifiedThirtyTwoBitsMaskNothing)
{
    CIisPlug plug;
    auto capture = GenerateIis("0x80000001:0xFFFFFFFF", {{"audio-bits", "32"}, {"audio-format", "2"}}, plug);
    ASSERT_TRUE(capture);
    const IisRun run = AnalyzeIis(plug, *capture);
    ASSERT_EQ(run.words.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(run.words[0].value), 0x80000001u);
    EXPECT_EQ(static_cast<unsigned>(run.words[1].value), 0xFFFFFFFFu);
}

// A word spans its WS half-period; the level rows hold the words of their level and full-scale
// fillers elsewhere, and every row ends with a filler from the last WS change.
TEST(IisDecode, RowsByLevelSpanTheHalfPeriods)
{
    CIisPlug plug;
    auto capture = GenerateIis("0x12:0x34", {{"audio-bits", "8"}, {"sck-half", "2"}}, plug);
    ASSERT_TRUE(capture);
    const IisRun run = AnalyzeIis(plug, *capture);
    ASSERT_EQ(run.words.size(), 2u);
    // 8 clocks of 4 samples per half: the left word from the first WS change at 32 to 64.
    EXPECT_EQ(run.words[0].start, 32);
    EXPECT_EQ(run.words[0].end, 64);
    EXPECT_EQ(run.words[1].start, 64);
    EXPECT_EQ(run.words[1].end, 96);
    ASSERT_EQ(run.low.size(), 1u);
    ASSERT_EQ(run.high.size(), 1u);
    EXPECT_EQ(run.low[0].value, 0x12);
    EXPECT_EQ(run.high[0].value, 0x34);
    const ResultTimeline& high = plug.Decoder().highWords;
    ASSERT_GE(high.Size(), 3u);
    EXPECT_EQ(high[0].type, kIdleItemType);  // up to the first WS change
    EXPECT_EQ(high[1].type, kIdleItemType);  // the left word's half
    EXPECT_EQ(high[1].value, 0xFF);          // full scale of 8 bits
    EXPECT_EQ(high.Last().type, kIdleItemType);
    EXPECT_EQ(high.Last().start, 96);
    EXPECT_EQ(high.Last().end, capture->edges->End());
}

TEST(IisDecode, NothingDecodedGivesNoRows)
{
    // WS never changes.
    {
        CIisPlug plug;
        CSignalBuilder signal(3);
        signal.Set(0, 0, false);
        signal.Set(0, 5, true);
        PlugCapture capture(signal.Build(100), 3);
        const IisRun run = AnalyzeIis(plug, capture);
        EXPECT_FALSE(run.analyzed);
        EXPECT_TRUE(run.words.empty());
    }
    // One WS change: two fillers and no word, fewer than three items, no rows.
    {
        CIisPlug plug;
        auto capture = GenerateIis("0x12:0x34", {{"audio-bits", "8"}}, plug);
        ASSERT_TRUE(capture);
        plug.GetSettings().sampleLenIndex = plug.GetSettings().validLenIndex = 0;
        PlugRowList rows{};
        CSignalBuilder cut(3);
        for (int j = 0; j < 20; ++j) {
            cut.Set(0, j * 8, false);
            cut.Set(0, j * 8 + 4, true);
        }
        cut.Set(1, 0, true);
        cut.Set(1, 8, false);
        PlugCapture small(cut.Build(170), 3);
        EXPECT_FALSE(small.Analyze(plug, rows));
        EXPECT_EQ(rows.Count, 0);
        EXPECT_EQ(plug.Decoder().words.Size(), 2u);
    }
    // A bus of two channels.
    {
        CIisPlug plug;
        auto capture = GenerateIis("0x12:0x34", {{"audio-bits", "8"}}, plug);
        ASSERT_TRUE(capture);
        plug.SetLanguage(kPlugLanguageEnglish);
        capture->buses[2].Mask.set(1);
        const IisRun run = AnalyzeIis(plug, *capture);
        EXPECT_FALSE(run.analyzed);
        EXPECT_NE(plug.AnalysisRefusal().Find("SD"), -1);
    }
}

// I2S and right-justified words live in the sampling length: a longer valid length is refused,
// left-justified takes it.
TEST(IisDecode, ValidLengthAboveSamplingLength)
{
    for (int format : {kIisI2s, kIisLeftJustified, kIisRightJustified}) {
        CIisPlug plug;
        auto capture =
            GenerateIis("0x1234:0x5678", {{"audio-bits", "16"}, {"audio-format", std::to_string(format)}}, plug);
        ASSERT_TRUE(capture);
        plug.GetSettings().sampleLenIndex = 0;
        plug.GetSettings().validLenIndex = 1;
        const IisRun run = AnalyzeIis(plug, *capture);
        EXPECT_EQ(run.analyzed, format == kIisLeftJustified) << format;
        EXPECT_EQ(IisLengthProblem(plug.GetSettings(), kPlugLanguageEnglish).IsEmpty(), format == kIisLeftJustified);
    }
}

TEST(IisDecode, CsvListsTheWordsWithTheirTimes)
{
    CIisPlug plug;
    auto capture = GenerateIis("0x12:0x34", {{"audio-bits", "8"}, {"sck-half", "2"}}, plug);
    ASSERT_TRUE(capture);
    AnalyzeIis(plug, *capture);
    EXPECT_STREQ(plug.CsvText(), "Time,Data\r\nI2S\r\n32us,0x12\r\n64us,0x34\r\n");
}

// A path without ".csv" at its end gets it before the file is written.
TEST(IisDecode, CsvPathGetsItsExtension)
{
    const std::string folder = ::testing::TempDir() + "iis-csv";
    std::filesystem::create_directories(folder);
    CIisPlug plug;
    auto capture = GenerateIis("0x12:0x34", {{"audio-bits", "8"}}, plug);
    ASSERT_TRUE(capture);
    plug.GetSettings().saveCsv = 1;
    plug.GetSettings().csvPath = (folder + "/words").c_str();
    AnalyzeIis(plug, *capture);
    EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    EXPECT_TRUE(std::filesystem::exists(folder + "/words.csv"));
    std::filesystem::remove_all(folder);
}

}  // namespace
