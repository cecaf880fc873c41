// The runner hosts the built SPI.plu from the plug-in folder: the simulated analyzer's SPI-like
// traffic decodes to the words its generator sends; a raw file and a synthesised capture too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "Captures.h"
#include "PlugHost.h"
#include "SignalSynth.h"

namespace {

const std::string kSpiPlug = std::string(VYN_PLUG_DIR) + "/SPI.plu";

std::map<std::string, std::vector<std::string>> WordsByRow(CPlugHost& host)
{
    std::map<std::string, std::vector<std::string>> words;
    for (const DecodedItem& item : host.Items())
        words[host.Rows().Rows[item.row].Name].push_back(item.text);
    return words;
}

TEST(PlugRun, SimulatedAnalyzerSpiTrafficDecodesToTheGeneratorsWords)
{
    CPlugHost host;
    ASSERT_TRUE(host.Load(kSpiPlug)) << host.Error();
    // The simulated QX5532 drives CS, SCK, MOSI, MISO on channels 11 to 14, mode 0, MSB first;
    // one round of its traffic is 60 steps of 24 ticks.
    host.SetCapture(SimulatedCapture(2 * 60 * 24), kSimulatedRate, 32);
    ASSERT_TRUE(host.Setup({{2035, "#12"}, {2008, "#12"}, {20141, "#13"}, {20181, "#14"}, {3001, "click"}}))
        << host.Error();
    ASSERT_TRUE(host.Analyze()) << host.Error();
    ASSERT_EQ(host.Rows().Count, 2);
    auto words = WordsByRow(host);
    EXPECT_EQ(words["MOSI"], (std::vector<std::string>{"0x9F", "0x00", "0x55", "0x9F", "0x00", "0x55"}));
    EXPECT_EQ(words["MISO"], (std::vector<std::string>{"0xFF", "0xC2", "0xAA", "0xFF", "0xC2", "0xAA"}));
}

TEST(PlugRun, RawSampleFileAndSynthesisedCaptureAgree)
{
    CSignalBuilder signal(4);
    SerialTiming timing;
    timing.mode = 3;
    const LONGLONG end = AddSerialWords(signal, {0, 1, 2, 3}, timing, {{0x12, 0x34}, {0xAB, 0xCD}}, 0);
    auto synthesised = signal.Build(end);
    // The same samples as a raw file of one byte a sample.
    const auto path = std::filesystem::temp_directory_path() / "plugrun_test_raw.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (LONGLONG n = 0; n < end; ++n) {
            const unsigned char sample = static_cast<unsigned char>(synthesised->Source().GetSample(n).Words[0]);
            std::fwrite(&sample, 1, 1, f);
        }
        std::fclose(f);
    }
    std::string error;
    auto raw = LoadRawCapture(path.string(), 4, &error);
    std::filesystem::remove(path);
    ASSERT_TRUE(raw) << error;
    std::vector<std::string> decoded[2];
    std::unique_ptr<CEdgeCapture> captures[2] = {std::move(synthesised), std::move(raw)};
    for (int i = 0; i < 2; ++i) {
        CPlugHost host;
        ASSERT_TRUE(host.Load(kSpiPlug)) << host.Error();
        host.SetCapture(std::move(captures[i]), 1e6, 4);
        ASSERT_TRUE(host.Setup({{2035, "#1"}, {2030, "#3"}, {3001, "click"}}));
        ASSERT_TRUE(host.Analyze());
        for (const DecodedItem& item : host.Items())
            decoded[i].push_back(std::to_string(item.start) + " " + item.text);
    }
    EXPECT_EQ(decoded[0].size(), 4u);
    EXPECT_EQ(decoded[0], decoded[1]);
}

TEST(PlugRun, RefusesWhatItCannotRun)
{
    CPlugHost host;
    EXPECT_FALSE(host.Load("/nonexistent/Nothing.plu"));
    EXPECT_NE(host.Error().find("cannot load"), std::string::npos);
    std::string error;
    EXPECT_EQ(LoadRawCapture("/nonexistent/capture.bin", 8, &error), nullptr);
    EXPECT_FALSE(error.empty());
    ControlSetting setting;
    EXPECT_TRUE(ParseControlSetting("2035=#1", &setting));
    EXPECT_EQ(setting.id, 2035u);
    EXPECT_FALSE(ParseControlSetting("x=1", &setting));
}

}  // namespace
