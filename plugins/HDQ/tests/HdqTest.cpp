// The HDQ plug-in: its decoder on generated frames (checked against a small model of the bus's
// coding, as no public HDQ decoder exists), the timing limits, the address table, the CSV file,
// the settings record and the dialogs.
#include <gtest/gtest.h>

#include <fstream>

#include "HdqPlug.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/HDQ/HdqSignal.h"

using namespace hdq_ids;

namespace {

using Texts = std::vector<std::string>;

// One frame to generate: the arguments of CHdqSignal::Frame, so that a test can list frames with
// their own timing.
struct Frame {
    bool write;
    int address, data;
    HdqTiming timing;
};

// Draws the frames one after another on channel 0. perUs is the number of samples in a microsecond
// and has to match the rate given to HdqRun: 1 for 1 MHz, 10 for 10 MHz.
std::unique_ptr<CEdgeCapture> Frames(const std::vector<Frame>& frames, double perUs = 1)
{
    CSignalBuilder signal(1);
    CHdqSignal line(signal, 0, perUs);
    for (const Frame& f : frames)
        line.Frame(f.write, f.address, f.data, f.timing);
    // Without this closing pulse the last data bit would have no falling edge to end its slot.
    line.Close();
    return signal.Build(line.Position());
}

struct HdqRun {
    // The default rate of 1 MHz goes with the default perUs of 1 in Frames, so sample numbers are
    // microseconds. The plug is declared after the capture and is therefore destroyed before it.
    explicit HdqRun(std::unique_ptr<CEdgeCapture> edges, float rate = 1e6f) : capture(std::move(edges), 1, rate) {}
    BOOL Analyze()
    {
        // Some tests analyze twice with one run; the row list starts from zero each time.
        rows = {};
        return capture.Analyze(plug, rows);
    }
    Texts TextsOf()
    {
        Texts texts;
        // An item without text is written as "[frame]", so the comparison also sees where the
        // frame items stand.
        for (const DecodedItem& item : PlugCapture::Items(plug))
            texts.push_back(item.text.empty() ? "[frame]" : item.text);
        return texts;
    }
    PlugCapture capture;
    CHDQPlug plug;
    PlugRowList rows{};
};

// The bus's coding alone: a low of 190 us or more is a break; the 8 slots after it are the
// address and R/W bits, the next 8 the data, each 1 when its low is under 65 us (host and device
// both send a 1 under 50 us and a 0 from 80 us); least significant bit first.
std::vector<std::array<int, 3>> ModelFrames(CEdgeCapture& capture, double perUs)
{
    std::vector<LONGLONG> falls, rises;
    ChannelMask mask;
    mask.set(0);
    LONGLONG position = 0;
    // Collects the edges of channel 0. NextChange moves the position forward, and a position that
    // stays put means that there are no more changes. The level found at the change tells the
    // direction: high there is a rise, low a fall.
    for (LONGLONG previous = -1; position != previous;) {
        previous = position;
        const ChannelMask sample = capture.Source().NextChange(&position, mask);
        if (position == previous) break;
        (sample.test(0) ? rises : falls).push_back(position);
    }
    std::vector<std::array<int, 3>> frames;
    // A fall and a rise with the same index form one low pulse. This holds because the line idles
    // high, so the first edge is a fall.
    for (size_t i = 0; i < falls.size() && i < rises.size(); ++i) {
        // Skips pulses too short for a break, and a break that does not have 16 complete pulses
        // after it.
        if ((rises[i] - falls[i]) / perUs < 190 || i + 16 >= rises.size()) continue;
        int bits[16];
        for (int k = 0; k < 16; ++k)
            bits[k] = (rises[i + 1 + k] - falls[i + 1 + k]) / perUs < 65 ? 1 : 0;
        // Address 0x05 arrives as 1,0,1,0,0,0,0: bits 0 and 2 are set, which gives 1 + 4. Slot 7
        // is the R/W bit, so the data starts at slot 8.
        int address = 0, data = 0;
        for (int k = 0; k < 7; ++k)
            address |= bits[k] << k;
        for (int k = 0; k < 8; ++k)
            data |= bits[8 + k] << k;
        frames.push_back({address, bits[7], data});
        // Together with the loop's own step this passes the break and its 16 slots, 17 pulses in
        // all.
        i += 16;
    }
    return frames;
}

TEST(HdqDecode, ReadAndWriteFramesAgreeWithTheModel)
{
    // The third frame holds the extremes: seven address bits of 1 and eight data bits of 0.
    HdqRun run(Frames({{false, 0x05, 0xA5, {}}, {true, 0x10, 0x3C, {}}, {false, 0x7F, 0x00, {}}}));
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.TextsOf(),
              (Texts{"[frame]", "Break", "Address:0x05", "Read", "DATA:0xA5", "[frame]", "Break", "Address:0x10",
                     "Write", "DATA:0x3C", "[frame]", "Break", "Address:0x7F", "Read", "DATA:0x00"}));
    std::vector<std::array<int, 3>> mine;
    const std::vector<DecodedItem> items = PlugCapture::Items(run.plug);
    // A decoded frame is five items: frame, break, address, direction, data. The last three carry
    // the numbers, in the same order as the model's triples.
    for (size_t i = 0; i + 4 < items.size(); i += 5)
        mine.push_back({items[i + 2].value, items[i + 3].value, items[i + 4].value});
    EXPECT_EQ(mine, ModelFrames(*run.capture.edges, 1));
}

