// Register arithmetic of both drivers from the protocol's worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RegisterMap.h"

namespace {

using namespace gen2;

// Checks how capture settings become register words and file names, and how device words become a
// read window and live status, for K8322A and QX8351. The tests call the conversion functions
// directly on hand-filled records and compare the results with literal numbers, so no device takes
// part. They share no state, but within a test one record is often changed step by step, so an
// expected value can depend on assignments further up.
TEST(Gen2Registers, ThresholdDacCodes)
{
    EXPECT_EQ(DacCodeK8322A(1.55), 1898);
    EXPECT_EQ(DacCodeQX8351(1.55f), 2019);
    EXPECT_EQ(DacCodeK8322A(-10.0), 4095);  // clamped
    // The code falls as the voltage rises, and the two scales differ: -10 V still fits the QX8351
    // range.
    EXPECT_EQ(DacCodeQX8351(-10.0f), 2919);
    EXPECT_EQ(DacCodeK8322A(100.0), 0);
    // 1908 is 0x774; the 12-bit code sits left-aligned in the last two bytes as 0x7740.
    const auto bytes = DacBytes(kDacChannelPodA, 1908);
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0x1E, 0x03, 24, 0x77, 0x40}));
}

TEST(Gen2Registers, DividerWords)
{
    EXPECT_EQ(DividerWordK8322A(200000000.0), 0x80000000u);
    EXPECT_EQ(DividerWordK8322A(200000001.0), 0u);
    EXPECT_EQ(DividerWordK8322A(100e6), 0x80000001u);
    EXPECT_EQ(DividerWordQX8351(100e6f), 0x80000001u);
    // 200 / 30 is 6.67: K8322A rounds it to 7 and stores 7 - 1 = 6, QX8351 cuts it to 6 and stores
    // 5.
    EXPECT_EQ(DividerWordK8322A(30e6), 0x80000006u);
    EXPECT_EQ(DividerWordQX8351(30e6f), 0x80000005u);
    EXPECT_EQ(DividerWordQX8351(200e6f), 0u);
    // An external clock reports rate 0: no infinite quotient turned into an integer.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(DividerWordK8322A(bad), 0u);
        EXPECT_EQ(DividerWordQX8351(float(bad)), 0u);
    }
}

TEST(Gen2Registers, TrigInfoAndSampleModule)
{
    K8322ASettings k;
    k.Depth = 0x1000000;
    k.TriggerPercent = 10;
    TrigInfo t = TrigInfoK8322A(k, 0xFFFF);
    // 10 % of 16777216 is 1677721.6, cut to a whole word.
    EXPECT_EQ(t[0], 1677721u);
    EXPECT_EQ(t[1], 0xFFFFFFu);
    EXPECT_EQ(t[5], 0u);
    k.Compressed = 1;
    t = TrigInfoK8322A(k, 0x0000FFFF);
    EXPECT_EQ(t[5], 0x80000000u);  // highest unused channel
    EXPECT_EQ(t[6], 1u);
    EXPECT_EQ(CompressionChannelK8322A(0x7FFFFFFF, 0), 0x80000000u);
    EXPECT_EQ(CompressionChannelK8322A(0x00007FFF, 1), 0x00008000u);  // 16-31 count as used
    EXPECT_EQ(CompressionChannelK8322A(0xFFFFFFFF, 0), 0x80000000u);

    QX8351Settings q;
    q.Compressed = 3;
    t = TrigInfoQX8351(q, 0x0000000F);
    // Channels 0-3 are in use, so QX8351 takes the lowest free one, bit 4, where K8322A takes the
    // highest.
    EXPECT_EQ(t[5], 0x10u);
    EXPECT_EQ(t[6], 3u);
    // With all 32 channels in use none is free, so the call clears Compressed in the caller's
    // record; it has to be set again below.
    t = TrigInfoQX8351(q, 0xFFFFFFFF);
    EXPECT_EQ(t[5], 0u);
    EXPECT_EQ(q.Compressed, 0);  // switched off in the record
    q.Compressed = 1;
    q.ClockSource = 1;
    EXPECT_EQ(TrigInfoQX8351(q, 0xFFFFFFFF)[5], 1u);

    k.ClockSource = 1;
    k.ClockEdge = 2;
    k.ChannelFilter = 1;
    auto w = SampleModuleK8322A(k, 0x55);
    EXPECT_EQ(w, (SampleModuleWords{8, 0x55, 0, 0, 0}));
    k.ClockSource = 0;
    k.BusFilter = 1;
    k.Rate = 100e6;
    // ClockEdge is still 2, yet the first word is now 0; the fourth is the divider word for 100
    // MHz.
    w = SampleModuleK8322A(k, 0x55);
    EXPECT_EQ(w, (SampleModuleWords{0, 0x55, 0xFFFFFFFF, 0x80000001, 1}));
}

