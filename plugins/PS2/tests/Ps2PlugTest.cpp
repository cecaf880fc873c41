// The PS2 plug-in around its decoder: the settings record of both versions, the dialog, the
// tab-separated export, and the trigger program, checked on a model of the analyzer running it.
// GCC 12 takes std::regex's own state for uninitialized where the sanitizers' instrumentation
// inlines it (a false report from inside the standard library, which the trigger model's parser
// uses); the pragma comes before the first standard header so that it covers their code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "Ps2Plug.h"
#include "TriggerModel.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/PS2/Ps2Generator.h"

using namespace ps2_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Frames on CLK 0 and DATA 1 at 1 MHz: 'd' device to host, 'h' host to device.
struct Ps2Capture : PlugCapture {
    explicit Ps2Capture(std::initializer_list<std::pair<char, int>> frames, LONGLONG lead = 0)
        : PlugCapture(Build(frames, lead), 2, 1e6f)
    {}
    static std::unique_ptr<CEdgeCapture> Build(std::initializer_list<std::pair<char, int>> frames, LONGLONG lead)
    {
        CSignalBuilder signal(2);
        signal.Set(0, 0, true);
        signal.Set(1, 0, true);
        LONGLONG at = lead;
        Ps2Timing timing;
        for (const auto& [kind, byte] : frames)
            at = kind == 'd' ? AddPs2ToHost(signal, timing, static_cast<unsigned char>(byte), true, at)
                             : AddPs2ToDevice(signal, timing, static_cast<unsigned char>(byte), true, at);
        return signal.Build(at + 200);
    }
};

std::vector<BYTE> Version1Record()
{
    CPs2Settings s;
    s.clockBus = 4;
    s.triggerData = "0x1C";
    std::vector<BYTE> bytes = kit_checks::StoreRecord(CPs2Settings::Fields(), &s);
    bytes[0] = 1;
    bytes.resize(bytes.size() - 3 * 4);  // without the three frame colours
    return bytes;
}

TEST(Ps2Settings, OlderLaterAndShortRecordsLoadWhatTheyHold)
{
    CPs2Settings kept;
    kept.toHostColour = 0x123456;
    CPs2Settings loaded = kept;
    ASSERT_TRUE(kit_checks::LoadRecord(Version1Record(), loaded));
    EXPECT_EQ(loaded.clockBus, 4);
    EXPECT_EQ(loaded.triggerData, "0x1C");
    EXPECT_EQ(loaded.toHostColour, 0x123456);  // not in a version 1 record: kept
    CPs2Settings written;
    written.clockBus = 3;
    written.errorFrameColour = 0x0000AA;
    const std::vector<BYTE> record = kit_checks::StoreRecord(CPs2Settings::Fields(), &written);
    const struct {
        const char* what;
        int version;
        size_t cut;
        bool loads;
        int errorFrameColour;  // the last field: read, or kept when the record ends before it
    } cases[] = {
        {"version 0", 0, 0, false, kept.errorFrameColour},
        {"version 3", 3, 0, true, 0x0000AA},
        {"a record cut short", 2, 2, true, kept.errorFrameColour},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = record;
        bytes[0] = static_cast<BYTE>(c.version);
        bytes.resize(bytes.size() - c.cut);
        CPs2Settings target = kept;
        EXPECT_EQ(kit_checks::LoadRecord(bytes, target) != FALSE, c.loads) << c.what;
        EXPECT_EQ(target.clockBus, c.loads ? 3 : kept.clockBus) << c.what;
        EXPECT_EQ(target.errorFrameColour, c.errorFrameColour) << c.what;
    }
    ExpectSettingsRoundTrip<CPs2Settings>();
    ExpectFormNamesItsFields<CPs2Settings>();
}

