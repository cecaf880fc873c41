// Every plug-in on a capture taken with an external clock (a sample rate of 0, as the analyzers
// report it): none hangs; a decoder that measures time refuses with its reason before it runs,
// one that reads only the order of changes decodes as it does at any rate, and one that keeps a
// rate with its settings decodes with that. The same at rates a float holds but no capture has.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Captures.h"
#include "PlugHost.h"
#include "SignalGenerators.h"

namespace {

enum class AtNoRate {
    kRefuses,         // measures time: refused with the reason
    kDecodesAsEver,   // the same items as at a rate
    kDecodesUntimed,  // decodes, with the rate its settings record or without a time-out
};

struct Case {
    const char* plug;  // the .plu file's name
    AtNoRate atNoRate;
    const char* signal;  // a generator and its value
    const char* value;
    std::vector<std::string> buses = {};  // "NAME=c,c" (one bus per channel without)
    std::vector<std::string> setup = {};  // dialog controls "ID=VALUE" of a plug-in that names no settings
    std::vector<std::pair<std::string, std::string>> set = {};  // settings by name
    double rate = 1e6;                                          // a rate the signal decodes at
};

const Case kCases[] = {
    {"AC97", AtNoRate::kDecodesAsEver, "ac97", "0xA6000:0x12340"},
    {"AD", AtNoRate::kDecodesAsEver, "adc", "0,64,127,128,255", {"AD=0,1,2,3,4,5,6,7"}, {"1009=#2", "1=click"}},
    {"ALIAS", AtNoRate::kDecodesAsEver, "edges", "8,10,30,33", {}, {}, {{"busIndex", "0"}}},
    {"Bareframe", AtNoRate::kDecodesAsEver, "sht11", "03:1a,2b,c4n;05:03,e8,11n"},
    {"8051",
     AtNoRate::kDecodesAsEver,
     "mcs51",
     "0100:04/1,0101:B8050A/2,0104:80FA/2",
     {"ALE=0", "PSEN=1", "P0=2,3,4,5,6,7,8,9", "P2=10,11,12,13,14,15,16,17"},
     {"1010=#1", "1012=#1", "1017=1000", "1024=3", "1=click"}},
    {"Busxfer", AtNoRate::kRefuses, "can", "x18e6f4e5:010203,7ff:55", {}, {}, {{"invert", "0"}}},
    {"CAN", AtNoRate::kRefuses, "can", "123:0102,x18e6f4e5:55"},
    {"CF",
     AtNoRate::kDecodesAsEver,
     "cf",
     "w:0x16:0xE0,w:0x17:0xEC,r:0x17:0x58,r:0x10:0x1234",
     {"Addr=0,1,2,3,4", "Data=5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", "IORD=21", "IOWR=22"},
     {"4002=#1", "4014=#1", "4012=click", "4015=click", "1=click"}},
    {"Clockline", AtNoRate::kDecodesAsEver, "spi", "0xAB:0x12,0x45:0x78"},
    {"DALI", AtNoRate::kRefuses, "dali", "FE90,5A"},
    {"DMX512", AtNoRate::kRefuses, "dmx512", "0x00,0x01,0x02"},
    {"DSA", AtNoRate::kDecodesAsEver, "dsa", "0xA5.0x3C,0xFF.0x00"},
    {"DigRF", AtNoRate::kDecodesAsEver, "digrf", "w:0x12:0x34,r:0x05:0x7F"},
    {"Epp", AtNoRate::kRefuses, "epp", "0x41.0x42.0x01.0x02"},
    {"FlexRay", AtNoRate::kRefuses, "flexray", "0x150:0x12,0x34", {}, {}, {}, 1e8},  // 10 samples a bit
    {"HART", AtNoRate::kRefuses, "hart", "02:80:01:"},
    {"HDQ", AtNoRate::kDecodesUntimed, "hdq", "R:0x05:0xA5,W:0x10:0x3C"},
    {"I2C", AtNoRate::kDecodesAsEver, "i2c", "50w:01;20w:02;50r:03n"},
    {"IIS", AtNoRate::kDecodesAsEver, "iis", "0x8001:0x1234,0xFFFE:0x7F00"},
    {"ISO7816", AtNoRate::kRefuses, "iso7816", "0x3B,0x00"},
    {"JTAG", AtNoRate::kDecodesAsEver, "jtag", "ir:4:0x1,dr:8:0xA5:0x3C"},
    {"LIN", AtNoRate::kRefuses, "lin", "12:0102,3C"},
    {"Manchester", AtNoRate::kDecodesUntimed, "manchester", "0x12,0xEF"},
    {"Miler", AtNoRate::kRefuses, "miller", "0x81,0x3C"},
    {"ModBus", AtNoRate::kRefuses, "modbus", "1103006B0003"},
    {"Monowire", AtNoRate::kRefuses, "onewire", "0xF0,0x01,0x02"},
    {"NEC", AtNoRate::kDecodesUntimed, "nec", "0x01:0x80"},
    {"OpenTherm", AtNoRate::kRefuses, "opentherm", "1:2:0x0301,5:6:0xFFFF"},
    {"PMBus", AtNoRate::kDecodesAsEver, "i2c", "10w:aa,02,11,22,9c"},
    {"PROFI", AtNoRate::kRefuses, "profibus", "sd1:02:01:49,sc"},
    {"PS2", AtNoRate::kRefuses, "ps2", "d:0x1C,h:0xED"},
    {"QuadSPI", AtNoRate::kDecodesAsEver, "quadspi", "s:9F.q:00112233"},
    {"SDQ", AtNoRate::kRefuses, "sdq", "0xCC,0xAA,0,0,0x11,1,2,3,4,5,6,7,8,0x22;0x33,0x01,1,2,3,4,5,6,0x77,0x99,0x55"},
    {"SMBus", AtNoRate::kDecodesAsEver, "i2c", "50w:10;51r:22n"},
    {"SPI", AtNoRate::kDecodesAsEver, "spi", "0x12:0x34,0x56:0x78"},
    {"SSI",
     AtNoRate::kDecodesAsEver,
     "ssi",
     "0x3A,0x01",
     {},
     {"2008=#0", "2009=#1", "2013=8", "2014=#2", "2027=click", "2022=click", "1=click"}},
    {"SdNative", AtNoRate::kDecodesUntimed, "sdnative", "18:0,6:0", {"CLK=0", "CMD=1", "DATA=2,3,4,5"}},
    {"SdSerial", AtNoRate::kDecodesAsEver, "sdspi", "52:0x80001000,13"},
    {"Spiform", AtNoRate::kDecodesAsEver, "spiform", "0x9F.0x00:0xEF.0x00:0x13"},
    {"USB1.1", AtNoRate::kRefuses, "usb", "setup:0:0,data0:0x80.0x06,ack"},
    {"Wiegand", AtNoRate::kDecodesAsEver, "wiegand", "0xABCDEF,0x123456"},
};

constexpr auto kLongestDecode = std::chrono::seconds(60);

struct Decoded {
    bool analyzed = false;
    std::string error;
    std::vector<std::string> items;  // "row type value start-end text"
};

// The plug-in on its generated signal at the rate, set up as plugrun sets it up.
Decoded DecodeAt(const Case& c, double rate)
{
    Decoded decoded;
    CPlugHost host;
    if (!host.Load(std::string(VYN_PLUG_DIR) + "/" + c.plug + ".plu")) return decoded.error = host.Error(), decoded;
    const SignalGenerator* generator = FindSignalGenerator(c.signal);
    GeneratedSignal signal;
    std::string why;
    GeneratorArguments options;
    options.SetSampleRate(c.rate);  // made for the rate it decodes at, whatever rate it is read with
    if (generator == nullptr || !generator->make(c.value, options, &signal, &why))
        return decoded.error = "no signal: " + why, decoded;
    PlugBusArray buses = c.buses.empty() ? OneBusPerChannel(signal.channels) : PlugBusArray();
    for (const std::string& text : c.buses) {
        PlugBusEntry bus;
        if (!ParseBus(text, signal.channels, &bus, &why)) return decoded.error = why, decoded;
        buses.push_back(bus);
    }
    host.SetCapture(std::move(signal.capture), rate, std::move(buses));
    for (const auto& [field, value] : signal.settings)
        if (host.NamesSettings() && host.HasSetting(field) && !host.SetSetting(field, value))
            return decoded.error = host.Error(), decoded;
    for (const auto& [field, value] : c.set)
        if (!host.SetSetting(field, value)) return decoded.error = host.Error(), decoded;
    std::vector<ControlSetting> controls;
    if (!host.NamesSettings())
        for (const auto& [id, value] : signal.controls)
            controls.push_back({id, value});
    for (const std::string& text : c.setup) {
        ControlSetting control;
        if (!ParseControlSetting(text, &control)) return decoded.error = "no control: " + text, decoded;
        controls.push_back(control);
    }
    if (!controls.empty() && !host.Setup(controls)) return decoded.error = host.Error(), decoded;
    decoded.analyzed = host.Analyze();
    decoded.error = host.Error();
    if (decoded.analyzed)
        for (const DecodedItem& item : host.Items())
            decoded.items.push_back(std::to_string(item.row) + " " + std::to_string(item.type) + " " +
                                    std::to_string(item.value) + " " + std::to_string(item.start) + "-" +
                                    std::to_string(item.end) + " " + item.text);
    return decoded;
}

// The same, watched: a decoder that does not end cannot be stopped (nor its windows left to
// another thread), so the watch names it and ends the whole run.
Decoded DecodeOrStop(const Case& c, double rate)
{
    std::promise<void> done;
    std::thread watch([&c, rate, ended = done.get_future()] {
        if (ended.wait_for(kLongestDecode) == std::future_status::ready) return;
        std::fprintf(stderr, "%s at %g samples a second: the decode did not end\n", c.plug, rate);
        std::fflush(stderr);
        std::_Exit(1);
    });
    Decoded decoded = DecodeAt(c, rate);
    done.set_value();
    watch.join();
    return decoded;
}

TEST(ExternalClock, EveryPlugInDecodesOrRefusesACaptureWithoutARate)
{
    std::set<std::string> named;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.plug);
        named.insert(c.plug);
        const Decoded atRate = DecodeOrStop(c, c.rate);
        ASSERT_TRUE(atRate.analyzed) << "the signal decodes at " << c.rate << " Hz: " << atRate.error;
        const Decoded atNoRate = DecodeOrStop(c, 0);
        switch (c.atNoRate) {
        case AtNoRate::kRefuses:
            EXPECT_FALSE(atNoRate.analyzed);
            EXPECT_NE(atNoRate.error.find("no sample rate"), std::string::npos) << atNoRate.error;
            break;
        case AtNoRate::kDecodesAsEver:
            EXPECT_TRUE(atNoRate.analyzed) << atNoRate.error;
            EXPECT_EQ(atNoRate.items, atRate.items);
            break;
        case AtNoRate::kDecodesUntimed: break;  // ended, whatever it made of the signal untimed
        }
        // Rates far from the signal's: refused or decoded, and ended (a bit shorter than a sample
        // never stands a search still).
        for (const double odd : {1e-30, 1e-3, 1e12})
            DecodeOrStop(c, odd);
        for (const double unusable : {-1.0, 2e12, 3e38}) {
            const Decoded refused = DecodeOrStop(c, unusable);
            EXPECT_FALSE(refused.analyzed) << unusable;
            EXPECT_NE(refused.error.find("sample rate of"), std::string::npos) << refused.error;
        }
    }
    // Every plug-in the build makes is in the table.
    for (const auto& entry : std::filesystem::directory_iterator(VYN_PLUG_DIR)) {
        if (entry.path().extension() == ".plu") {
            EXPECT_TRUE(named.count(entry.path().stem().string())) << entry.path() << " is not in the table";
        }
    }
}