TEST(Gen2Registers, ReadWindow)
{
    const uint32_t d = 0x1000000, wp = 0x123456, trig = 0x000100;
    TrigInfo info{0, d - 1, trig, 0, wp, 0, 0};
    ReadWindow w = ComputeReadWindow(kCtrlWrapped | kCtrlTriggered, info, d);
    EXPECT_EQ(w.startWord, wp + 4);
    EXPECT_EQ(w.wordCount, d);
    // Counted from the start word: 256 - 1193046 + 16777216 - 4 = 15584422. Adding d brings the
    // negative difference back into range.
    EXPECT_EQ(w.triggerWord, (trig - wp + d - 4) % d);
    w = ComputeReadWindow(kCtrlTriggered, info, d);
    EXPECT_EQ(w.startWord, 0u);
    // Without kCtrlWrapped the window begins at word 0 and ends just past the write pointer.
    EXPECT_EQ(w.wordCount, wp + 4);
    EXPECT_EQ(w.triggerWord, trig);
    w = ComputeReadWindow(0, info, d);
    EXPECT_EQ(w.triggerWord, 0u);
    w = ComputeReadWindow(kCtrlTriggered, info, 1024);  // never more than the settings' depth
    EXPECT_EQ(w.wordCount, 1024u);
    info[4] = d - 1;  // write pointer at the last word: the start wraps to 3
    EXPECT_EQ(ComputeReadWindow(kCtrlWrapped | kCtrlTriggered, info, d).startWord, 3u);
}

TEST(Gen2Registers, ImageChoice)
{
    K8322ASettings k;
    k.Rate = 200000000.0;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_2.DLL");
    k.Rate = 200000001.0;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_1.DLL");
    k.Rate = 0;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_0.DLL");
    k.ClockSource = 1;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_3.DLL");
    // ClockSource stays 1, so this shows that ChannelMode takes precedence over it.
    k.ChannelMode = 1;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_4.DLL");
    k.ChannelMode = 2;
    EXPECT_EQ(ImageNameK8322A(k), "QXK8322A_5.DLL");
    QX8351Settings q;
    EXPECT_EQ(ImageNameQX8351(q), "Hardware\\QXK8321\\QXK8321_1.dll");
    q.ClockSource = 1;
    EXPECT_EQ(ImageNameQX8351(q), "Hardware\\QXK8321\\QXK8321_2.dll");
}

TEST(Gen2Registers, LiveStatusAndProgress)
{
    uint32_t words[kStatusWords] = {};
    words[0] = 11;
    words[1] = 12;
    words[2] = 21;
    words[3] = 22;
    words[8] = 0xAAAA5555;
    words[9] = 0x12345678;
    words[12] = kCtrlRunning | kCtrlTriggered;
    words[13] = 0x1234;
    words[14] = 450;
    DeviceStatus s{};
    LiveStatusOptions o;
    // Source 1 selects the counts in words 2 and 3, not those in words 0 and 1.
    o.freqMeterSource = 1;
    o.depth = 1000;
    o.triggerPercent = 10;
    FillLiveStatus(s, words, o);
    EXPECT_EQ(s.Levels.Words[0], 0xAAAA5555u);
    EXPECT_EQ(s.PrevLevels.Words[0], 0x12345678u);
    EXPECT_EQ(s.FreqCountA, 21u);
    EXPECT_EQ(s.FreqCountB, 22u);
    EXPECT_EQ(s.Triggered, 1);
    EXPECT_EQ(s.CaptureState, kCaptureRunning);
    // 10 % of 1000 lies before the trigger, leaving 900; 450 of those is 50 %.
    EXPECT_EQ(s.Progress, 50);
    EXPECT_EQ(s.PodMask, 3);
    EXPECT_EQ(CaptureStateFromControl(kCtrlReset | kCtrlRunning), 3);
    EXPECT_EQ(CaptureStateFromControl(0), kCaptureIdle);
    // A trigger position of 100 % or a depth of 0 leaves no post-trigger part: no division by zero.
    EXPECT_EQ(CaptureProgress(5, 1000, 100, true), 0);
    EXPECT_EQ(CaptureProgress(5, 0, 10, false), 0);
    EXPECT_EQ(CaptureProgress(450, 1000, 10, false), 50);
}

}  // namespace