TEST(Ps2Dialogs, TheListsAreTheTwoWireDialogsAndThePositionFollowsTheDataBus)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    for (const auto& [entry, position] : {std::pair{0, 2}, {1, 3}}) {
        CPs2Plug plug;
        plug.SetLanguage(kPlugLanguageEnglish);
        ModalDriver modal;
        int clockItems = 0;
        CString after;
        modal.Then([&, entry = entry](CWnd& dialog) {
            auto combo = [&](UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); };
            clockItems = combo(kClock)->GetCount();
            combo(kPosition)->GetLBText(1, after);
            combo(kData)->SetCurSel(2);
            combo(kPosition)->SetCurSel(entry);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(clockItems, 4);
        EXPECT_STREQ(after, "After DATA Bus");
        EXPECT_EQ(plug.GetSettings().dataBus, 2);
        EXPECT_EQ(plug.GetSettings().rowPosition, position) << entry;
    }
}

TEST(Ps2Dialogs, TemplatesFitTheScreen)
{
    CPs2Plug plug;  // registers the templates
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(Ps2Dialogs, Pictures)
{
    CPs2Plug plug;
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    SaveSetupPictures(plug, &capture.info, "ps2");
}

TEST(Ps2Export, ALineAFrameAppendedWhenAsked)
{
    vyn::testkit::TempFolder folder;
    // A host-to-device 0xED whose request begins at 1.5 ms ... then a device-to-host 0xFA.
    Ps2Capture capture({{'h', 0xED}, {'d', 0xFA}}, 1500 - 80);
    const std::string path = folder / "keys.xls";
    for (int append : {1, 1, 0}) {
        CPs2Plug plug;
        plug.GetSettings().exportOn = 1;
        plug.GetSettings().exportAppend = append;
        plug.GetSettings().exportPath = path.c_str();
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    }
    // The last run recreated the file: one header, two lines.
    const std::string text = vyn::testkit::ReadFileText(path);
    EXPECT_EQ(text.rfind("\r\nData:\t", 0), 0u) << text;
    const size_t lines = text.find("ToDev\tToHost\tTime\r\n");
    ASSERT_NE(lines, std::string::npos);
    const std::string body = text.substr(lines + 19);
    ASSERT_EQ(body.rfind("0xED\t\t", 0), 0u) << body;
    EXPECT_NE(body.find("\t0xFA\t"), std::string::npos) << body;
    EXPECT_EQ(std::count(text.begin(), text.end(), 'D'), 3);  // "Data:", "ToDev" and 0xED once each
}

std::string Program(int mode, const char* data, int clockChannel = 0, CString* refusal = nullptr)
{
    CSignalBuilder signal(clockChannel + 2);
    PlugCapture capture(signal.Build(10), clockChannel + 2);
    CPs2Plug plug;
    plug.GetSettings().triggerMode = mode;
    plug.GetSettings().triggerData = data;
    plug.GetSettings().clockBus = clockChannel;
    plug.GetSettings().dataBus = clockChannel + 1;
    PlugRowList rows{};
    capture.Analyze(plug, rows);  // stores the capture for the trigger's buses
    CString text;
    const BOOL built = plug.BuildTriggerProgram(&text);
    if (refusal) *refusal = plug.TriggerRefusal();
    return built ? std::string(text.GetString()) : std::string("(refused)");
}

TEST(Ps2Trigger, TheProgramComparesTheByteLeastSignificantBitFirst)
{
    vyn::testkit::FakeDialogs boxes;
    const std::string program = Program(kPs2TriggerToHost, "0x5");
    const std::string head =
        "\n bus CLK =0x1;\r\n\n bus Data =0x2;\r\n"
        "Init : if( CLK == high lasts time>50000ns ){goto next;} else {goto self;}\r\n"
        "START : if( Data == low ){goto DATA;} else {goto next;}\r\n"
        "START_1 : if( CLK == low lasts time>100000ns ){goto next;} else {goto Init;}\r\n"
        "START_2 : if( CLK goes high && Data == low ){goto Init;} else {goto Init;}\r\n"
        "DATA : if( CLK goes low ){goto next;} else {goto self;}\r\n"  // the start bit's edge
        "DATA_1 : if( CLK goes low ){goto next;} else {goto self;}\r\n"
        "DATA_2 : if( Data==1 ){goto next;} else {goto Init;}\r\n"  // bit 0 of 0x05
        "DATA_3 : if( CLK goes low ){goto next;} else {goto self;}\r\n"
        "DATA_4 : if( Data==0 ){goto next;} else {goto Init;}\r\n";
    EXPECT_EQ(program.rfind(head, 0), 0u) << program;
    EXPECT_NE(program.find("DATA_16 : if( Data==0 ){goto trigger;} else {goto Init;}\r\n"), std::string::npos);
    // Both directions: 17 ToHost steps at falling edges, then 17 ToDev steps at rising edges.
    const std::string both = Program(kPs2TriggerBoth, "0xFA");
    EXPECT_NE(both.find("ToHost_16 : if( Data==1 ){goto trigger;}"), std::string::npos) << both;
    EXPECT_NE(both.find("ToDev : if( CLK goes high )"), std::string::npos);
    EXPECT_NE(both.find("ToDev_16 : if( Data==1 ){goto trigger;}"), std::string::npos);
    EXPECT_EQ(both.find("ToDev_17"), std::string::npos);
    // A decimal entry is the same byte as its hexadecimal form.
    EXPECT_EQ(Program(kPs2TriggerBoth, "250"), both);
}

TEST(Ps2Trigger, ValuesThatAreNoByteAndHighChannelsAreRefusedWithAReason)
{
    for (const auto& [data, channel] : {std::pair{"", 0}, {"zz", 0}, {"256", 0}, {"0x1FF", 0}, {"0x10", 32}}) {
        vyn::testkit::FakeDialogs boxes;
        CString refusal;
        EXPECT_EQ(Program(kPs2TriggerToHost, data, channel, &refusal), "(refused)") << data << " on " << channel;
        EXPECT_FALSE(refusal.IsEmpty()) << data;  // for the program, which shows it
        EXPECT_TRUE(boxes.Boxes().empty()) << data;
    }
}

// The analyzer running the program meets data bit 0 at the first data step and fires on the
// frame's byte only.
TEST(Ps2Trigger, OnTheModelTheFirstDataStepMeetsDataBitZero)
{
    vyn::testkit::FakeDialogs boxes;
    Ps2Capture capture({{'d', 0xFA}});
    // The device's start bit: DATA falls at 80 while CLK is high; CLK falls at 100 (start bit),
    // 180 (bit 0), ... 740 (bit 7), 820 (parity).
    for (const auto& [typed, fires] : {std::pair{"0xFA", true}, {"0xFB", false}, {"0x5F", false}}) {
        CTriggerModel model(Program(kPs2TriggerToHost, typed), *capture.edges, 1e6);
        std::vector<std::pair<std::string, LONGLONG>> seen;
        const LONGLONG at = model.Run("Init", 0, {"DATA_2"}, &seen);
        EXPECT_EQ(at >= 0, fires) << typed;
        ASSERT_FALSE(seen.empty()) << typed;
        EXPECT_EQ(seen.front().second, 181) << typed;  // right after bit 0's falling edge
        if (fires) {
            EXPECT_EQ(at, 741);  // right after bit 7's falling edge
        }
    }
    // Host to device: START_2 takes the request to send (CLK low 120 samples from 80, DATA pulled
    // low within it) where CLK is released with DATA low, at 200, and leaves for DATA_1 after it: bit 0's
    // rising edge follows at 280, ... (the simulated analyzers run the whole program.)
    Ps2Capture request({{'h', 0xED}});
    CTriggerModel toDevice(Program(kPs2TriggerToDevice, "0xED"), *request.edges, 1e6);
    std::vector<std::pair<std::string, LONGLONG>> seen;
    EXPECT_EQ(toDevice.Run("DATA_1", 201, {"DATA_2"}, &seen), 280 + 14 * 40 + 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().second, 281);  // right after bit 0's rising edge
}

}  // namespace
