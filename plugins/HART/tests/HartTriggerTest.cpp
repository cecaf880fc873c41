// The HART trigger: the program text and records of the start-bit and data triggers, the value
// text, and the requests that build nothing (with the reason on the page).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HartFixture.h"
#include "platform/testkit/UiTestKit.h"

using namespace hart_ids;

namespace {

UartTriggerSetup TriggerOn(int kind, unsigned value, int parity = kHartParityNone)
{
    UartTriggerSetup s;
    s.mask = 0x1, s.baudRate = 512000, s.dataBits = 8, s.stopBits = 1, s.parity = parity, s.kind = kind;
    s.value = value, s.ratio = 0.8;
    return s;
}

std::string Program(const UartTriggerSetup& setup)
{
    std::string program;
    CString why;
    EXPECT_TRUE(BuildUartTriggerProgram(setup, kPlugLanguageEnglish, &program, &why)) << why.GetString();
    return program;
}

TEST(HartTrigger, ProgramTexts)
{
    UartTriggerSetup start = TriggerOn(kHartTriggerStartBit, 0);
    start.mask = 0x8;
    EXPECT_EQ(Program(start), "\n bus BUS =0x8;\r\nstep0: if(BUS goes low) {goto trigger;}");
    start.invert = true;
    EXPECT_EQ(Program(start), "\n bus BUS =0x8;\r\nstep0: if(BUS goes high) {goto trigger;}");
    EXPECT_EQ(Program(TriggerOn(kHartTriggerData, 0xFF)),
              "\n bus BUS =0x1;\r\n"
              "Begin : if( BUS goes low ){timer[0].start;goto next;} else {goto self;}\r\n"
              "Data : if( BUS==0 lasts 391ns<time<3515ns ){timer[0].clear;goto Data_2;} else {goto next;}\r\n"
              "Data_1 : if( timer[0]>=19140ns ){goto Begin;} else {goto self;}\r\n"
              "Data_2 : if( BUS==1 lasts time>16016ns ){timer[0].clear;goto trigger;} else {goto next;}\r\n"
              "Data_3 : if( timer[0]>=17187ns ){goto Begin;} else {goto self;}\r\n");
    // 0x55 with odd parity: nine one-bit runs, then parity and stop bit together.
    const std::string p = Program(TriggerOn(kHartTriggerData, 0x55, kHartParityOdd));
    EXPECT_NE(p.find("Data_16 : if( BUS==0 lasts 391ns<time<3515ns ){timer[0].clear;goto Data_18;}"), std::string::npos)
        << p;
    EXPECT_NE(p.find("Data_18 : if( BUS==1 lasts time>2344ns ){timer[0].clear;goto trigger;}"), std::string::npos) << p;
    EXPECT_EQ(p.find("Data_20"), std::string::npos);
}

TEST(HartTrigger, Records)
{
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0xEE);
    CString why;
    auto u32 = [&](int record, int offset) {
        DWORD v = 0;
        std::memcpy(&v, table.data() + record * kPlugTriggerStepSize + offset, sizeof v);
        return v;
    };
    auto u8 = [&](int record, int offset) {
        return table[static_cast<size_t>(record * kPlugTriggerStepSize + offset)];
    };
    EXPECT_EQ(BuildUartTriggerRecords(TriggerOn(kHartTriggerStartBit, 0), kPlugLanguageEnglish, table.data(), &why), 2);
    EXPECT_EQ(u32(0, 0x00), 1u);
    EXPECT_EQ(u32(0, 0x64) & 0xFFFF, 2u);
    EXPECT_EQ(u8(1, 0x69), 0x10);
    EXPECT_EQ(u8(1, 0x10), 0);  // unlisted bytes are 0
    // 0xFF, no parity, one stop bit: runs (0,1) and (1,9): 4 x 2 + 2 records; h = 195 (10 ns).
    EXPECT_EQ(BuildUartTriggerRecords(TriggerOn(kHartTriggerData, 0xFF), kPlugLanguageEnglish, table.data(), &why), 10);
    EXPECT_EQ(u32(2, 0x60), 0u * 195 + static_cast<DWORD>(1 / 0.8 * 195));  // (c - 1) h + hd
    EXPECT_EQ(u32(4, 0x60), static_cast<DWORD>((10 - 0 - 0.7) * 195));
    EXPECT_EQ(u8(4, 0x67), 0x02);                                   // a character that does not match stops the timer
    EXPECT_EQ(u32(6, 0x60), static_cast<DWORD>((9 - 0.45) * 195));  // the last run's end
    EXPECT_EQ(u8(6, 0x66), 6);                                      // stays while the last run lasts
    EXPECT_EQ(u32(7, 0x60), static_cast<DWORD>((9 - 0.45) * 195));
    EXPECT_EQ(u8(7, 0x67), 0x13);
    EXPECT_EQ(u8(9, 0x66), 9);
}

TEST(HartTrigger, ValueTexts)
{
    struct Case {
        const char* text;
        UartValueText result;
        unsigned value;
    };
    for (const Case& c : {Case{"0x1F", UartValueText::kValue, 0x1F}, Case{"", UartValueText::kValue, 0},
                          Case{"255", UartValueText::kValue, 255}, Case{"0x", UartValueText::kKeep, 7},
                          Case{"0x1G", UartValueText::kRefused, 7}, Case{"0x1FF", UartValueText::kRefused, 7},
                          Case{"12a", UartValueText::kRefused, 7}}) {
        unsigned value = 7;
        CString why;
        EXPECT_EQ(ParseUartTriggerValue(c.text, 8, kPlugLanguageEnglish, &value, &why), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Through the plug-in: the page's choices build the trigger; what cannot be built says why.
TEST(HartTrigger, RefusalsOnThePage)
{
    vyn::testkit::FakeDialogs boxes;
    HartRun run(HartLevels().Idle(40));
    run.capture.buses[0].Mask.reset();
    run.capture.buses[0].Mask.set(40);
    CHartPlug& plug = run.plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    run.Analyze();  // the RXD line on channel 40
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd* page = plug.ShowTrigger(&run.capture.info, &host);
    ASSERT_NE(page, nullptr);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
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
    EXPECT_EQ(reason(), "The trigger line holds a channel above 31, which the analyzer cannot trigger on.");
    run.capture.buses[0].Mask.reset();
    run.capture.buses[0].Mask.set(2);
    run.Analyze();
    vyn::testkit::Click(*page, kTriggerData);
    vyn::testkit::SetText(*page, kTriggerText, "0x1FF");
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(reason(), "The trigger data does not fit 8 data bits.");
    vyn::testkit::SetText(*page, kTriggerText, "0xA5");
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(reason(), "");
    EXPECT_EQ(std::string(text.data()).rfind("\n bus BUS =0x4;\r\nBegin : if( BUS goes low )", 0), 0u);
    EXPECT_EQ(plug.GetSettings().triggerValue, 0xA5u);
    vyn::testkit::SetText(*page, kTriggerText, "0x");  // keeps 0xA5
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(plug.GetSettings().triggerValue, 0xA5u);
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    EXPECT_GT(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 0);
    plug.GetSettings().baudRate = 0;
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(reason(), "The baud rate must be above 0.");
}

}  // namespace
