// The OpenTherm plug-in: its record, its decoder on generated frames, its drawing and CSV text, its
// dialog, and the UART trigger it shares with the HART plug-in.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "KitChecks.h"
#include "OpenThermPlug.h"
#include "PlugCapture.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/OpenTherm/OpenThermSynth.h"

using namespace opentherm_ids;
using kit_checks::LoadRecord;
using kit_checks::StoreSettings;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

constexpr LONGLONG kBit = 1000;  // 1 kbit/s at 1 MHz

OpenThermFrame Frame(unsigned msgType, unsigned dataId, unsigned value, int dataBits = 16)
{
    // Spare 0, true parity and a stop bit of 1 come from the struct's defaults, so a test that
    // wants a broken frame changes just that one member afterwards.
    OpenThermFrame f;
    f.msgType = msgType, f.dataId = dataId, f.value = value, f.dataBits = dataBits;
    return f;
}

// Frames on channel 0 from `start`, 20 bits of idle between them; channel 1 stays low.
std::unique_ptr<CEdgeCapture> Line(const std::vector<OpenThermFrame>& frames, LONGLONG start = 5000)
{
    // Both channels get a level at sample 0, so the line is idle low before the first frame and
    // the first start bit is a real rising edge.
    CSignalBuilder signal(2);
    signal.Set(0, 0, false);
    signal.Set(1, 0, false);
    LONGLONG at = start;
    // A frame takes 18 cells plus its data bits. With 16 data bits that is 34 cells, so with the
    // 20 idle bits the next frame starts 54000 samples later; with 8 data bits it is 46000. The
    // last gap stays in the capture, so the final frame is never cut off. An empty list gives a
    // capture of `start` samples, all low.
    for (const OpenThermFrame& f : frames)
        at = AddOpenThermCells(signal, 0, OpenThermFrameBits(f), kBit, at) + 20 * kBit;
    return signal.Build(at);
}

// One plug-in with the capture it last analysed. The host is kept after Analyze because the dialog
// and trigger tests go on using its capture info and buses.
struct OtRun {
    COpenThermPlug plug;
    PlugRowList rows{};
    std::unique_ptr<PlugCapture> host;
    OtRun()
    {
        COpenThermSettings& s = plug.GetSettings();
        // The line sends the data value most significant bit first.
        s.baudRate = 1000, s.dataBits = 16, s.bitOrder = 1, s.txdUsed = 0, s.rxdBus = 0;
    }
    COpenThermSettings& Settings() { return plug.GetSettings(); }
    BOOL Analyze(std::unique_ptr<CEdgeCapture> capture, float rate = 1e6f)
    {
        // A second call replaces the earlier host and its capture, while the plug-in and its
        // settings carry over.
        host = std::make_unique<PlugCapture>(std::move(capture), 2, rate);
        return host->Analyze(plug, rows);
    }
    // "type:value" of the line's items, fillers left out.
    std::vector<std::string> Items(int line = 0) const
    {
        std::vector<std::string> out;
        for (const ResultItem& item : plug.Decoder().lines[line].items)
            if (item.type != kIdleItemType) out.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
        return out;
    }
};

