// Every plug-in decodes the same items however the capture hands out its changes: all at once as
// asked, or a few a call (as a capture read from its file a zone at a time does at a zone's end),
// so that a decoder that reads ahead never depends on where the pieces end. Each plug-in runs on
// its own generated signal, set up as plugrun sets it up, and on the raw captures kept beside its
// golden files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Captures.h"
#include "ForwardingSource.h"
#include "PlugHost.h"
#include "SignalGenerators.h"

namespace {

// Each row is one decoding run described as data, and the test below drives it in three steps.
// MakeCapture turns the signal, value and options into a capture, either by calling a generator or
// by loading a raw file. Decode then loads the plug-in, gives it the buses, settings and dialog
// controls, and returns its items as text lines. The test decodes the capture once straight from
// its source and again through sources that hand out a few changes a call, and expects the same
// lines each time.
struct Case {
    const char* plug;    // the .plu file's name
    const char* signal;  // a generator, or "raw" for a raw file of the plug-in's golden folder
    const char* value;   // the generator's value, or the raw file's name
    // A generated row may give "rate" too: it sets the sample rate and is kept back from the
    // generator's own arguments. An option with an empty value, such as "invert", is passed on
    // with that empty value.
    std::vector<std::pair<std::string, std::string>> options = {};  // the generator's, or "rate" and "channels"
    // Applied after the settings the generator implies, so the row's value is the one set last.
    // These names are not filtered by HasSetting first, as the generator's are.
    std::vector<std::pair<std::string, std::string>> set = {};      // settings by name
    // Added in the order written, behind the controls the generator implies. Rows that use this
    // end with "1=click", 1 being the dialog's IDOK, so that the choices before it are made when
    // the dialog is accepted.
    std::vector<std::string> setup = {};  // dialog controls "ID=VALUE" of a plug-in that names no settings
    std::vector<std::string> buses = {};  // "NAME=c,c" (one bus per channel without)
};

// Members are filled by position, so an empty {} holds the place of an unused one: SSI needs two
// of them to reach its dialog controls. A plug-in may have several rows, but each .plu file in the
// build's folder needs at least one, or the check at the end of the test fails.
const Case kCases[] = {
    {"AC97", "ac97", "0xA6000:0x12340,0x80000:0xABCD0,0x7F000:0x55550,0x12000:0x00010", {{"ac97-half", "3"}}},
    {"AC97", "ac97", "0x80000:0xABCD0,0x7F000:0x55550", {{"ac97-from", "20"}}},
    {"AD", "adc", "0,64,127,128,255,129,1", {{"adc-run", "5"}}, {}, {"1009=#2", "1=click"}, {"AD=0,1,2,3,4,5,6,7"}},
    {"ALIAS", "edges", "8,10,30,33,34,60,61,90", {}, {{"busIndex", "0"}, {"showUnaliased", "1"}}},
    {"8051",
     "mcs51",
     "0100:04/1,0101:B8050A/2,0104:80FA/2",
     {{"mcs51-repeat", "3"}},
     {},
     {"1010=#1", "1012=#1", "1017=1000", "1024=3", "1=click"},
     {"ALE=0", "PSEN=1", "P0=2,3,4,5,6,7,8,9", "P2=10,11,12,13,14,15,16,17"}},
    {"CF",
     "cf",
     "w:0x16:0xE0,w:0x17:0xEC,r:0x17:0x58,r:0x10:0x1234,r:0x10:0x5678",
     {{"cf-gap", "12"}},
     {},
     {"4002=#1", "4014=#1", "4012=click", "4015=click", "1=click"},
     {"Addr=0,1,2,3,4", "Data=5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", "IORD=21", "IOWR=22"}},
    {"Bareframe", "sht11", "03:1a,2b,c4n;05:03,e8,11n;07:45,c4n;1e;06:01;03!:1a,2b,c4n"},
    {"Busxfer",
     "can",
     "x18e4e5f4:0100010203040506,x183de5f4:0a374b2821340fa0,x1abcdef:a5",
     {{"bit-samples", "10"}, {"invert", ""}}},
    {"CAN", "can", "123:1122,x1abcdef:a5,r155:5,000:00,7ff:0102030405060708", {{"bit-samples", "10"}}},
    {"CAN", "raw", "errors.bin", {{"rate", "1000000"}, {"channels", "1"}}, {{"busFrequency", "100"}}},
    {"Clockline",
     "spi",
     "0xABC:0x123,0x456:0x789,0x001:0xFFE",
     {{"bits", "12"}, {"per-frame", "1"}},
     {{"delayBits", "4"}, {"dataWidth", "8"}}},
    {"Clockline", "spi", "0x12:0x34,0x56:0x78,0xAB:0xCD", {{"mode", "1"}}, {{"samplePoint", "falling"}}},
    {"DALI", "dali", "FE90,5A,0BA55A,5,0A90,3E00,9C7F"},
    {"DMX512", "dmx512", "0x00,0x10,0x80,0xFF;0x00,0x7F", {{"dmx-gap", "3"}}},
    {"DSA", "dsa", "0xA5.0x3C,0x12.0x34.nack,0xFF.0x00", {{"dsa-phase", "4"}}},
    {"DigRF", "digrf", "0x1234:0xfedc,0x8000:1,0x55AA:0x0F0F", {{"digrf-kind", "5"}}},
    {"DigRF", "raw", "ctrl.bin", {{"rate", "1000000"}, {"channels", "3"}}},
    {"Epp", "epp", "0x12.0x34.0xAB.0xCD,ack,0x55.0xAA.0x00.0xFF", {{"epp-bit", "16"}}},
    {"FlexRay", "flexray", "0x001:0,1,2,3;0x002:0x55,0xAA", {{"fr-cycle", "10"}, {"rate", "100000000"}}},
    {"HART", "hart", "02:80:01:,86:a612345678:03:0000112233,01:c0:02:aa"},
    {"HDQ", "hdq", "R:0x05:0xA5,W:0x10:0x3C,R:0x7F:0x00,W:0x00:0xFF"},
    {"I2C", "i2c", "50w:10,20;68w:0e+68r:a5,3cn;1fr:41n", {}, {}, {"2000=#0", "2001=#1", "2023=click", "1=click"}},
    {"IIS",
     "iis",
     "0x8001:0x1234,0xFFFE:0x7F00,0x0001:0x8000,0x5555:0xAAAA",
     {{"audio-bits", "16"}, {"ws-clocks", "19"}}},
    {"IIS", "iis", "0x12:0x34,0xAB:0xCD,0x01:0x80", {{"audio-bits", "8"}, {"ws-clocks", "12"}, {"audio-format", "2"}}},
    {"IIS", "iis", "0x12:0x34,0xAB:0xCD,0x01:0x80", {{"audio-bits", "8"}, {"audio-format", "1"}}},
    {"ISO7816", "iso7816", "0x3B,0x90,0x11,0x00,0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x00!,0x90,0x00"},
    {"JTAG", "jtag", "ir:4:0xE:0x1,dr:9:0x14D:0x0AA,dr:32:0x12345678:0x9ABCDEF0", {{"word-bits", "8"}}},
    {"JTAG",
     "raw",
     "keil_scans.bin",
     {{"rate", "4000000"}, {"channels", "8"}},
     {{"tckBus", "3"}, {"tmsBus", "2"}, {"tdiBus", "1"}, {"tdoBus", "4"}, {"dataLength", "32"}, {"initialState", "2"}}},
    {"LIN", "lin", "01:1234,3c:55aa01,2a:00ff00ff00ff00ff,17:112233", {{"repeat", "2"}}},
    {"LIN", "raw", "breaks.bin", {{"rate", "1000000"}, {"channels", "1"}}, {{"baudRate", "100000"}}},
    {"Manchester", "manchester", "0x1234,0xBEEF,0x0F0F", {{"man-bits", "16"}, {"man-idle-high", ""}, {"man-gap", "0"}}},
    {"Miler", "miller", "0x55,0xA3,0x00,0xFF", {{"mil-parity", "1"}, {"mil-msb", ""}}},
    {"ModBus", "modbus", "1103006B0003,1183020000,01100001000204000A0102", {{"parity", "1"}}},
    {"ModBus", "modbus", "1103006B0003,0106000100FF", {{"ascii", ""}, {"bit-samples", "8"}, {"repeat", "2"}}},
    {"Monowire", "onewire", "0xCC,0x44,0x12,0xA5;0x55,0x28,1,2,3,4,5,6,0x7C,0xBE,0x50;0x0F,0x01"},
    {"NEC", "nec", "0x40:0x10,0x00:0xFF", {{"nec-repeat", "1"}}},
    {"OpenTherm", "opentherm", "4:3:0x1234/4:3:0x5678,0:0x19:0"},
    {"PMBus", "i2c", "10w:aa,02,11,22,9c;10w:aa+10r:02,11,22,9cn;10w:aa,03,11,22,9c", {}, {{"addressClass", "1"}}},
    {"PROFI", "profibus", "sd1:02:01:49,sd2:81:82:6D:3E3C00FF,sd3:22:01:08:0102030405060780,sd4:05:02,sc"},
    {"PS2", "ps2", "d:0x1C,h:0xED,d:0x1C:bad,h:0xF4,d:0xFA"},
    {"QuadSPI", "quadspi", "s:EB.q:ABCDEF.q:0000.q:5A.q:F0,s:20.s:001000,s:05.o:1C.o:00", {{"quadspi-family", "3"}}},
    {"QuadSPI", "raw", "atmel.bin", {{"rate", "1000000"}, {"channels", "6"}}},
    {"SDQ", "sdq", "0xF0,0x03,0x01,0x02,0x01;0xCC,0xDD,0x12,0x00,0x5A,0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48,0x3C"},
    {"SMBus",
     "i2c",
     "16w:aa,02,11,22,5c;16w:bb+16r:02,33,44,7dn;16w:cc,34,12,9f;16w:dd,01",
     {},
     {{"smbusDecode", "1"}}},
    {"SPI", "spi", "0x12:0x34,0x56:0x78,0x9A:0xBC,0xDE:0xF0,0x01:0x80", {{"per-frame", "2"}}},
    {"SPI", "spi", "0xABC:0x123,0x456:0x789,0xFFF:0x000", {{"bits", "12"}, {"mode", "3"}, {"lsb", ""}}},
    {"SPI",
     "raw",
     "frames12.bin",
     {{"rate", "1000000"}, {"channels", "4"}},
     {{"chipSelectChoice", "1"}, {"mode", "3"}, {"bitOrder", "lsb"}, {"frameLength", "12"}}},
    {"SPI", "raw", "mode1.bin", {{"rate", "1000000"}, {"channels", "4"}}, {{"chipSelectChoice", "1"}, {"mode", "1"}}},
    {"SSI", "ssi", "0x41,0x5A,0x00", {}, {}, {"2008=#0", "2009=#1", "2014=#2", "2018=#3", "1=click"}},
    {"SdNative",
     "sdnative",
     "0,8:0x1AA,55,a41:0x40FF8000,2,3,9:0xB3680000,17:0x200,24:0x400",
     {{"sdn-block", "8"}},
     {{"clockText", "125kHz"}},
     {},
     {"CLK=0", "CMD=1", "DATA=2,3,4,5"}},
    {"SdSerial",
     "sdspi",
     "0,8:0x1AA,55,a41:0x40000000,58,17:0x200,24:0x400,18:0,25:0x600,17:0x800!",
     {{"sd-block", "8"}, {"sd-mode", "2"}}},
    {"SdSerial", "sdspi", "52:0x80001000,53:0x00000004,53:0x80000004,13", {{"sd-block", "4"}}},
    {"Spiform", "spiform", "0x02.0x12.0x34.0x56.0xde.0xad,0x62,0x9F.0x00:0xEF.0x00:0x13"},
    {"Spiform", "raw", "commands.bin", {{"rate", "1000000"}, {"channels", "5"}}},
    {"USB1.1",
     "usb",
     "sof:300,setup:0:0,data0:0x80.0x06.0x00.0x01,ack,in:5:1,data1:0xFF.0xFF.0x7E,nak",
     {{"rate", "48000000"}}},
    {"USB1.1", "raw", "mwk01_setup.bin", {{"rate", "24000000"}, {"channels", "8"}}, {{"speed", "low"}}},
    {"Wiegand", "wiegand", "0x010001,0xABCDEF,0x5A5A5A"},
};

// The first option of that name wins, and the fallback stands in only when the row has none. For
// "rate" the FlexRay row gives "100000000", while the DALI row, which has no options, gives the
// fallback "1000000".
std::string Option(const Case& c, const std::string& name, const std::string& fallback)
{
    for (const auto& [option, value] : c.options)
        if (option == name) return value;
    return fallback;
}

// The plug-in's golden folder: the plug-in's own name, which USB's .plu file does not have.
std::string GoldenFolder(const Case& c)
{
    const std::string plug = c.plug;
    // Comparing as a std::string matches the text and not the pointers. A CAN row leads to
    // CAN/tests/golden/ and a USB1.1 row to USB/tests/golden/, both below the plug-ins' source
    // folder.
    return std::string(VYN_PLUGINS_SOURCE) + "/" + (plug == "USB1.1" ? "USB" : plug) + "/tests/golden/";
}

// The case's capture, kept for the runs, with the settings and controls its generator implies.
struct Capture {
    // After MakeCapture succeeds exactly one of these two pointers is set, and Source and End
    // choose by whether this one is. Neither may be called before that, because they would then go
    // through a null raw pointer.
    std::unique_ptr<CEdgeCapture> generated;
    std::unique_ptr<CRunCapture> raw;
    // Stays at its defaults for a raw file, so such a case takes its whole setup from the row.
    GeneratedSignal signal;
    int channels = 0;
    double rate = 1e6;
    ISampleSource& Source() { return generated ? generated->Source() : raw->Source(); }
    LONGLONG End() const { return generated ? generated->End() : raw->End(); }
};

// Fills the capture by one of two paths and returns false when the file or the signal can't be
// had. The caller must not use the capture after a false.
bool MakeCapture(const Case& c, Capture* capture, std::string* why)
{
    // Read before the paths part because both need it: a raw file is decoded at this rate, and a
    // generator also makes its signal at it. The text must be a number, since std::stod throws on
    // anything else.
    capture->rate = std::stod(Option(c, "rate", "1000000"));
    if (std::string(c.signal) == "raw") {
        capture->channels = std::stoi(Option(c, "channels", "1"));
        capture->raw = LoadRawCapture(GoldenFolder(c) + c.value, capture->channels, why);
        return capture->raw != nullptr;
    }
    const SignalGenerator* generator = FindSignalGenerator(c.signal);
    // The comma expression stores the reason first and then returns false.
    if (generator == nullptr) return *why = std::string("no generator ") + c.signal, false;
    GeneratorArguments arguments;
    arguments.SetSampleRate(capture->rate);  // as plugrun makes a signal at its --rate
    // The rate has already gone in through SetSampleRate, so it is left out here and the generator
    // gets only its own options.
    for (const auto& [name, value] : c.options)
        if (name != "rate") arguments.Set(name, value);
    if (!generator->make(c.value, arguments, &capture->signal, why)) return false;
    // The edge capture moves out of the signal to its owner here. The signal's settings, controls
    // and channel count stay behind, and Decode still reads the first two.
    capture->generated = std::move(capture->signal.capture);
    capture->channels = capture->signal.channels;
    return true;
}

// Stores the reason and gives back an empty list, so that a failing step in Decode can leave with
// a single return statement.
std::vector<std::string> Failed(const std::string& reason, std::string* why)
{
    *why = reason;
    return {};
}

// The items the plug-in decodes from `source` ("row type value start-end text" each), set up as
// plugrun sets it up; empty with the reason in *why when it does not decode.
std::vector<std::string> Decode(const Case& c, Capture& capture, ISampleSource& source, std::string* why)
{
    // Every call makes its own host and repeats the whole setup, so the runs being compared differ
    // only in the source they read.
    CPlugHost host;
    if (!host.Load(std::string(VYN_PLUG_FOLDER) + "/" + c.plug + ".plu")) return Failed(host.Error(), why);
    // A row without buses gets one for each channel. Otherwise the list starts empty and the loop
    // below fills it in the row's order.
    PlugBusArray buses = c.buses.empty() ? OneBusPerChannel(capture.channels) : PlugBusArray();
    for (const std::string& text : c.buses) {
        PlugBusEntry bus;
        if (!ParseBus(text, capture.channels, &bus, why)) return {};
        buses.push_back(bus);
    }
    // The end and the rate come from the capture and not from the source, so a run in pieces
    // covers the same stretch as the whole one. The buses are moved away here and must not be used
    // afterwards.
    host.SetCapture(source, capture.End(), std::move(buses), capture.rate);
    std::vector<ControlSetting> controls;
    if (host.NamesSettings()) {
        // A generator can serve several plug-ins, as "i2c" does for I2C, PMBus and SMBus, so a
        // setting this plug-in doesn't have is passed over. One it has but refuses ends the run.
        for (const auto& [field, value] : capture.signal.settings)
            if (host.HasSetting(field) && !host.SetSetting(field, value)) return Failed(host.Error(), why);
    } else {
        // Only collected here, because Setup takes all the controls in one call, once the row's
        // own have been added behind these.
        for (const auto& [id, value] : capture.signal.controls)
            controls.push_back({id, value});
    }
    for (const auto& [field, value] : c.set)
        if (!host.SetSetting(field, value)) return Failed(host.Error(), why);
    for (const std::string& text : c.setup) {
        ControlSetting control;
        if (!ParseControlSetting(text, &control)) return Failed("no control " + text, why);
        controls.push_back(control);
    }
    // With no controls the dialog step is left out altogether. Analyze has to come last, when the
    // buses, settings and controls are all in place.
    if (!controls.empty() && !host.Setup(controls)) return Failed(host.Error(), why);
    if (!host.Analyze()) return Failed(host.Error(), why);
    std::vector<std::string> items;
    // Every compared field goes into the line, so one comparison of two lists covers them all and
    // a failure prints readably. An item in row 0 of type 1 with value 165 from 10 to 20 and text
    // "A5" becomes "0 1 165 10-20 A5".
    for (const DecodedItem& item : host.Items())
        items.push_back(std::to_string(item.row) + " " + std::to_string(item.type) + " " + std::to_string(item.value) +
                        " " + std::to_string(item.start) + "-" + std::to_string(item.end) + " " + item.text);
    return items;
}

// The reference is the plug-in's own decode of the undivided source, not a golden file, so this
// proves that the runs agree and not that the items are right.
TEST(ChangesInPieces, EveryPlugInDecodesTheSameItemsWhateverPiecesTheChangesComeIn)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.plug) + " on " + c.signal + " " + c.value);
        Capture capture;
        std::string why;
        // A capture that can't be made ends the whole test here, with the later rows and the table
        // check not run.
        ASSERT_TRUE(MakeCapture(c, &capture, &why)) << why;
        const std::vector<std::string> whole = Decode(c, capture, capture.Source(), &why);
        // An empty reference would equal any run that also failed, and the comparison would pass
        // without proving anything. It is therefore a failure of its own, and the loop goes on to
        // the next row.
        if (whole.empty()) {
            ADD_FAILURE() << "nothing decoded: " << why;
            continue;
        }
        // Pieces of one change each, and pieces of every size up to a few, end in every place.
        for (const int most : {1, 2, 3, 7}) {
            // A new wrapper for each size reads the same underlying capture, which is made once
            // per row. The message after the comparison is streamed only once Decode has run, so
            // it can show that run's reason.
            CFewAtATimeSource inPieces(capture.Source(), most);
            EXPECT_EQ(Decode(c, capture, inPieces, &why), whole) << "pieces of 1 to " << most << " changes " << why;
        }
    }
    // Every plug-in the build makes is in the table.
    std::vector<std::string> missing;
    for (const auto& entry : std::filesystem::directory_iterator(VYN_PLUG_FOLDER)) {
        if (entry.path().extension() != ".plu") continue;
        // The stem drops only the last extension, so "USB1.1.plu" gives "USB1.1", the name the
        // table uses.
        const std::string name = entry.path().stem().string();
        bool found = false;
        for (const Case& c : kCases)
            found = found || name == c.plug;
        if (!found) missing.push_back(name);
    }
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // names. The opposite mistake, a row whose plug-in isn't in the folder, shows up earlier as a
    // failed load.
    EXPECT_EQ(missing, std::vector<std::string>{}) << "plug-ins with no case here";
}

}  // namespace
