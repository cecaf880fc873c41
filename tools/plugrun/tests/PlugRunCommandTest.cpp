// The plugrun command as a user runs it: refusals that end the run with a reason (never a wait on
// a dialog), the SPI signal decoded as its generator sent it, items listed whatever the drawing,
// settings by name, buses from the command line, the timing lines, the usage and the signals'
// help.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Process.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"

namespace {

const std::string kSpiPlug = std::string(VYN_PLUG_DIR) + "/SPI.plu";
const std::string kNamedPlug = std::string(VYN_TEST_PLUG_DIR) + "/NamedSettingsPulse.plu";
const std::string kManchesterPlug = std::string(VYN_PLUG_DIR) + "/Manchester.plu";
const std::string kI2cPlug = std::string(VYN_PLUG_DIR) + "/I2C.plu";
const std::string kAdPlug = std::string(VYN_PLUG_DIR) + "/AD.plu";

struct Ran {
    bool ended = false;
    int exitCode = -1;
    std::string out, err;
};

// plugrun with the arguments, its output kept (or sent to the file `output`), as a user without a
// display runs it (no display, no toolkit platform named), in the folder `workingFolder` (else the
// test's); a run that does not end within the time is killed and says so.
Ran RunPlugrun(const std::vector<std::string>& arguments, const std::string& output = "",
               const std::string& workingFolder = ".")
{
    vyn::testkit::TempFolder folder;
    const std::string errors = folder / "stderr";
    ProcessRequest request;
    const std::string redirect = output.empty() ? "" : " >\"$o\"";
    const std::string headless = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    request.argv = {"/bin/sh",
                    "-c",
                    "f=$1; o=$2; cd \"$3\" || exit 99; shift 3; exec " + headless + "\"$@\" 2>\"$f\"" + redirect,
                    "sh",
                    errors,
                    output,
                    workingFolder,
                    VYN_PLUGRUN};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.captureOutput = true;
    request.timeoutMs = 60'000;
    CSystemProcessLauncher launcher;
    const ProcessOutcome outcome = launcher.Run(request);
    std::ifstream file(errors);
    return {outcome.started && !outcome.timedOut, outcome.exitCode, outcome.output,
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
}

// The --items lines as "ROW VALUE-TEXT" ("MOSI 0x12"), header left out.
std::vector<std::string> RowTexts(const std::string& tsv)
{
    std::vector<std::string> items;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "row\ttype\tvalue\tstart\tend\ttext");
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();  // an item without a text
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() == 6) items.push_back(fields[0] + " " + fields[5]);
    }
    return items;
}

// A generated signal's arguments and the rows its plug-in decodes from it.
struct GeneratedRows {
    std::vector<std::string> arguments;
    std::vector<std::string> items;
};