TEST(HdqDecode, TimingLimits)
{
    // Each variant changes one phase length and keeps the defaults for the rest, so a failing case
    // points to a single limit.
    HdqTiming shortBreak, deviceOne40, hostOne40, lateData, shortFirst, slowHost;
    shortBreak.breakLow = 180;
    deviceOne40.deviceOneLow = 40;
    hostOne40.hostOneLow = 40;
    lateData.directionCycle = 330;
    slowHost.directionCycle = 600;
    shortFirst.firstAddressLow = 10;  // under HW1 when HW1 is 17 us
    struct Case {
        const char* what;
        Frame frame;
        bool startDetect;
        bool decoded;
    } cases[] = {
        {"a 180 us break is none", {false, 5, 0xA5, shortBreak}, false, false},
        {"a device 1 of 40 us", {false, 5, 0xFF, deviceOne40}, false, true},
        {"a host 1 of 40 us", {true, 0x7F, 0xFF, hostOne40}, false, true},
        {"a read answered after 330 us", {false, 5, 0xA5, lateData}, false, false},
        {"a write whose data the host sends after 330 us", {true, 5, 0xA5, lateData}, false, true},
        {"a write whose data the host sends after 600 us", {true, 5, 0xA5, slowHost}, false, true},
        {"a short first address bit without start-detect", {false, 5, 0xA5, shortFirst}, false, false},
        {"a short first address bit with start-detect", {false, 5, 0xA5, shortFirst}, true, true},
    };
    for (const Case& c : cases) {
        HdqRun run(Frames({c.frame}));
        run.plug.GetSettings().startDetect = c.startDetect ? 1 : 0;
        // A host 1 has to be low for at least 17 us here. The default 30 us passes and the 10 us
        // first address bit does not, which is what the two start-detect cases need.
        run.plug.GetSettings().hostOneText = "17";
        EXPECT_EQ(run.Analyze(), c.decoded ? TRUE : FALSE) << c.what;
        if (c.decoded) {
            // Stops before index 2 is read from a list that is too short. That item is the
            // address, after the frame item and the break.
            ASSERT_GT(run.TextsOf().size(), 2u) << c.what;
            EXPECT_EQ(run.TextsOf()[2], c.frame.address == 5 ? "Address:0x05" : "Address:0x7F") << c.what;
        }
    }
}

TEST(HdqDecode, LimitsFollowTheCapturesRateAndTheStoredRateOnlyWithoutOne)
{
    // Settings confirmed at 1 MHz, capture at 10 MHz: the limits are taken at 10 MHz.
    HdqRun run(Frames({{false, 0x05, 0xA5, {}}}, 10), 10e6f);
    // The capture has 10 samples in a microsecond. If the stored 1 MHz were used, the 200 us break
    // would measure as 2000 us and the data bits would be misread as well.
    run.plug.GetSettings().SetSampleRate(1e6f);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.TextsOf()[4], "DATA:0xA5");
    EXPECT_DOUBLE_EQ(run.plug.DecodeRate(), 10e6);
    HdqRun external(Frames({{false, 0x05, 0xA5, {}}}), 0);  // an external clock: no rate of its own
    external.plug.GetSettings().SetSampleRate(1e6f);
    ASSERT_TRUE(external.Analyze());
    EXPECT_EQ(external.TextsOf()[4], "DATA:0xA5");
}

