// The LIN trigger program: the exact text of each trigger point at 19200 bit/s, the runs of a byte
// field, and the requests that build no program (with the reason on the page).
#include <gtest/gtest.h>

#include <string>

#include "LinFixture.h"
#include "platform/testkit/UiTestKit.h"

using namespace lin_ids;

namespace {

// Builds a program without a capture: a bus holding just the given channel is loaded through a
// context that carries nothing else. The settings are not const because the builder corrects a
// trigger kind out of range in them.
bool Build(CLinSettings& settings, std::string* program, CString* why, int channel = 0)
{
    CBusReader line;
    PlugBusArray buses(1);
    buses[0].Mask.set(static_cast<size_t>(channel));
    DecodeContext context;
    // The context only points at the local bus array, which therefore has to stay alive until the
    // line is loaded.
    context.buses = &buses;
    line.LoadBus(context);
    return BuildLinTriggerProgram(settings, line, kPlugLanguageEnglish, program, why);
}

// For requests that must succeed. A refusal fails the test with the builder's reason, and the text
// is still returned so that the caller's own checks run.
std::string Program(CLinSettings& settings, int channel = 0)
{
    std::string program;
    CString why;
    EXPECT_TRUE(Build(settings, &program, &why, channel)) << why.GetString();
    return program;
}

// The break limit is twelve bit times: 12 x 52083 ns = 624996 ns at 19200 bit/s. A break of 13
// bits exceeds it, while a zero byte with its start bit, nine bits low, does not.
const char* const kBreak = "Break : if( BUS==0 lasts time>624996ns ){timer[0].clear;goto next;} else {goto Break;}\r\n";

TEST(LinTrigger, BreakProgramAndOutOfRangeKinds)
{
    // Kind 5 names no trigger point and is treated as 0, the break itself. The program then jumps
    // to the trigger where the longer programs go on to the next state.
    for (int kind : {0, 5}) {
        CLinSettings s;
        s.triggerKind = kind;
        EXPECT_EQ(Program(s),
                  "\n bus BUS =0x1;\r\n"
                  "Break : if( BUS==0 lasts time>624996ns ){timer[0].clear;goto trigger;} else "
                  "{goto Break;}\r\n")
            << kind;
        EXPECT_EQ(s.triggerKind, 0);
    }
}

TEST(LinTrigger, SyncFieldProgram)
{
    CLinSettings s;
    s.triggerKind = kLinTriggerSync;
    // Channel 3 is bit 3 of the bus mask, hence 0x8 in the first line.
    const std::string p = Program(s, 3);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // program begins. Each run takes two states: one tests the level and length and jumps over the
    // other, which returns to Break once the timer runs out. A run of one bit may last 52083 ns
    // give or take 41666 ns, 0.8 of a bit: 10417 to 93749 ns. The time limit counts the bits left
    // from the run's start, less one, plus the same 0.8: 9.8 bits give 510416 ns, then 8.8 bits
    // 458332 ns.
    EXPECT_EQ(p.rfind("\n bus BUS =0x8;\r\n" + std::string(kBreak) +
                          "BreakEnd : if( BUS == high ){goto next;} else {goto self;}\r\n"
                          "SycnBegin : if( BUS == low ){timer[0].start;goto next;} else {goto self;}\r\n"
                          "Sycn : if( BUS==0 lasts 10417ns<time<93749ns ){timer[0].clear;goto Sycn_2;} else "
                          "{goto next;}\r\n"
                          "Sycn_1 : if( timer[0]>=510416ns ){timer[0].stop;goto Break;} else {goto self;}\r\n"
                          "Sycn_2 : if( BUS==1 lasts 10417ns<time<93749ns ){timer[0].clear;goto Sycn_4;} else "
                          "{goto next;}\r\n"
                          "Sycn_3 : if( timer[0]>=458332ns ){timer[0].stop;goto Break;} else {goto self;}\r\n",
                      0),
              0u)
        << p;
    // 0x55 alternates: ten one-bit runs, states Sycn to Sycn_19.
    EXPECT_NE(p.find("Sycn_17 : if( timer[0]>=93749ns ){timer[0].stop;goto Break;} else {goto self;}\r\n"),
              std::string::npos);
    // The last run has no upper limit, because the line may stay high after the stop bit for any
    // time.
    const std::string tail =
        "Sycn_18 : if( BUS==1 lasts time>10417ns ){timer[0].clear;goto trigger;} else "
        "{goto next;}\r\n"
        "Sycn_19 : if( timer[0]>=41666ns ){timer[0].stop;goto Break;} else {goto self;}\r\n";
    EXPECT_EQ(p.substr(p.size() - tail.size()), tail);
}

TEST(LinTrigger, IdFieldProgram)
{
    CLinSettings s;
    s.triggerKind = kLinTriggerId;
    // 0xC1 goes out low bit first as 1 0 0 0 0 0 1 1. With the start bit 0 before it and the stop
    // bit 1 after it, the levels form those four runs.
    const std::string p = Program(s);  // "0x01": protected 0xC1, runs of 1, 1, 5 and 3 bits
    // The sync field is the same as in the sync trigger, but its last run leads on to the
    // identifier instead of to the trigger.
    EXPECT_NE(p.find("Sycn_18 : if( BUS==1 lasts time>10417ns ){timer[0].clear;goto IDBegin;}"), std::string::npos);
    // The five-bit run is tested for 260416 ns give or take 41666 ns, 218750 to 302082 ns. The
    // limits in ID_5 and ID_7 stand for 7.8 and 2.8 bits, as eight and three bits are left where
    // those runs start.
    const std::string id =
        "IDBegin : if( BUS == low ){goto next;} else {goto self;}\r\n"
        "ID : if( BUS==0 lasts 10417ns<time<93749ns ){timer[0].clear;goto ID_2;} else {goto next;}\r\n"
        "ID_1 : if( timer[0]>=510416ns ){timer[0].stop;goto Break;} else {goto self;}\r\n"
        "ID_2 : if( BUS==1 lasts 10417ns<time<93749ns ){timer[0].clear;goto ID_4;} else {goto next;}\r\n"
        "ID_3 : if( timer[0]>=458332ns ){timer[0].stop;goto Break;} else {goto self;}\r\n"
        "ID_4 : if( BUS==0 lasts 218750ns<time<302082ns ){timer[0].clear;goto ID_6;} else {goto next;}\r\n"
        "ID_5 : if( timer[0]>=406249ns ){timer[0].stop;goto Break;} else {goto self;}\r\n"
        "ID_6 : if( BUS==1 lasts time>114584ns ){timer[0].clear;goto trigger;} else {goto next;}\r\n"
        "ID_7 : if( timer[0]>=145832ns ){timer[0].stop;goto Break;} else {goto self;}\r\n";
    EXPECT_EQ(p.substr(p.size() - id.size()), id);
}

TEST(LinTrigger, ProtectedIdentifiersAndByteRuns)
{
    // The parity bits are bits 6 and 7. Bit 6 is the exclusive or of identifier bits 0, 1, 2 and
    // 4, bit 7 the inverted one of bits 1, 3, 4 and 5. For 0x01 both are 1, which adds 0xC0; for
    // 0x00 only the inverted one is, which gives 0x80.
    EXPECT_EQ(LinProtectedId(0x01), 0xC1);
    EXPECT_EQ(LinProtectedId(0x3C), 0x3C);  // both parity bits 0
    EXPECT_EQ(LinProtectedId(0x00), 0x80);
    // The list holds the eight data bits and the stop bit, but not the start bit.
    EXPECT_EQ(PushByteBits(0x00), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(PushByteBits(0x1C1).size(), 8u);  // above a byte: no stop bit
    // 0x00: a first run of nine bits (start bit and eight zeros) and a last run of one.
    CLinSettings s;
    s.triggerKind = kLinTriggerId;
    // 0x3C is its own protected form. Its two low zeros join the start bit in a first run of three
    // bits: 156250 ns give or take 41666 ns is 114584 to 197916 ns.
    s.triggerIdText = "0x3C";
    const std::string p = Program(s);
    EXPECT_NE(p.find("ID : if( BUS==0 lasts 114584ns<time<197916ns )"), std::string::npos) << p;
}

TEST(LinTrigger, LowRatesBuildOnlyWhatTheProgramCanHold)
{
    // The break lasts 12 bit times, in whole nanoseconds of an int: 6 bit/s is the slowest rate
    // whose break (2 s) fits.
    const struct {
        int baud;
        const char* breakText;  // empty: refused
    } cases[] = {{6, "time>2000000000ns"}, {5, ""}, {1, ""}};
    // At 5 bit/s the break would be 12 / 5 = 2.4 s, or 2400000000 ns, above the largest int of
    // 2147483647.
    for (const auto& c : cases) {
        CLinSettings s;
        s.baudRate = c.baud;
        std::string program;
        CString why;
        const bool built = Build(s, &program, &why);
        EXPECT_EQ(built, *c.breakText != 0) << c.baud;
        if (built) {
            EXPECT_NE(program.find(c.breakText), std::string::npos) << program;
        } else {
            EXPECT_EQ(why, "Triggering needs a baud rate of 6 or more.") << why.GetString();
            // A refusal leaves no partial program behind.
            EXPECT_EQ(program, "");
        }
    }
}

// No program, and the reason on the trigger page: a bus above channel 31, a rate of 0, an
// identifier text that is no number.
TEST(LinTrigger, RefusedRequestsSayWhy)
{
    vyn::testkit::FakeDialogs boxes;
    // Forty lines, so that channel 35 exists in the capture and only the trigger's limit of 31
    // stands in the way.
    PlugCapture capture(LinLevels().High(50).Build(), 40);
    capture.buses[0].Mask.reset();
    capture.buses[0].Mask.set(35);
    CLinPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    PlugRowList rows{};
    plug.Analyze(&capture.info, &rows, &capture.edges->Source());  // keeps the capture's buses
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd* page = plug.ShowTrigger(&capture.info, &host);
    ASSERT_NE(page, nullptr);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    // The buffer carries the request in its first byte and the program on return. It is cleared
    // each time so that no text of an earlier request can pass for a new one.
    auto request = [&] {
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        return plug.GetTrigger(text.data());
    };
    auto reason = [&] {
        CString shown;
        page->GetDlgItemText(kTriggerReason, shown);
        return std::string(shown.GetString());
    };
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(reason(), "The LIN bus holds a channel above 31, which the analyzer cannot trigger on.");
    capture.buses[0].Mask.reset();
    capture.buses[0].Mask.set(2);
    // The changed bus counts for the trigger only after another analysis.
    plug.Analyze(&capture.info, &rows, &capture.edges->Source());
    vyn::testkit::Click(*page, kTriggerId);
    vyn::testkit::SetText(*page, kTriggerIdText, "");
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(reason(), "The ID is not a number.");
    vyn::testkit::SetText(*page, kTriggerIdText, "0x3C");
    EXPECT_EQ(request(), 1);
    // A request that succeeds also clears the reason left by the one before.
    EXPECT_EQ(reason(), "");
    EXPECT_EQ(std::string(text.data()).rfind("\n bus BUS =0x4;\r\n", 0), 0u);
    // The choice and the text made on the page have reached the settings.
    EXPECT_EQ(plug.GetSettings().triggerKind, kLinTriggerId);
    EXPECT_EQ(plug.GetSettings().triggerIdText, "0x3C");
    // The rate is set directly, since the setup dialog and the record loader both refuse 0.
    plug.GetSettings().baudRate = 0;
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(reason(), "A baud rate of 0 gives no bit time: it must be above 0.");
    EXPECT_EQ(plug.GetTrigger(nullptr), 0);  // the record request: no records
}

TEST(LinTrigger, EachInstanceBuildsOnTheCaptureItAnalyzed)
{
    // Two documents, each with a LIN decoder of the one library: a trigger is built on the bus of
    // the capture its own instance analyzed, whatever the other analyzed after it.
    vyn::testkit::FakeDialogs boxes;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    struct Document {
        PlugCapture capture{LinLevels().High(50).Build(), 40};
        CLinPlug plug;
        PlugRowList rows{};
    } documents[2];
    const int channels[] = {2, 5};
    // Both captures are analyzed before either trigger is built. With analysis and request in one
    // loop, a bus shared between the instances would go unnoticed.
    for (int k = 0; k < 2; ++k) {
        Document& document = documents[k];
        document.capture.buses[0].Mask.reset();
        document.capture.buses[0].Mask.set(static_cast<size_t>(channels[k]));
        document.plug.SetLanguage(kPlugLanguageEnglish);
        document.plug.Analyze(&document.capture.info, &document.rows, &document.capture.edges->Source());
    }
    // Channels 2 and 5 give the masks 0x4 and 0x20. If the last analysis won, the first document
    // would get 0x20 as well.
    const char* const expected[] = {"\n bus BUS =0x4;\r\n", "\n bus BUS =0x20;\r\n"};
    for (int k = 0; k < 2; ++k) {
        CLinPlug& plug = documents[k].plug;
        CWnd* page = plug.ShowTrigger(&documents[k].capture.info, &host);
        ASSERT_NE(page, nullptr);
        vyn::testkit::Click(*page, kTriggerId);
        vyn::testkit::SetText(*page, kTriggerIdText, "0x3C");
        std::vector<char> text(kPlugTriggerTextBytes, 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        ASSERT_EQ(plug.GetTrigger(text.data()), 1) << k;
        EXPECT_EQ(std::string(text.data()).rfind(expected[k], 0), 0u) << k << ": " << text.data();
    }
}

}  // namespace