// Runs `plug` on each case's generated signal and checks the decoded rows.
void ExpectGeneratedRows(const std::string& plug, const std::vector<GeneratedRows>& cases)
{
    for (const GeneratedRows& c : cases) {
        std::vector<std::string> arguments = {plug, "--items"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ran ran = RunPlugrun(arguments);
        ASSERT_TRUE(ran.ended);
        ASSERT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(RowTexts(ran.out), c.items) << c.arguments[1];
    }
}

TEST(PlugRunCommand, RefusalsEndTheRunWithTheirReason)
{
    vyn::testkit::TempFolder folder;
    const std::string packed = folder / "capture.bin.xz";
    std::ofstream(packed, std::ios::binary) << std::string(
        "\xFD"
        "7zXZ\0\0\0\0",
        10);
    const std::vector<std::string> spi = {kSpiPlug, "--spi", "0x12:0x34"};
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {{"--setup", "20131=abc"}, 1, "the plug-in refused its settings: Please enter an integer."},
        {{"--setup", "9999=foo"},
         1,
         "no control 9999 to set; it has:\n  2035  list (#n or an item)  \"CS\"  No CS|ch0|ch1|ch2|ch3\n"},
        {{"--setup", "3001=1"}, 1, "control 3001 is a button: it takes \"click\", not \"1\""},
        {{"--setup", "2030=#7"}, 1, "control 2030 is a list: it takes #0..#3 or one of CPOL=0 CPHA=0|"},
        {{"--bus", "A=0,1", "--bus", "B=2", "--bus", "C=3"}, 1, "the plug-in refused its buses"},
        {{"--bus", "A=0,9"}, 1, "\"9\" is not a channel of 0..3"},
        {{"--set", "frameLength=99999", "--items"}, 1, "frameLength: 99999 is outside 1..1024"},
        {{"--bits", "x"}, 2, "--bits wants a whole number of 1..32, not \"x\""},
        {{"--nope"}, 2, "unknown argument --nope"},
        {{"--bit-samples", "4"}, 2, "uart signal, which was not asked for"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = spi;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ran ran = RunPlugrun(arguments);
        ASSERT_TRUE(ran.ended) << c.arguments[0] << " " << c.arguments.back() << ": plugrun did not end";
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.said << "\n" << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
    }
    const Case alone[] = {
        {{kSpiPlug, "--spi", "zz"}, 2, "--spi: \"zz\" is not MOSI[:MISO] as numbers of 8 bits"},
        {{kSpiPlug, "--spi", "0x100"}, 2, "--spi: \"0x100\" is not MOSI[:MISO] as numbers of 8 bits"},
        {{"/nonexistent/Nothing.plu", "--spi", "1"}, 1, "cannot open /nonexistent/Nothing.plu: "},
        {{kSpiPlug, "--raw", folder / "none.bin", "--rate", "1e6", "--channels", "4"},
         1,
         "cannot open " + folder / "none.bin" + ": No such file or directory"},
        {{kSpiPlug, "--raw", packed, "--rate", "1e6", "--channels", "4"},
         1,
         packed + " is xz-compressed, not raw samples: unpack it first (xz -dk " + packed + ")"},
        {{kSpiPlug, "--raw", packed, "--rate", "0", "--channels", "4"}, 2, "--rate wants a positive rate in Hz"},
        // Rates no capture has, and one a float holds only as 0.
        {{kSpiPlug, "--spi", "1", "--rate", "inf"},
         2,
         "--rate wants a positive rate in Hz, at most 1e+12, not \"inf\""},
        {{kSpiPlug, "--spi", "1", "--rate", "1e300"}, 2, "--rate wants a positive rate in Hz, at most 1e+12"},
        {{kSpiPlug, "--spi", "1", "--rate", "1e-300"}, 2, "--rate wants a positive rate in Hz, at most 1e+12"},
        {{kSpiPlug, "--spi", "1", "--rate", "nan"}, 2, "--rate wants a positive rate in Hz, at most 1e+12"},
        // Values a decoder would turn into sample counts beyond any, by name as the dialog's OK takes them.
        {{kManchesterPlug, "--manchester", "0x12", "--set", "bitPeriod=inf"},
         1,
         "--set bitPeriod=inf refused: The bit period of inf s is longer than an hour."},
        {{kManchesterPlug, "--manchester", "0x12", "--set", "bitPeriod=1e30"},
         1,
         "--set bitPeriod=1e30 refused: The bit period of 1e+24 s is longer than an hour."},
        {{kManchesterPlug, "--manchester", "0x12", "--set", "sampleRate=inf"},
         1,
         "--set sampleRate=inf refused: sampleRate: inf is outside 0..1e+12"},
        // A list the dialog filled with nothing for the capture (AD lists buses of several channels).
        {{kAdPlug, "--sim", "400", "--setup", "1000=click"},
         1,
         "--setup 1000=click refused: control 1000 is a list that holds no items for this capture: nothing can be "
         "chosen in it\n"},
        {{kAdPlug, "--sim", "400", "--setup", "1000=#0"}, 1, "control 1000 is a list that holds no items"},
        // The older-framework I2C plug-in on a capture whose buses no generator set names the setting.
        {{kI2cPlug, "--sim", "400"},
         1,
         "the SCL bus \"\" is not a one-channel bus of the capture: choose the SCL and SDA buses in the settings "
         "dialog (its lists 2000 and 2001)"},
    };
    for (const Case& c : alone) {
        const Ran ran = RunPlugrun(c.arguments);
        ASSERT_TRUE(ran.ended) << c.said;
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.said << "\n" << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_EQ(ran.err.find("#-1"), std::string::npos) << ran.err;
    }
}

// Setting a control shows an older-framework plug-in's dialog over its owner, which must not
// bring the toolkit's complaints about the headless platform onto the terminal.
TEST(PlugRunCommand, ASetUpByControlSaysNothingButTheRun)
{
    const Ran ran = RunPlugrun({kI2cPlug, "--i2c", "50w:12", "--setup", "2000=#0", "--quiet"});
    ASSERT_TRUE(ran.ended);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
}

TEST(PlugRunCommand, TheSpiSignalDecodesAsItsGeneratorSentIt)
{
    const std::vector<GeneratedRows> cases = {
        {{"--spi", "0x12:0x34"}, {"MOSI 0x12", "MISO 0x34"}},
        {{"--spi", "0x12:0x34,0x80:0x01", "--lsb", "--mode", "3"},
         {"MOSI 0x12", "MOSI 0x80", "MISO 0x34", "MISO 0x01"}},
        {{"--spi", "0xABC:0x123", "--bits", "12", "--mode", "1"}, {"MOSI 0xABC", "MISO 0x123"}},
        // The command line's own setting wins over the generator's: 0x12 read LSB first is 0x48.
        {{"--spi", "0x12:0x34", "--set", "bitOrder=lsb"}, {"MOSI 0x48", "MISO 0x2C"}},
    };
    ExpectGeneratedRows(kSpiPlug, cases);
}

// A generator tells its plug-in the bit rate (or the bit time) that the samples it wrote have at
// the rate given: at every --rate and bit length it accepts, the plug-in decodes the items it
// decodes at plugrun's default rate, and those are what was sent. Where no whole-number setting
// gives the bits written, the generator refuses the rate with the reason.
TEST(PlugRunCommand, EachGeneratorDecodesWhatItWroteAtTheRateGiven)
{
    const std::string plugs = std::string(VYN_PLUG_DIR) + "/";
    struct Rate {
        std::string rate, bits;  // bits: samples a bit, "" for the generator's own
    };
    struct Case {
        std::string plug;
        std::vector<std::string> signal;
        std::string bitOption;
        std::vector<std::string> sent;  // items the decode holds, in order
        std::vector<Rate> rates;
    };
    const Case cases[] = {
        {"ModBus",
         {"--modbus", "010300000001"},
         "--bit-samples",
         {"Request 0x01", "Request 0x03", "Request 0x84", "Request 0x0A", "ModeBusREQ Addr:0x01",
          "ModeBusREQ CRC:0x840A"},
         {{"153600", "16"}, {"500000", "26"}, {"2e6", "7"}, {"1152000", "10"}}},
        {"LIN",
         {"--lin", "3c:01020304"},
         "--bit-samples",
         {"LIN SyncField", "LIN ID:0x3C", "LIN DATA:0x01", "LIN DATA:0x04", "LIN Check:0xB9"},
         {{"500000", "26"}, {"153600", "16"}, {"2e6", "100"}}},
        {"HART",
         {"--hart", "82:a612345678:00:"},
         "--bit-samples",
         {"RXD DELM:0x82", "RXD ADDR:0xA6", "RXD ADDR:0x78", "RXD CMD:0x00", "RXD CHK:0x2C"},
         {{"153600", "16"}, {"500000", "26"}, {"19200", "16"}}},
        {"PROFI",
         {"--profibus", "sd2:81:82:6D:3E3C00FF"},
         "--bit-samples",
         {"PhL DATA:0x68", "PhL DATA:0x3E", "PhL DATA:0xE9", "PhL DATA:0x16", "DLL SD:0x68"},
         {{"153600", "16"}, {"500000", "26"}, {"12e6", "8"}}},
        {"PROFI",
         {"--profibus", "sd1:02:01:49", "--sync"},
         "",
         {"PhL DATA:0x10", "PhL DATA:0x49", "DLL SD:0x10", "DLL FC:0x49"},
         {{"250000", ""}, {"500000", ""}, {"4e6", ""}}},
        {"CAN",
         {"--can", "123:1122"},
         "--bit-samples",
         {"CAN ID_Basic:0x123", "CAN DATA:0x11", "CAN DATA:0x22", "CAN CRC:0x04B7", "CAN ACK"},
         {{"500000", "10"}, {"2e6", "16"}, {"1e6", "16"}, {"8e6", "64"}, {"30e6", ""}, {"48e6", "32"}}},
        {"OpenTherm",
         {"--opentherm", "1:2:0x0301/4:2:0x0301"},
         "--ot-bit",
         {"RXD WRITE-DATA:0x1", "RXD 0x0301", "TXD READ-ACK:0x4", "TXD 0x0301"},
         {{"153600", "150"}, {"2e6", "2000"}, {"999000", "333"}}},
        {"DALI",
         {"--dali", "FE80,5A"},
         "",
         {"DALI Addr:0x3F", "DALI CMD:0x80", "DALI DATA:0x5A"},
         {{"153600", ""}, {"2e6", ""}}},
        {"Epp",
         {"--epp", "ack,1.2.3.4"},
         "--epp-bit",
         {"Epp Info:0x01", "Epp Info:0x02", "Epp CRC:0x04"},
         {{"153600", "16"}, {"2e6", "20"}}},
        {"Manchester",
         {"--manchester", "0x12,0x34"},
         "--man-samples",
         {"OutBus 0x12", "OutBus 0x34"},
         {{"153600", "20"}, {"2e6", "26"}, {"1e6", "9"}}},
        // Bits of few samples and bits that are no whole number of tenths of a half bit: the
        // decoder's bounds truncated, a half bit of 8 samples had no room above it, and cells
        // placed a sample short of the bit drifted off the line.
        {"Miler",
         {"--miller", "0x12,0x34"},
         "--mil-samples",
         {"Out 0x12", "Out 0x34"},
         {{"153600", ""}, {"44100", ""}, {"7e6", ""}, {"1e6", "8"}, {"1e6", "13"}, {"1e6", "16"}, {"2e6", "37"}}},
        {"PS2",
         {"--ps2", "d:0x1C,h:0xED"},
         "--ps2-half",
         {"PS2 DATA:0x1C", "PS2 DATA:0xED", "PS2 ACK"},
         {{"2e6", ""}, {"4e6", ""}, {"3e6", "100"}}},
        // FlexRay's bits are 10, 5 or 2.5 Mbit/s: read first at 100 MHz, the later --rate winning.
        {"FlexRay",
         {"--flexray", "5:1,2,3", "--rate", "100e6"},
         "--fr-bit",
         {"FRAME ID:0x5", "FRAME DATA_L:0x1", "FRAME DATA_L:0x3", "FRAME CRC_T:0xB6C12C"},
         {{"50e6", ""}, {"25e6", ""}, {"7.5e6", ""}, {"100e6", "20"}}},
        {"DMX512",
         {"--dmx512", "0x00,0x10,0x80"},
         "--dmx-bit",
         {"DMX512 BREAK", "DMX512 DATA:0x00", "DMX512 DATA:0x10", "DMX512 DATA:0x80"},
         {{"2e6", ""}, {"1.01e6", ""}, {"10e6", "40"}}},
        {"SDQ",
         {"--sdq", "0xCC,0xAA,0,0,0x11,1,2,3,4,5,6,7,8,0x22"},
         "",
         {"Out Skip ID", "Out Read Status", "Out Data:0x8", "Out CRC:0x22"},
         {{"2e6", ""}, {"3e6", ""}, {"25e6", ""}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {plugs + c.plug + ".plu", "--items"};
        arguments.insert(arguments.end(), c.signal.begin(), c.signal.end());
        const Ran reference = RunPlugrun(arguments);
        ASSERT_TRUE(reference.ended);
        ASSERT_EQ(reference.exitCode, 0) << c.signal[0] << ": " << reference.err;
        const std::vector<std::string> items = RowTexts(reference.out);
        auto next = items.begin();
        for (const std::string& item : c.sent) {
            next = std::find(next, items.end(), item);
            EXPECT_NE(next, items.end()) << c.signal[0] << " at 1 MHz: no " << item << " in order";
        }
        for (const Rate& r : c.rates) {
            std::vector<std::string> atRate = arguments;
            atRate.insert(atRate.end(), {"--rate", r.rate});
            if (!r.bits.empty()) atRate.insert(atRate.end(), {c.bitOption, r.bits});
            const Ran ran = RunPlugrun(atRate);
            const std::string what = c.signal[0] + " --rate " + r.rate + " " + c.bitOption + " " + r.bits;
            ASSERT_TRUE(ran.ended) << what;
            EXPECT_EQ(ran.exitCode, 0) << what << ": " << ran.err;
            EXPECT_EQ(RowTexts(ran.out), items) << what;
        }
    }
    const std::string canRefused =
        "--bit-samples 16 at --rate 153600 Hz gives 9.6 kbit/s, where the plug-in takes a "
        "whole number of kbit/s within 1 %";
    // Faster than the plug-in decodes: refused with the bit lengths and the rates it decodes, not
    // left to the plug-in to refuse a setting the command line never gave.
    const std::string canTooFast =
        "--bit-samples 20 at --rate 4.8e+07 Hz gives 2400 kbit/s, where the CAN plug-in decodes at most 1500 "
        "kbit/s: give --bit-samples 32 or more, or a --rate of at most 30000000 for that --bit-samples";
    // A value written as the hexadecimal signals take theirs is told its 0x.
    const std::string hexWords = "is not a word of 8 bits: hexadecimal takes its 0x (0x";
    const Case refused[] = {
        {"CAN", {"--can", "123:1122", "--rate", "153600", "--bit-samples", "16"}, "", {canRefused}, {}},
        {"CAN", {"--can", "123:11,22", "--rate", "48000000"}, "", {canTooFast}, {}},
        {"CAN", {"--can", "123:11,22", "--rate", "100e6"}, "", {"give --bit-samples 67 or more"}, {}},
        {"Manchester", {"--manchester", "0x12,A5"}, "", {"--manchester: \"A5\" " + hexWords + "A5)"}, {}},
        {"Miler", {"--miller", "1f"}, "", {"--miller: \"1f\" " + hexWords + "1f)"}, {}},
        {"PS2",
         {"--ps2", "d:0x1C,h:ED"},
         "",
         {"\"h:ED\" is not d:BYTE or h:BYTE (then :bad for a wrong parity)"
          ": hexadecimal takes its 0x (0xED)"},
         {}},
        {"ModBus", {"--modbus", "0103", "--rate", "100", "--bit-samples", "16"}, "", {"gives 6.25 bit/s"}, {}},
        {"PROFI",
         {"--profibus", "sc", "--sync", "--rate", "153600"},
         "",
         {"--sync wants a --rate that is a whole"},
         {}},
        {"SDQ", {"--sdq", "0xCC", "--sdq-us", "2"}, "", {"--sdq-us 2 wants --rate 2000000, not 1e+06"}, {}},
        {"OpenTherm", {"--opentherm", "1:2:3", "--ot-bit", "600"}, "", {"takes a whole number of bit/s exactly"}, {}},
        {"Miler", {"--miller", "0x12", "--mil-samples", "9"}, "", {"--mil-samples 9: an odd bit under 10"}, {}},
        {"DMX512", {"--dmx512", "0x00", "--rate", "1.1e6"}, "", {"gives 275 kbit/s, where DMX512 runs at 250"}, {}},
        {"FlexRay", {"--flexray", "0x01"}, "", {"--rate 1e+06 Hz gives no bit of FlexRay's"}, {}},
        {"PS2", {"--ps2", "d:0x1C", "--ps2-half", "100"}, "", {"lasts 100 us, where the decoder takes"}, {}},
        {"FlexRay", {"--flexray", "0x01", "--fr-bit", "7", "--rate", "1e8"}, "", {"give --rate 70000000"}, {}},
        // Which part of a USB packet is wrong, and the form its kind takes.
        {"USB1.1",
         {"--usb", "in:1:2,data0:3B"},
         "",
         {"--usb: in \"data0:3B\" the byte is 0..255, not \"3B\": hexadecimal takes its 0x (0x3B)"},
         {}},
        {"USB1.1", {"--usb", "in:200:1"}, "", {"--usb: in \"in:200:1\" the address is 0..127, not \"200\""}, {}},
        {"USB1.1", {"--usb", "in:1:16"}, "", {"the endpoint is 0..15, not \"16\""}, {}},
        {"USB1.1", {"--usb", "in:1"}, "", {"--usb: \"in:1\" is not a packet of its kind: write in:ADDR:ENDP"}, {}},
        {"USB1.1", {"--usb", "ack:1"}, "", {"\"ack:1\" is not a packet of its kind: write ack alone"}, {}},
        {"USB1.1", {"--usb", "token:1:2"}, "", {"is not a packet: one begins with in, out, setup, ping, data0"}, {}},
        {"USB1.1", {"--usb", "setup:1:0,"}, "", {"--usb wants packets after it, one after each comma"}, {}},
        // How many data bits a Wiegand frame holds at its length.
        {"Wiegand",
         {"--wiegand", "99999999"},
         "",
         {"--wiegand: \"99999999\" is not the 24 data bits of a frame (0..16777215, a frame's 26 bits less its two "
          "parity bits; one number a frame: DATA,DATA,...)"},
         {}},
        {"Wiegand", {"--wiegand", "1A"}, "", {"hexadecimal takes its 0x (0x1A)"}, {}},
        {"ISO7816",
         {"--iso7816", "0x3B,3F"},
         "",
         {"--iso7816: \"3F\" is not a byte (0..255): hexadecimal takes its 0x (0x3F)"},
         {}},
    };
    for (const Case& c : refused) {
        std::vector<std::string> arguments = {plugs + c.plug + ".plu", "--items"};
        arguments.insert(arguments.end(), c.signal.begin(), c.signal.end());
        const Ran ran = RunPlugrun(arguments);
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ran.exitCode, 2) << ran.err;
        EXPECT_NE(ran.err.find(c.sent[0]), std::string::npos) << ran.err;
    }
}

// A generated SSI signal sets the plug-in's buses and frame length through its settings dialog, as
// --signal-help says: DX carries the values, DR them inverted.
TEST(PlugRunCommand, TheSsiSignalSetsItsBusesAndDecodesAsSent)
{
    const std::string ssi = std::string(VYN_PLUG_DIR) + "/SSI.plu";
    const std::vector<GeneratedRows> cases = {
        {{"--ssi", "1,2,3"}, {"In 0x01", "In 0x02", "In 0x03", "Out 0xFE", "Out 0xFD", "Out 0xFC"}},
        {{"--ssi", "0xABC,5", "--ssi-bits", "12"}, {"In 0xABC", "In 0x05", "Out 0x543", "Out 0xFFA"}},
    };
    ExpectGeneratedRows(ssi, cases);
}

TEST(PlugRunCommand, SettingsByNameAndItemsFromThePlugInsOwnList)
{
    // Pulses of 2, 5 and 9 samples; the plug-in's Draw draws nothing.
    const std::vector<std::string> pulses = {kNamedPlug, "--edges", "10,12,20,25,30,39", "--items"};
    struct Case {
        std::vector<std::string> set;
        int exitCode;
        std::string out, err;
    };
    const Case cases[] = {
        {{},
         0,
         "row\ttype\tvalue\tstart\tend\ttext\nPulses\t1\t2\t10\t12\tP\nPulses\t1\t5\t20\t25\tP\nPulses\t1\t9\t30\t39\tP"
         "\n",
         ""},
        {{"--set", "minWidth=5", "--set", "label=a\tb"},
         0,
         "row\ttype\tvalue\tstart\tend\ttext\nPulses\t1\t5\t20\t25\ta\\tb\nPulses\t1\t9\t30\t39\ta\\tb\n",
         ""},
        {{"--set", "minWidth=0"},
         1,
         "",
         "plugrun: --set minWidth=0 refused: minWidth takes a whole number of 1..1000\n"},
        {{"--set", "width=3"},
         1,
         "",
         "plugrun: --set width=3 refused: no field width; the fields are minWidth, label\n"},
        {{"--set", "minWidth=7", "--list-settings"}, 0, "minWidth\tint 1..1000\t7\nlabel\ttext\tP\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = pulses;
        arguments.insert(arguments.end(), c.set.begin(), c.set.end());
        const Ran ran = RunPlugrun(arguments);
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.err;
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
    }
}

// Output that cannot be written (a full device) ends the run with the reason, whether the lines
// are formed in parts on several threads (SPI) or from the plug-in's own list, and in both forms.
TEST(PlugRunCommand, AFullOutputEndsTheRunWithTheReason)
{
    const std::vector<std::string> runs[] = {
        {kSpiPlug, "--spi", "0x12:0x34,0x56:0x78", "--items"},
        {kSpiPlug, "--spi", "0x12:0x34"},
        {kNamedPlug, "--edges", "10,12,20,25", "--items"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        const Ran ran = RunPlugrun(arguments, "/dev/full");
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ran.exitCode, 1) << arguments[0];
        EXPECT_EQ(ran.err, "plugrun: cannot write the output\n") << arguments[0];
    }
}

TEST(PlugRunCommand, ARawFileWithBusesNamedOnTheCommandLine)
{
    // The generator's SPI signal on channels 0..3, written raw, then read back with its lines
    // moved to channels 4..7 of one-byte samples and named as buses there.
    vyn::testkit::TempFolder folder;
    const std::string raw = folder / "spi.bin";
    Ran ran = RunPlugrun({kSpiPlug, "--spi", "0x5A:0xA5", "--write-raw", raw, "--quiet"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    const std::string low = vyn::testkit::ReadFileText(raw);
    std::string high;
    for (char sample : low)
        high += static_cast<char>((static_cast<unsigned char>(sample) & 0x0F) << 4);
    std::ofstream(raw, std::ios::binary | std::ios::trunc) << high;
    ran = RunPlugrun({kSpiPlug,
                      "--raw",
                      raw,
                      "--rate",
                      "1e6",
                      "--channels",
                      "8",
                      "--bus",
                      "CS=4",
                      "--bus",
                      "CLK=5",
                      "--bus",
                      "MOSI=6",
                      "--bus",
                      "MISO=7",
                      "--set",
                      "chipSelectChoice=1",
                      "--set",
                      "bitOrder=msb",
                      "--items",
                      "--time"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(RowTexts(ran.out), (std::vector<std::string>{"MOSI 0x5A", "MISO 0xA5"}));
    // Loading, decoding and writing are timed apart.
    for (const char* line : {"load: ", "decode: ", "write: "})
        EXPECT_NE(ran.err.find(line), std::string::npos) << ran.err;
}

TEST(PlugRunCommand, TheUsageListsTheSignalsAndTheOutput)
{
    const Ran ran = RunPlugrun({"--help"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    for (const char* text :
         {"--raw FILE --rate HZ --channels N", "--SIGNAL VALUE", "--signal-help", "--set FIELD=VALUE",
          "--bus NAME=c,c,...", "--items", "ROW<TAB>TYPE<TAB>VALUE<TAB>START<TAB>END<TAB>TEXT"})
        EXPECT_NE(ran.out.find(text), std::string::npos) << text;
    // The signals by name, from every folder that lists one; their options are --signal-help's.
    const size_t list = ran.out.find("SIGNAL one of:\n");
    ASSERT_NE(list, std::string::npos) << ran.out;
    std::istringstream names(ran.out.substr(list + 15, ran.out.find("\n  (", list) - list - 15));
    const std::vector<std::string> listed{std::istream_iterator<std::string>(names),
                                          std::istream_iterator<std::string>()};
    for (const char* name : {"ac97", "can", "edges", "i2c", "mcs51", "spi", "uart", "usb", "wiegand"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " not in the usage";
    EXPECT_EQ(ran.out.find("--bits N"), std::string::npos);
}

TEST(PlugRunCommand, SignalHelpTellsTheSignalsAPlugInReads)
{
    const std::string plugs = std::string(VYN_PLUG_DIR) + "/";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said, notSaid;  // on standard output when it ends well, else on standard error
    };
    const Case cases[] = {
        {{kSpiPlug, "--signal-help"},
         0,
         {"--spi MOSI:MISO,...\n", "--bits N", "--lsb", "A generated signal is at --rate HZ"},
         {"--i2c", "--uart"}},
        // A generator listed from another plug-in's folder, and one whose file is not named as its target.
        {{plugs + "Clockline.plu", "--signal-help"}, 0, {"--spi MOSI:MISO,..."}, {"--i2c"}},
        {{plugs + "8051.plu", "--signal-help"}, 0, {"--mcs51 "}, {"--spi"}},
        // An older-framework plug-in, whose windows are made as it loads.
        {{kI2cPlug, "--signal-help"}, 0, {"--i2c "}, {"--spi"}},
        {{kManchesterPlug, "--signal-help"},
         0,
         {"--manchester WORD,WORD,...\n", "one word does not make a row: give 2 or more"},
         {"--spi"}},
        {{plugs + "ISO7816.plu", "--signal-help"}, 0, {"a byte, hexadecimal with its 0x (0x3B,0x00;0x3B)"}, {"--spi"}},
        {{"--signal-help"}, 0, {"--spi ", "--uart TEXT", "--bit-samples N", "--edges P1,P2,..."}, {}},
        {{plugs + "ALIAS.plu", "--signal-help"}, 1, {"ALIAS.plu reads no generated signal"}, {}},
        {{"/nonexistent/SPI.plu", "--signal-help"}, 1, {"cannot open /nonexistent/SPI.plu"}, {}},
    };
    for (const Case& c : cases) {
        const Ran ran = RunPlugrun(c.arguments);
        ASSERT_TRUE(ran.ended) << c.arguments[0] << ": plugrun did not end";
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.arguments[0] << "\n" << ran.err;
        const std::string& text = c.exitCode == 0 ? ran.out : ran.err;
        for (const std::string& said : c.said)
            EXPECT_NE(text.find(said), std::string::npos) << c.arguments[0] << ": no " << said << " in\n" << text;
        for (const std::string& notSaid : c.notSaid)
            EXPECT_EQ(text.find(notSaid), std::string::npos) << c.arguments[0] << ": " << notSaid << " in\n" << text;
    }
}

// The Manchester plug-in shows rows from four decoded items on: a signal of fewer words than that
// takes says how many to give, and that many decode as sent (words that begin with a 1 among
// them, which the plug-in reads without a start bit only when told so).
TEST(PlugRunCommand, AManchesterSignalTooShortForARowSaysHowManyWordsToGive)
{
    const std::vector<std::string> bytes = {"0xA5", "0x5A", "0x33", "0x44", "0x55"};
    const std::vector<std::string> bits = {"0x1", "0x0", "0x1", "0x1", "0x0"};
    struct Case {
        std::vector<std::string> format;
        size_t fewest;
        bool wordsAsSent;  // false: the word row ends a word short (one-bit words without a start bit)
    };
    const Case cases[] = {
        {{}, 2, true},
        {{"--man-start", "0"}, 2, true},
        {{"--man-start", "2", "--man-parity", "0"}, 2, true},
        {{"--man-start", "2"}, 3, true},
        {{"--man-start", "2", "--man-gap", "0"}, 4, true},
        {{"--man-start", "2", "--man-bits", "1"}, 4, false},
        {{"--man-start", "2", "--man-bits", "1", "--man-gap", "0"}, 5, false},
    };
    for (const Case& c : cases) {
        const bool oneBit = std::find(c.format.begin(), c.format.end(), "--man-bits") != c.format.end();
        const std::vector<std::string>& words = oneBit ? bits : bytes;
        std::string format;
        for (const std::string& option : c.format)
            format += " " + option;
        for (const size_t count : {c.fewest - 1, c.fewest}) {
            std::string value;
            std::vector<std::string> sent;
            for (size_t w = 0; w < count; ++w) {
                value += (w == 0 ? "" : ",") + words[w];
                sent.push_back("OutBus " + words[w]);
            }
            std::vector<std::string> arguments = {kManchesterPlug, "--manchester", value, "--items"};
            arguments.insert(arguments.end(), c.format.begin(), c.format.end());
            const Ran ran = RunPlugrun(arguments);
            ASSERT_TRUE(ran.ended) << value << format;
            if (count < c.fewest) {
                EXPECT_EQ(ran.exitCode, 1) << value << format;
                const std::string given = count == 1 ? "one word does" : std::to_string(count) + " words do";
                EXPECT_NE(ran.err.find("\nplugrun: --manchester: " + given + " not make a row: give " +
                                       std::to_string(c.fewest) + " words or more (WORD,WORD,...)\n"),
                          std::string::npos)
                    << value << format << "\n"
                    << ran.err;
                continue;
            }
            EXPECT_EQ(ran.exitCode, 0) << value << format << "\n" << ran.err;
            if (!c.wordsAsSent) continue;
            std::vector<std::string> decoded = RowTexts(ran.out);
            std::erase_if(decoded, [](const std::string& item) { return !item.starts_with("OutBus 0x"); });
            EXPECT_EQ(decoded, sent) << value << format;
        }
    }
}

// Without a start bit the Miller plug-in is told the first bit of the frames, so words that begin
// with a 1 decode as sent; frames that begin with different bits cannot all be told, and are refused.
TEST(PlugRunCommand, AMillerSignalWithoutAStartBitTellsThePlugInItsFirstBit)
{
    const std::string miller = std::string(VYN_PLUG_DIR) + "/Miler.plu";
    const std::string mixed =
        "--miller: without a start bit the plug-in is told one first bit for every frame, and "
        "these frames begin with a 0 and with a 1";
    struct Case {
        std::vector<std::string> signal;
        std::vector<std::string> words;  // decoded; none: refused with `mixed`
    };
    const Case cases[] = {
        {{"--miller", "0x81,0x03", "--mil-start", "2"}, {"Out 0x81", "Out 0x03"}},
        {{"--miller", "0x80,0x02", "--mil-start", "2"}, {"Out 0x80", "Out 0x02"}},
        {{"--miller", "0x81,0x03", "--mil-start", "2", "--mil-parity", "2", "--mil-idle-low"},
         {"Out 0x81", "Out 0x03"}},
        {{"--miller", "0x80,0xC1", "--mil-start", "2", "--mil-msb"}, {"Out 0x80", "Out 0xC1"}},
        {{"--miller", "0x81,0x02", "--mil-start", "2", "--mil-gap", "0"}, {"Out 0x81", "Out 0x02"}},
        {{"--miller", "0x81,0x02", "--mil-start", "1"}, {"Out 0x81", "Out 0x02"}},
        {{"--miller", "0x81,0x02", "--mil-start", "2"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {miller, "--items"};
        arguments.insert(arguments.end(), c.signal.begin(), c.signal.end());
        std::string what;
        for (const std::string& argument : c.signal)
            what += argument + " ";
        const Ran ran = RunPlugrun(arguments);
        ASSERT_TRUE(ran.ended) << what;
        if (c.words.empty()) {
            EXPECT_EQ(ran.exitCode, 2) << what;
            EXPECT_NE(ran.err.find(mixed), std::string::npos) << what << "\n" << ran.err;
            continue;
        }
        EXPECT_EQ(ran.exitCode, 0) << what << "\n" << ran.err;
        std::vector<std::string> decoded = RowTexts(ran.out);
        std::erase_if(decoded, [](const std::string& item) { return !item.starts_with("Out 0x"); });
        EXPECT_EQ(decoded, c.words) << what;
    }
}

// A plug-in named without a folder is the file in the current folder, else the program's plug-in
// beside plugrun (where the README's `plugrun X.plu --signal-help` in bin/ finds it), and is never
// looked for in the library folders the environment names.
TEST(PlugRunCommand, APlugInNamedWithoutAFolderIsFoundHereOrInThePlugInFolder)
{
    vyn::testkit::TempFolder here, empty;
    std::filesystem::copy_file(kNamedPlug, here / "Mine.plu");
    const vyn::testkit::ScopedEnv libraryPath("LD_LIBRARY_PATH", VYN_TEST_PLUG_DIR);
    const std::string plugFolder = std::filesystem::canonical(VYN_PLUG_DIR).string();
    struct Case {
        std::vector<std::string> arguments;
        const std::string& folder;
        int exitCode;
        std::string said;  // on standard output when it ends well, else on standard error
    };
    const Case cases[] = {
        {{"SPI.plu", "--signal-help"}, empty.Path(), 0, "--spi MOSI:MISO,...\n"},
        {{"Manchester.plu", "--manchester", "0x12,0x34", "--quiet"}, empty.Path(), 0, "row 0: OutBus at 0\n"},
        {{"Mine.plu", "--list-settings"}, here.Path(), 0, "minWidth\tint 1..1000\t1\n"},
        {{"./Mine.plu", "--list-settings"}, here.Path(), 0, "minWidth\tint 1..1000\t1\n"},
        // Not here, not among the program's plug-ins, and not taken from LD_LIBRARY_PATH.
        {{"NamedSettingsPulse.plu", "--list-settings"},
         empty.Path(),
         1,
         "plugrun: cannot open NamedSettingsPulse.plu: there is no ./NamedSettingsPulse.plu nor " + plugFolder +
             "/NamedSettingsPulse.plu (the plug-ins are in " + plugFolder + ")\n"},
        {{"Plug/SPI.plu", "--signal-help"},
         empty.Path(),
         1,
         "plugrun: cannot open Plug/SPI.plu: there is no Plug/SPI.plu (the plug-ins are in " + plugFolder + ")\n"},
    };
    for (const Case& c : cases) {
        const Ran ran = RunPlugrun(c.arguments, "", c.folder);
        ASSERT_TRUE(ran.ended) << c.arguments[0] << ": plugrun did not end";
        EXPECT_EQ(ran.exitCode, c.exitCode) << c.arguments[0] << "\n" << ran.err;
        const std::string& text = c.exitCode == 0 ? ran.out : ran.err;
        if (c.exitCode == 0)
            EXPECT_NE(text.find(c.said), std::string::npos) << c.arguments[0] << ": no " << c.said << " in\n" << text;
        else
            EXPECT_EQ(text, c.said) << c.arguments[0];
    }
}

}  // namespace