TEST(HdqAddressTable, EntriesRangesAndBounds)
{
    CHDQSettings s;
    ASSERT_TRUE(s.LoadAddressTable(R"(<t><g><item value="0x08-0x0B" name="Temperature"/></g>)"
                                   R"(<item value="0x" name="One"/><item value="0xZZ" name="Zero"/>)"
                                   R"(<item value="12" name="Twelve"/><item value="9" name="Again"/>)"
                                   R"(<item value="200" name="Far"/><item value="100-0xFFFFFFFF" name="Top"/></t>)"));
    // A later entry with the same value would overwrite the earlier one in this map, so a second
    // entry for 9 would show up as "Again" below.
    std::map<DWORD, std::string> named;
    for (const HdqAddressEntry& e : s.addresses)
        named[e.value] = e.name.GetString();
    EXPECT_EQ(named.at(8), "Temperature");
    EXPECT_EQ(named.at(11), "Temperature");
    EXPECT_EQ(named.at(9), "Temperature");  // the first name stays
    EXPECT_EQ(named.at(1), "One");
    EXPECT_EQ(named.at(0), "Zero");
    EXPECT_EQ(named.at(12), "Twelve");
    EXPECT_EQ(named.at(127), "Top");
    EXPECT_EQ(named.count(200), 0u);
    // The table above gives 35 entries: 8 to 11, the single values 1, 0 and 12, and 100 to 127.
    // The huge upper end of the last range is cut off at 127, and 200 adds nothing.
    EXPECT_LE(s.addresses.size(), static_cast<size_t>(kHdqAddressCount));

    // Used only while "use" is ticked: an unticked table is emptied when decoding starts.
    HdqRun run(Frames({{false, 0x09, 0x01, {}}}));
    run.plug.GetSettings().addresses = s.addresses;
    run.plug.GetSettings().useAddressTable = 1;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.TextsOf()[2], "Temperature");
    run.plug.GetSettings().useAddressTable = 0;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.TextsOf()[2], "Address:0x09");
    EXPECT_TRUE(run.plug.GetSettings().addresses.empty());
}

TEST(HdqAddressTable, ImportSaysWhyAFileIsRefused)
{
    vyn::testkit::TempFolder folder;
    const std::string good = folder.Path() + "/t.hdq", big = folder.Path() + "/big.hdq";
    std::ofstream(good) << R"(<t><item value="5" name="Voltage"/></t>)";
    // 2 << 20 is 2,097,152 characters, enough to be refused for its size; the message is expected
    // to name the limit.
    std::ofstream(big) << std::string(2 << 20, ' ');
    CHDQSettings s;
    CString why;
    ASSERT_TRUE(CHDQSetupDlg::ImportAddressTable(good.c_str(), &s, &why)) << why.GetString();
    ASSERT_EQ(s.addresses.size(), 1u);
    EXPECT_STREQ(s.addresses[0].name, "Voltage");
    EXPECT_FALSE(CHDQSetupDlg::ImportAddressTable(big.c_str(), &s, &why));
    EXPECT_NE(why.Find("at most"), -1);
    EXPECT_FALSE(CHDQSetupDlg::ImportAddressTable((folder.Path() + "/none.hdq").c_str(), &s, &why));
    EXPECT_NE(why.Find("could not be opened"), -1);
    EXPECT_STREQ(s.addressText, R"(<t><item value="5" name="Voltage"/></t>)");  // kept
}

TEST(HdqCsv, ALineAFrameAndAFailedWriteSaysSo)
{
    vyn::testkit::TempFolder folder;
    // Catches the message boxes, so the failed write below can be counted and read instead of
    // waiting for a user.
    vyn::testkit::FakeDialogs boxes;
    HdqRun run(Frames({{false, 0x05, 0xA5, {}}, {true, 0x10, 0x3C, {}}}));
    CHDQSettings& s = run.plug.GetSettings();
    s.saveCsv = 1;
    s.csvPath = (folder.Path() + "/hdq.csv").c_str();
    ASSERT_TRUE(run.Analyze());
    // The second frame starts 3.8 ms after the first: 200 + 50 us of break and recovery, 7 x 200
    // of address, 250 of direction, 8 x 200 of data and 300 of idle make 3800 us.
    EXPECT_EQ(vyn::testkit::ReadFileText(folder.Path() + "/hdq.csv"),
              "Time,Type,Address,Data\r\n1ms,Read,0x05,0xA5\r\n4.8ms,Write,0x10,0x3C\r\n");
    EXPECT_TRUE(boxes.Boxes().empty());
    s.csvPath = (folder.Path() + "/missing/hdq.csv").c_str();
    // A CSV file that cannot be written costs one message box, but the decoding itself still
    // succeeds.
    ASSERT_TRUE(run.Analyze());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "文件保存位置不存在");
}