// The items of one well-formed frame, its parity right.
std::vector<std::string> FrameItems(unsigned msgType, unsigned dataId, unsigned value, int parity = 1)
{
    // One string for each item in line order: start, parity, message type, spare, data id, data
    // value, stop. The parity entry is the outcome of the check (1 right, 0 wrong) when a check is
    // on, and the bit itself when there is none.
    return {"1:1", "2:" + std::to_string(parity), "3:" + std::to_string(msgType),
            "4:0", "5:" + std::to_string(dataId), "6:" + std::to_string(value),
            "7:1"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- record ----------------------------------------------------------------------------------

TEST(OpenThermRecord, RoundTripAndOlderVersion)
{
    ExpectSettingsRoundTrip<COpenThermSettings>();
    ExpectFormNamesItsFields<COpenThermSettings>();
    // A version-1 record has no only-save-data flag: the flag stays as it was.
    COpenThermSettings stored;
    // A value other than the default 9600, so that finding it after the load proves the record was
    // really read.
    stored.baudRate = 1000;
    std::vector<BYTE> bytes = StoreSettings(stored);
    // The record opens with its version, and the flag is the last int in it. Setting the first
    // byte to 1 and dropping the last four bytes therefore turns a version 2 record into a version
    // 1 one.
    bytes[0] = 1;
    bytes.resize(bytes.size() - 4);
    COpenThermSettings loaded;
    // The default is 0, so the flag is preset to 1: a loader that reset it, instead of leaving it
    // alone, would be caught.
    loaded.onlySaveData = 1;
    ASSERT_TRUE(LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.onlySaveData, 1);
    EXPECT_EQ(loaded.baudRate, 1000);
    // Version 0 lies below the oldest format, and the load has to fail rather than read the
    // fields.
    bytes[0] = 0;
    EXPECT_FALSE(LoadRecord(bytes, loaded));
}

// ---- decoder ---------------------------------------------------------------------------------

TEST(OpenThermDecode, FramesFieldsAndSpans)
{
    OtRun run;
    // The message types and values include the extremes: all zeros and all ones. Equal
    // neighbouring bits and changing ones give different edge patterns at the cell borders, and
    // both kinds occur here.
    ASSERT_TRUE(run.Analyze(Line({Frame(4, 3, 0x1234), Frame(0, 0x19, 0xFFFF), Frame(7, 0xFF, 0)})));
    EXPECT_EQ(run.Items(),
              Concat(Concat(FrameItems(4, 3, 0x1234), FrameItems(0, 0x19, 0xFFFF)), FrameItems(7, 0xFF, 0)));
    // The first item is the start bit's cell, with no filler before it.
    const ResultTimeline& items = run.plug.Decoder().lines[0].items;
    // Item positions follow the frame: 0 start, 1 parity, 2 message type, 3 spare, 4 data id, 5
    // data value, 6 stop. The parity cell fills 6000 to 7000, which is why the message type starts
    // at 7000.
    EXPECT_EQ(items[0].type, kOtStart);
    EXPECT_EQ(items[0].start, 5000);
    EXPECT_EQ(items[0].end, 6000);
    EXPECT_EQ(items[2].start, 7000);  // the message type's three cells
    EXPECT_EQ(items[2].end, 10000);
    // The value follows 17 cells of start, parity, type, spare and id, so it runs from 22000 to
    // 38000.
    EXPECT_EQ(items[5].end - items[5].start, 16 * kBit);
}

TEST(OpenThermDecode, ParityChecksAndBitOrder)
{
    // The same content is sent twice, once with the parity bit inverted, so each setting below is
    // seen with both values of the bit.
    OpenThermFrame bad = Frame(1, 2, 0x0301);
    bad.flipParity = true;
    // Bit order touches the data value alone; type 1 and id 2 read the same in each case. 0x0301
    // is 0000 0011 0000 0001, and read from the other end 1000 0000 1100 0000, which is 0x80C0.
    // The odd check turns the verdicts round: the good frame gives 0 and the inverted one 1. Index
    // 4 behaves like index 2, as any index from 2 up means no check.
    const struct {
        int parity;
        int bitOrder;
        std::vector<std::string> items;
    } cases[] = {
        {kOpenThermEvenCheck, 0, Concat(FrameItems(1, 2, 0x80C0, 1), FrameItems(1, 2, 0x80C0, 0))},
        {kOpenThermOddCheck, 1, Concat(FrameItems(1, 2, 0x0301, 0), FrameItems(1, 2, 0x0301, 1))},
        // No check: the parity bit itself (type 1, id 2 and 0x0301 hold five ones: parity bit 1).
        {kOpenThermNoCheck, 1, Concat(FrameItems(1, 2, 0x0301, 1), FrameItems(1, 2, 0x0301, 0))},
        {4, 1, Concat(FrameItems(1, 2, 0x0301, 1), FrameItems(1, 2, 0x0301, 0))},
    };
    for (const auto& c : cases) {
        // A fresh run for each case keeps settings and items of the previous one out of the
        // comparison.
        OtRun run;
        run.Settings().parity = c.parity;
        run.Settings().bitOrder = c.bitOrder;
        ASSERT_TRUE(run.Analyze(Line({Frame(1, 2, 0x0301), bad})));
        EXPECT_EQ(run.Items(), c.items) << c.parity;
    }
}

TEST(OpenThermDecode, BrokenFramesYieldNothing)
{
    // Each broken frame is followed by a good one, so the test shows both that the broken frame
    // leaves no items, not even its start bit, and that decoding picks up again afterwards.
    OpenThermFrame spare = Frame(4, 3, 0x5A), stop = Frame(4, 3, 0x5A);
    spare.spare = 0x2;
    stop.stop = false;
    OtRun run;
    ASSERT_TRUE(run.Analyze(Line({spare, Frame(1, 1, 1), stop, Frame(2, 2, 2)})));
    EXPECT_EQ(run.Items(), Concat(FrameItems(1, 1, 1), FrameItems(2, 2, 2)));

    // A capture that ends inside a frame.
    CSignalBuilder cut(2);
    cut.Set(0, 0, false);
    AddOpenThermCells(cut, 0, OpenThermFrameBits(Frame(1, 2, 3)), kBit, 1000);
    OtRun ended;
    // The frame needs 34 cells and the capture stops after 20 of them, inside the data value. The
    // fields already complete by then must not appear either.
    ASSERT_TRUE(ended.Analyze(cut.Build(1000 + 20 * kBit)));
    EXPECT_TRUE(ended.Items().empty());
}

TEST(OpenThermDecode, CellEdgeWindow)
{
    // The stop bit's fall 499, 500, 1499 and 1500 samples after its cell's start (bit time 1000).
    for (const auto& [distance, accepted] :
         std::vector<std::pair<LONGLONG, bool>>{{499, false}, {500, true}, {1499, true}, {1500, false}}) {
        CSignalBuilder signal(2);
        signal.Set(0, 0, false);
        std::vector<bool> bits = OpenThermFrameBits(Frame(4, 3, 0x5A));
        // The stop bit is taken off so that its fall can be placed by hand. The 33 cells left run
        // from 1000 to 34000, and the returned end is where the stop cell begins.
        bits.pop_back();
        const LONGLONG stopCell = AddOpenThermCells(signal, 0, bits, kBit, 1000);
        // The cells leave the line low at their end, so it is raised again here for the first half
        // of the stop bit.
        signal.Set(0, stopCell, true);
        signal.Set(0, stopCell + distance, false);
        OtRun run;
        // Five more bits leave room for the latest fall, at 1500 samples, so a refusal comes from
        // the distance and not from the capture's end.
        ASSERT_TRUE(run.Analyze(signal.Build(stopCell + 5 * kBit)));
        // The window for the middle edge runs from half a bit time, included, to one and a half,
        // excluded. Outside it the whole frame is dropped: there are seven items or none.
        EXPECT_EQ(run.Items().size(), accepted ? 7u : 0u) << distance;
    }
}

TEST(OpenThermDecode, DataOnlyWideValuesAndHighStart)
{
    // Without detail: the data values alone, the first with no filler before it.
    OtRun brief;
    // With detail off, a frame yields one item of type 6 instead of seven. 0x1234 is 4660 and
    // 0x5678 is 22136.
    brief.Settings().showInDetail = 0;
    ASSERT_TRUE(brief.Analyze(Line({Frame(4, 3, 0x1234), Frame(4, 3, 0x5678)}, 7000)));
    EXPECT_EQ(brief.Items(), (std::vector<std::string>{"6:4660", "6:22136"}));
    EXPECT_EQ(brief.plug.Decoder().lines[0].items[0].start, 7000 + 17 * kBit);  // after the data id

    // More than 32 data bits: the value is 0, the parity still counts them all.
    OtRun wide;
    wide.Settings().dataBits = 40;
    ASSERT_TRUE(wide.Analyze(Line({Frame(1, 2, 0x3, 40)})));
    EXPECT_EQ(wide.Items(), FrameItems(1, 2, 0, 1));

    // A line high at sample 0 is tried at sample 0 itself.
    CSignalBuilder signal(2);
    // No low level is set first, so the line has no rising edge that could announce this start
    // bit.
    AddOpenThermCells(signal, 0, OpenThermFrameBits(Frame(5, 6, 7)), kBit, 0);
    OtRun high;
    ASSERT_TRUE(high.Analyze(signal.Build(40 * kBit)));
    EXPECT_EQ(high.Items(), FrameItems(5, 6, 7));
    EXPECT_EQ(high.plug.Decoder().lines[0].items[0].start, 0);
}

TEST(OpenThermDecode, RecordsThatGiveNoBitTimeAreRefused)
{
    // A baud rate of 0, a bit under one sample, data bits a frame cannot hold: no analysis.
    const std::vector<std::function<void(COpenThermSettings&)>> refused = {
        [](COpenThermSettings& s) { s.baudRate = 0; },       [](COpenThermSettings& s) { s.baudRate = -5; },
        [](COpenThermSettings& s) { s.baudRate = 2000000; }, [](COpenThermSettings& s) { s.dataBits = 0; },
        [](COpenThermSettings& s) { s.dataBits = 65; },
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        OtRun run;
        refused[i](run.Settings());
        EXPECT_FALSE(run.Analyze(Line({Frame(1, 2, 3)}))) << i;
        // A refused analysis must also leave no rows to draw.
        EXPECT_EQ(run.rows.Count, 0) << i;
    }
}

// ---- drawing and export ----------------------------------------------------------------------

TEST(OpenThermRows, LabelsColoursAndTheTxdRow)
{
    OtRun run;
    COpenThermSettings& s = run.Settings();
    // The frames stay on bus 0, but it is now the TXD line that reads them, so the single row is
    // TXD's and its data must take TXD's colour.
    s.rxdUsed = 0, s.txdUsed = 1, s.txdBus = 0;
    OpenThermFrame bad = Frame(0, 255, 0x5A);
    bad.flipParity = true;
    ASSERT_TRUE(run.Analyze(Line({bad})));
    ASSERT_EQ(run.rows.Count, 1);
    CDrawRecorder recorder;
    SetDrawRecorder(&recorder);
    // This must stay an EXPECT: a failing ASSERT would leave the test at once, with the recorder
    // pointer still set to a local that is gone.
    EXPECT_EQ(run.plug.Draw(nullptr, 4000, 40, 0, 0, 0, 40000), 1);
    SetDrawRecorder(nullptr);
    std::vector<std::string> labels;
    bool txdData = false;
    for (const DrawRecord& r : recorder.records) {
        if (r.kind == DrawRecord::kText) labels.push_back(r.text.GetString());
        txdData = txdData || (r.kind == DrawRecord::kFill && r.colour == static_cast<COLORREF>(s.txdColour));
    }
    // One label for each item, in frame order. The inverted parity bit shows as "Error", and 0x5A
    // is padded to four digits because the value has 16 bits.
    EXPECT_EQ(labels, (std::vector<std::string>{"START", "Error", "READ-DATA:0x0", "SPARE", "Data-ID : 0xFF", "0x005A",
                                                "END"}));
    EXPECT_TRUE(txdData);
}

TEST(OpenThermRows, CsvTextsAndPath)
{
    OtRun run;
    COpenThermSettings& s = run.Settings();
    s.dataBits = 8;
    // Sample 12500 at 1 MHz is 12.5 ms. An 8-bit frame takes 26 cells and 20 idle bits follow, 46
    // ms in all, so the second row reads 58.5 ms.
    ASSERT_TRUE(run.Analyze(Line({Frame(4, 3, 0x5A, 8), Frame(1, 1, 0x07, 8)}, 12500)));
    EXPECT_EQ(run.plug.CsvText(),
              "Time,Parity,Msg-Type,Data-ID,Data,Stop\r\nRXD\r\n12.5ms0x1,0x1,READ-ACK,0x3,0x5A,Stop\n"
              "58.5ms0x1,0x1,WRITE-DATA,0x1,0x7,Stop\n\r\n");
    // There is no new analysis before the next check: the text is made from the items already
    // decoded, with the settings as they are at the call. 0x5A becomes 90.
    s.onlySaveData = 1;
    s.displayFormat = kFormatDecimal;
    EXPECT_EQ(run.plug.CsvText(), "Time,Data\r\nRXD\r\n12.5ms1,90\n58.5ms1,7\n\r\n");

    vyn::testkit::TempFolder folder;
    s.saveCsv = 1;
    s.csvPath = (folder / "frames.CSV").c_str();
    CString why;
    ASSERT_TRUE(run.plug.SetSetting("saveCsv", "1", &why));
    ASSERT_TRUE(run.Analyze(Line({Frame(4, 3, 0x5A, 8)}, 12500)));
    // The file name gets ".csv" added although the path already ends in ".CSV". The row is in the
    // short decimal form because both settings from above are still in force.
    EXPECT_NE(vyn::testkit::ReadFileText(folder / "frames.CSV.csv").find("12.5ms1,90"), std::string::npos);
}

// ---- dialog ----------------------------------------------------------------------------------

struct DialogHost {
    // The info holds a pointer to this object's own bus array, so a host has to stay where it was
    // made; a copy would still point at the first one's buses.
    DialogHost() : buses(OneBusPerChannel(4))
    {
        info.Buses = &buses;
        info.SampleRate = 1e6f;
    }
    PlugBusArray buses;
    PlugCaptureInfo info;
};

TEST(OpenThermDialog, ABitUnderOneSampleIsRefused)
{
    DialogHost host;
    COpenThermPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    vyn::testkit::FakeDialogs boxes;
    ModalDriver modal;
    // ShowSetup does not return until the dialog closes, so the steps to take in it are queued
    // beforehand.
    modal.Then([](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kBaudRate, "2000000");
        Click(dialog, IDOK);  // refused at 1 MHz: the dialog stays
        vyn::testkit::SetText(dialog, kBaudRate, "1000");
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&host.info));
    EXPECT_EQ(plug.GetSettings().baudRate, 1000);
    // Exactly one box: the first OK was refused with a message, and the second, with 1000 baud,
    // was accepted silently.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("shorter than one sample"), -1) << boxes.Boxes()[0].text.GetString();
}

// Each language lists its parity choices in its own order; the entry chosen is stored as its place
// in that list, and a data trigger's character carries the parity bit the entry names.
TEST(OpenThermDialog, EachParityEntryGivesTheTriggerItsParity)
{
    // The entry is the place in the language's list and is also what gets stored; the trigger
    // parity is what that entry must turn into. Stored 0 thus means even in Chinese and none in
    // English.
    struct Case {
        int language;
        int entry;
        const char* text;
        int stored;
        int triggerParity;
    };
    const Case cases[] = {
        {kPlugLanguageChinese, 0, "Even", 0, kUartParityEven},   {kPlugLanguageChinese, 1, "Odd", 1, kUartParityOdd},
        {kPlugLanguageEnglish, 0, "None", 0, kUartParityNone},   {kPlugLanguageEnglish, 1, "Even", 1, kUartParityEven},
        {kPlugLanguageEnglish, 2, "Odd", 2, kUartParityOdd},     {kPlugLanguageEnglish, 3, "Mark", 3, kUartParityMark},
        {kPlugLanguageEnglish, 4, "Space", 4, kUartParitySpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.language == kPlugLanguageChinese ? " (Chinese)" : " (English)"));
        OtRun run;
        // Back to the defaults of 9600 baud and 8 data bits, which the expected trigger program
        // below is built for.
        run.Settings() = COpenThermSettings();
        run.Settings().txdUsed = 0;
        run.Settings().rxdBus = 0;
        run.Settings().parity = c.stored == 0 ? 1 : 0;  // the dialog must change it
        run.plug.SetLanguage(c.language);
        // The line has no frames; the call is made for the host it creates, whose info the dialog
        // and the trigger page need.
        run.Analyze(Line({}));
        ModalDriver modal;
        modal.Then([&c](CWnd& dialog) {
            auto* list = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kParity));
            EXPECT_EQ(list->GetCount(), c.language == kPlugLanguageChinese ? 2 : 5);
            CString shown;
            // The text is compared before the entry is chosen, so a list in the wrong order fails
            // here and not only through the trigger.
            list->GetLBText(c.entry, shown);
            EXPECT_EQ(shown, c.text);
            list->SetCurSel(c.entry);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(run.plug.ShowSetup(&run.host->info));
        EXPECT_EQ(run.Settings().parity, c.stored);

        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
        CWnd* page = run.plug.ShowTrigger(&run.host->info, &parent);
        ASSERT_NE(page, nullptr);
        vyn::testkit::Click(*page, uart_trigger_ids::kData);
        // One set bit and two: the parity bits of the two tell the five kinds apart.
        for (unsigned value : {0x01u, 0x03u}) {
            vyn::testkit::SetText(*page, uart_trigger_ids::kText, value == 1 ? "0x01" : "0x03");
            std::vector<char> text(kPlugTriggerTextBytes, 0);
            // The first byte asks for the trigger as text. GetTrigger then writes the program over
            // the same buffer, so the request has to be set again before each call.
            text[0] = static_cast<char>(kPlugTriggerTextRequest);
            ASSERT_EQ(run.plug.GetTrigger(text.data()), 1);
            // The expected program comes straight from the shared builder, so the comparison
            // covers what the page and the settings feed into it. Mask 0x1 is channel 0.
            UartTriggerSetup expected;
            expected.mask = 0x1, expected.baudRate = 9600, expected.parity = c.triggerParity;
            expected.kind = kUartTriggerData, expected.value = value;
            std::string program;
            CString why;
            ASSERT_TRUE(BuildUartTriggerProgram(expected, c.language, &program, &why));
            EXPECT_EQ(std::string(text.data()), program) << value;
        }
    }
}