// The count of a row's items answers -1 for a row the last Analyze did not return: every row of
// a refused or rowless decode, and the rows past those it returned.
TEST(ExternalClock, RowCountsAnswerOnlyForTheRowsAnalyzeReturned)
{
    struct RowCase {
        const char* signal;
        const char* value;
        double rate;
        int rows;  // that Analyze returns
    } cases[] = {
        {"dali", "FE90,5A", 1e6, 2},
        {"edges", "10,12", 1e6, 0},  // no frame: too few items for its rows
        {"dali", "FE90,5A", 0, 0},   // refused: no sample rate
    };
    const std::string path = std::string(VYN_PLUG_DIR) + "/DALI.plu";
    for (const RowCase& c : cases) {
        CPlugHost host;
        ASSERT_TRUE(host.Load(path)) << host.Error();
        GeneratedSignal signal;
        std::string why;
        ASSERT_TRUE(FindSignalGenerator(c.signal)->make(c.value, GeneratorArguments(), &signal, &why)) << why;
        host.SetCapture(std::move(signal.capture), c.rate, signal.channels);
        EXPECT_EQ(host.Analyze(), c.rows > 0) << c.value << " at " << c.rate;
        CDynamicLibrary library(path.c_str());  // the same library, opened again
        auto count = library.Function<CountPlugRowItemsProc>(kCountPlugRowItemsSymbol);
        ASSERT_NE(count, nullptr);
        for (int row = -1; row <= 2; ++row)
            EXPECT_EQ(count(&host.Plug(), row) >= 0, row >= 0 && row < c.rows)
                << c.value << " at " << c.rate << ", row " << row << ": " << count(&host.Plug(), row);
    }
}

}  // namespace