TEST(HdqSettings, RoundTripReadsTheTableAgainAndOnlyVersionOne)
{
    ExpectSettingsRoundTrip<CHDQSettings>();
    CHDQSettings written;
    written.addressText = R"(<t><item value="3" name="Flags"/></t>)";
    written.SetSampleRate(25e6f);
    CMemFile file;
    {
        // The inner scope ends the storing archive before the file is rewound and read by the next
        // one.
        CArchive ar(&file, CArchive::store);
        ASSERT_TRUE(written.Serialize(ar));
    }
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        CHDQSettings loaded;
        ASSERT_TRUE(loaded.Serialize(ar));
        // The table is not archived, so this one entry shows that loading parsed the text again.
        ASSERT_EQ(loaded.addresses.size(), 1u);
        EXPECT_FLOAT_EQ(loaded.SampleRate(), 25e6f);
    }
    CMemFile other;
    {
        CArchive ar(&other, CArchive::store);
        // A record that begins with 2 where the version 1 is expected.
        ar << 2;
    }
    other.SeekToBegin();
    CArchive ar(&other, CArchive::load);
    CHDQSettings refused;
    EXPECT_FALSE(refused.Serialize(ar));
}

TEST(HdqDialogs, SetupAndMoreInBothLanguages)
{
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    ExpectTemplatesFit(AfxGetInstanceHandle(), kMoreDialog);
    vyn::testkit::FakeDialogs boxes;
    HdqRun run(Frames({{false, 0x05, 0xA5, {}}}), 4e6f);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        run.plug.SetLanguage(language);
        vyn::testkit::ModalDriver modal;
        CString caption, moreCaption;
        // The handlers serve the dialogs in the order in which they open. The click on kMore opens
        // the second dialog inside the first handler, so OK is clicked here after that dialog has
        // closed.
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            vyn::testkit::Click(dialog, kUseTable);
            vyn::testkit::Click(dialog, kMore);  // the next handler's
            vyn::testkit::Click(dialog, IDOK);
            return IDOK;
        });
        modal.Then([&](CWnd& more) {
            more.GetWindowText(moreCaption);
            // Control ids are unique within one dialog only: 4052 is kHostOne here and
            // kFrameColour in the setup dialog, so the text has to go to this window.
            vyn::testkit::SetText(more, kHostOne, "32");
            vyn::testkit::Click(more, kStartDetect);
            vyn::testkit::Click(more, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(run.plug.ShowSetup(&run.capture.info));
        const bool chinese = language == kPlugLanguageChinese;
        EXPECT_STREQ(caption, chinese ? "HDQ设置" : "HDQ Setup");
        EXPECT_STREQ(moreCaption, chinese ? "高级设置" : "Setup More");
        const CHDQSettings& s = run.plug.GetSettings();
        EXPECT_STREQ(s.hostOneText, "32");
        EXPECT_FLOAT_EQ(s.SampleRate(), 4e6f);  // taken from the capture on OK
        // Back to the defaults, or the "32" of the first language would let the second pass
        // without its dialog storing anything.
        run.plug.GetSettings() = CHDQSettings{};
    }
}

TEST(HdqDialogs, Pictures)
{
    const char* folder = std::getenv("VYN_PICTURES");
    // The pictures are for people to look at, so without a folder the test is skipped and does not
    // fail.
    if (folder == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    HdqRun run(Frames({{false, 0x05, 0xA5, {}}}));
    SaveSetupPictures(run.plug, &run.capture.info, "hdq");
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        run.plug.SetLanguage(language);
        const std::string path =
            std::string(folder) + "/hdq-more-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        vyn::testkit::ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            vyn::testkit::Click(dialog, kMore);
            // Leaving with Cancel keeps the settings as they were; the dialogs are opened just to
            // be drawn.
            vyn::testkit::Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        modal.Then([&](CWnd& more) {
            EXPECT_TRUE(vyn::testkit::RenderToPng(more, path.c_str()));
            vyn::testkit::Click(more, IDCANCEL);
            return IDCANCEL;
        });
        run.plug.ShowSetup(&run.capture.info);
    }
}

}  // namespace