TEST(OpenThermDialog, TemplatesFitAndPictures)
{
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    DialogHost host;
    COpenThermPlug plug;
    // The trigger page is drawn to PNG files only when this environment variable names a folder;
    // getenv gives null when it is not set.
    if (const char* folder = std::getenv("VYN_PICTURES")) {
        for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
            plug.SetLanguage(language);
            CWnd parent;
            ASSERT_TRUE(
                parent.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 520, 420), nullptr, 0));
            CWnd* page = plug.ShowTrigger(&host.info, &parent);
            ASSERT_NE(page, nullptr);
            const std::string path =
                std::string(folder) + "/OpenTherm-trigger-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
            EXPECT_TRUE(vyn::testkit::RenderToPng(*page, path.c_str()));
        }
    }
    SaveSetupPictures(plug, &host.info, "OpenTherm");
}

// ---- trigger ---------------------------------------------------------------------------------

TEST(OpenThermTrigger, DefaultsGiveTheWorkedPrograms)
{
    OtRun run;
    run.Settings() = COpenThermSettings();
    run.Settings().txdUsed = 0;
    run.Settings().rxdBus = 0;
    run.plug.SetLanguage(kPlugLanguageEnglish);
    run.Analyze(Line({}));
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
    CWnd* page = run.plug.ShowTrigger(&run.host->info, &parent);
    ASSERT_NE(page, nullptr);
    // The default parity index 0 is "None" in English, so the character is a start bit, 8 data
    // bits and a stop bit.
    vyn::testkit::Click(*page, uart_trigger_ids::kData);
    vyn::testkit::SetText(*page, uart_trigger_ids::kText, "0xFF");
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    ASSERT_EQ(run.plug.GetTrigger(text.data()), 1);
    // A bit at 9600 baud is about 104167 ns, and the default precision is 80 percent. The start
    // bit's low may last 0.2 to 1.8 bits, 20833 to 187499 ns. The eight ones and the stop bit then
    // stay high for 9 bits, less 0.8: 8.2 bits, or 854167 ns. The two timer limits come to 9.8 and
    // 8.8 bits, within rounding.
    EXPECT_STREQ(text.data(),
                 "\n bus BUS =0x1;\r\n"
                 "Begin : if( BUS goes low ){timer[0].start;goto next;} else {goto self;}\r\n"
                 "Data : if( BUS==0 lasts 20833ns<time<187499ns ){timer[0].clear;goto Data_2;} else {goto next;}\r\n"
                 "Data_1 : if( timer[0]>=1020832ns ){goto Begin;} else {goto self;}\r\n"
                 "Data_2 : if( BUS==1 lasts time>854167ns ){timer[0].clear;goto trigger;} else {goto next;}\r\n"
                 "Data_3 : if( timer[0]>=916665ns ){goto Begin;} else {goto self;}\r\n");
    vyn::testkit::Click(*page, uart_trigger_ids::kStartBit);
    // The buffer still holds the previous program, so it is cleared before the new request goes
    // in.
    text.assign(text.size(), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    ASSERT_EQ(run.plug.GetTrigger(text.data()), 1);
    EXPECT_STREQ(text.data(), "\n bus BUS =0x1;\r\nstep0: if(BUS goes low) {goto trigger;}");

    // What cannot be triggered on builds nothing and the page says why.
    auto reason = [&] {
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(run.plug.GetTrigger(text.data()), 0);
        CString shown;
        page->GetDlgItemText(uart_trigger_ids::kReason, shown);
        return std::string(shown.GetString());
    };
    vyn::testkit::Click(*page, uart_trigger_ids::kData);
    // 0x1FF needs nine bits, one more than the default 8.
    vyn::testkit::SetText(*page, uart_trigger_ids::kText, "0x1FF");
    EXPECT_EQ(reason(), "The trigger data does not fit 8 data bits.");
    // A value that fits comes first, so the baud rate is the one thing left to complain about. The
    // setting is changed behind the page, which shows that GetTrigger checks the current record.
    vyn::testkit::SetText(*page, uart_trigger_ids::kText, "12");
    run.Settings().baudRate = 2000000;
    EXPECT_EQ(reason(), "A baud rate of 2000000 at 1000000 samples per second makes a bit shorter than one sample.");
    // A character longer than a trigger can time: 10 bits at 1 baud would be 1e10 ns.
    run.Settings().baudRate = 1;
    EXPECT_EQ(reason(), "At 1 baud a character lasts 10 s; a trigger times at most 1 s.");
    // The good baud rate is put back, so that the reason shown is the data-bit count's own.
    run.Settings().baudRate = 9600;
    run.Settings().dataBits = 100;
    EXPECT_EQ(reason(), "100 data bits: a frame holds 1 to 64.");
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    // The 100 data bits are still set, so the call with a table-sized buffer must return 0 as
    // well.
    EXPECT_EQ(run.plug.GetTrigger(reinterpret_cast<char*>(table.data())), 0);
}

// The page's pictures of the two kinds: the data character (bitmap 2002, 253 x 99) and the start
// bit (2003, 218 x 94).
TEST(OpenThermTrigger, PicturesOfTheTwoKinds)
{
    COpenThermPlug plug;  // registers the library's resources
    for (const auto& [id, width, height] :
         {std::tuple{uart_trigger_ids::kDataBitmap, 253, 99}, std::tuple{uart_trigger_ids::kStartBitBitmap, 218, 94}}) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(id, AfxGetInstanceHandle())) << id;
        EXPECT_EQ(bitmap.GetSize(), CSize(width, height)) << id;
    }
}

TEST(OpenThermTrigger, AChannelAbove31BuildsNothing)
{
    OtRun run;
    run.Analyze(Line({}));
    run.host->buses[0].Mask.reset();
    // Bus 0 is moved from channel 0 to channel 40, a bit that a 32-bit channel mask cannot hold.
    run.host->buses[0].Mask.set(40);
    // GetTrigger receives nothing but the text buffer, so the changed bus reaches the plug-in
    // through this second analysis.
    run.host->Analyze(run.plug, run.rows);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(run.plug.GetTrigger(text.data()), 0);
}

TEST(OpenThermPlug, Identity)
{
    COpenThermPlug plug;
    char text[kPlugTextSize] = {};
    plug.SetLanguage(kPlugLanguageChinese);
    plug.GetName(text);
    EXPECT_STREQ(text, "OpenTherm总线分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "OpenTherm Bus Analysis");
    // The same buffer still holds the longer name, so this comparison also proves that the version
    // is written with its closing zero.
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.00");
    plug.GetId(text);
    EXPECT_STREQ(text, "OPEN_THERM");
}

}  // namespace
