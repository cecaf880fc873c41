// The SHT1x plug-in: symbols and notes on synthesised transmissions (checked against a small
// sample-by-sample model of the sensor interface), its settings record, its dialogs and its
// trigger program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SHT11Plug.h"
#include "framework/DrawSurface.h"
#include "platform/core/Paths.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/Bareframe/Sht11Synth.h"

using namespace sht11_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Turns a short notation into a capture with SCK on channel 0 and DATA on channel 1. In
// "03:1a,2b,c4n" the command stands before the colon and the bytes read after it; "n" marks a byte
// not acknowledged, "!" a missing wait, and ";" parts transmissions. Text that does not parse
// fails the test with its reason but does not stop it. half is the SCK half period, and what
// AddSht11Frames returns becomes the capture's length.
std::unique_ptr<CEdgeCapture> Frames(const std::string& text, LONGLONG half = 4)
{
    std::vector<Sht11Frame> frames;
    std::string why;
    EXPECT_TRUE(ParseSht11Frames(text, &frames, &why)) << why;
    CSignalBuilder signal(2);
    return signal.Build(AddSht11Frames(signal, frames, half, 20));
}

// Analyzes in its constructor, so language, unit and other settings belong on the plug-in before
// one is made. The decoded items stay in the plug-in; this object keeps the capture alive for
// tests that go on to draw from it.
struct ShtRun {
    PlugCapture capture;
    PlugRowList rows{};
    BOOL result = FALSE;
    ShtRun(CSHT11Plug& plug, std::unique_ptr<CEdgeCapture> edges) : capture(std::move(edges), 2)
    {
        result = capture.Analyze(plug, rows);
    }
};

// Joins the texts of one output row in item order with " | ", so a whole row compares as one
// string. Row 0 holds the symbols and row 1 the notes; a row without items gives an empty string.
std::string Row(CSHT11Plug& plug, int row)
{
    std::string text;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        if (item.row == row) text += (text.empty() ? "" : " | ") + item.text;
    return text;
}

// A model of the interface read sample by sample: after each transmission start (DATA falls and
// rises while SCK is high, with one SCK low pulse between) every following SCK rising edge
// clocks one DATA bit; nine bits make a byte and its acknowledge. Returns the bytes seen.
std::vector<int> ModelBytes(CEdgeCapture& capture)
{
    ISampleSource& source = capture.Source();
    std::vector<int> bytes;
    // Phase 1 means DATA has fallen under a high SCK, phase 2 that it has risen again and the
    // start is complete. The SCK pulse inside the start has its rising edge in phase 1, so it
    // clocks no bit. The first values stand for an idle bus: SCK low, DATA high.
    int previousSck = 0, previousData = 1, phase = 0, bits = 0, count = 0;
    for (LONGLONG p = 0; p < capture.End(); ++p) {
        const ChannelMask sample = source.GetSample(p);
        const int sck = sample.test(0) ? 1 : 0, data = sample.test(1) ? 1 : 0;
        // Both samples must have SCK high: a DATA change in the very sample where SCK rises or
        // falls is ordinary data, not part of a start.
        if (sck == 1 && previousSck == 1 && data != previousData) {
            // DATA moving while SCK is high is only ever the start sequence.
            phase = data == 0 ? 1 : (phase == 1 ? 2 : 0);
            // A start drops a byte begun before it, so the next transmission is counted from its
            // own first bit.
            bits = count = 0;
        } else if (sck == 1 && previousSck == 0 && phase == 2) {
            // The acknowledge is shifted in as the ninth and lowest bit and dropped when the byte
            // is stored: 0x03 acknowledged collects 000000110, which is 6, and 6 >> 1 gives 3.
            bits = (bits << 1) | data;
            if (++count == 9) {
                bytes.push_back(bits >> 1);
                bits = count = 0;
            }
        }
        previousSck = sck;
        previousData = data;
    }
    // Bits left over from a byte with fewer than nine clocks are not reported.
    return bytes;
}

// As the user drags the slider: it moves, and tells the dialog.
void MoveSlider(CWnd& dialog, int position)
{
    CWnd* slider = FindControl(dialog, kCompensation);
    static_cast<CSliderCtrl*>(slider)->SetPos(position);
    // SetPos moves the thumb without notifying the parent, so the message a real drag would send
    // is sent by hand, with the slider's handle to say which control it came from.
    dialog.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider->m_hWnd));
}

TEST(SHT11Decode, MeasurementsStatusAndCommands)
{
    struct Case {
        const char* frames;
        int unit;
        const char* symbols;
        const char* notes;
    };
    // The two data bytes form one big-endian reading: 0x1A and 0x2B give 0x1A2B = 6699, shown as
    // 26.89 ℃ or 80.38 F, and 0x03 and 0xE8 give 1000, shown as 33.06%. In the status cases 0x45
    // has three bits set where 0x00 has none, and three of the four texts differ; "Load OTP" is
    // the same in both.
    const Case cases[] = {
        {"03:1a,2b,c4n", kShtCelsius, "START | 0x03 | ACK:0 | Wait | 0x1A | ACK:0 | 0x2B | ACK:0 | 0xC4 | ACK:1",
         "Get Temperature | 26.89 ℃"},
        {"03:1a,2b,c4n", kShtFahrenheit, "START | 0x03 | ACK:0 | Wait | 0x1A | ACK:0 | 0x2B | ACK:0 | 0xC4 | ACK:1",
         "Get Temperature | 80.38 F"},
        {"05:03,e8n", kShtCelsius, "START | 0x05 | ACK:0 | Wait | 0x03 | ACK:0 | 0xE8 | ACK:1",
         "Get Humidity | 33.06%"},
        // A command not acknowledged: its byte and nothing more.
        {"03n", kShtCelsius, "START | 0x03 | ACK:1", "Get Temperature"},
        // The status read: the CRC only after an acknowledged status byte.
        {"07:45n", kShtCelsius, "START | 0x07 | ACK:0 | 0x45 | ACK:1",
         "Get Status | Low power, heating, Load OTP, 8bit RH / 12bit T"},
        {"07:00,c4n", kShtCelsius, "START | 0x07 | ACK:0 | 0x00 | ACK:0 | 0xC4 | ACK:1",
         "Get Status | Power, No heating, Load OTP, 12bit RH / 14bit T"},
        // No wait: the note marks it, the bytes are still read, no temperature.
        {"03!:1a,2b,c4n", kShtCelsius, "START | 0x03 | ACK:0 | 0x1A | ACK:0 | 0x2B | ACK:0 | 0xC4 | ACK:1",
         "Get Temperature | 没有等待电平"},
        // A soft reset ends after its acknowledge: the next transmission is read on its own.
        {"1e;03:1a,2b,c4n", kShtCelsius,
         "START | 0x1E | ACK:0 | START | 0x03 | ACK:0 | Wait | 0x1A | ACK:0 | 0x2B | ACK:0 | 0xC4 | ACK:1",
         "Reset | Get Temperature | 26.89 ℃"},
        {"1f:01", kShtCelsius, "START | 0x1F | ACK:0 | Wait | 0x01 | ACK:0", "保留命令"},
    };
    for (const Case& c : cases) {
        // A new plug-in for each case keeps one case's unit and symbols out of the next.
        CSHT11Plug plug;
        plug.SetLanguage(kPlugLanguageEnglish);
        plug.GetSettings().unit = c.unit;
        ShtRun run(plug, Frames(c.frames));
        EXPECT_TRUE(run.result);
        EXPECT_EQ(Row(plug, 0), c.symbols) << c.frames;
        EXPECT_EQ(Row(plug, 1), c.notes) << c.frames;
    }
}

TEST(SHT11Decode, DataChangingAsSckFallsAfterTheStart)
{
    // DATA takes the first command bit in the very sample where SCK ends the start sequence, and
    // each later bit as SCK falls, as a slowly sampled controller shows it.
    CSignalBuilder signal(2);
    // Writes both lines at the same sample, which is what lets DATA and SCK change together.
    auto set = [&signal](LONGLONG at, int sck, int data) {
        signal.Set(0, at, sck != 0);
        signal.Set(1, at, data != 0);
    };
    set(0, 0, 1);
    set(4, 1, 1);
    set(6, 1, 0);
    set(8, 0, 0);
    set(12, 1, 0);
    set(14, 1, 1);
    // DATA is still high from sample 14, so the first 0 bit makes it fall at 16 together with SCK.
    // Taken as a fall under a high SCK, that would look like another start. A bit lasts eight
    // samples, four low and four high, so the nine bits end at 88 and the capture at 108.
    LONGLONG at = 16;
    for (int bit : {0, 0, 0, 0, 0, 1, 1, 1, 1}) {  // 0x07, not acknowledged
        set(at, 0, bit);
        set(at + 4, 1, bit);
        at += 8;
    }
    set(at, 0, 1);
    CSHT11Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ShtRun run(plug, signal.Build(at + 20));
    EXPECT_EQ(Row(plug, 0), "START | 0x07 | ACK:1");
}

TEST(SHT11Decode, HumidityCompensationAndChineseTexts)
{
    CSHT11Plug plug;
    // A reference into the plug-in's own record, so the changes below also apply to the run at the
    // end of the test.
    CSHT11Settings& s = plug.GetSettings();
    EXPECT_STREQ(HumidityText(s, 1000), "33.06%%") << "the stored text doubles the percent sign";
    // The formula's factor of 35 is 60 less the default 25. At a reading of 1000 it adds 35 x 0.09
    // = 3.15 to 33.06, giving 36.21.
    s.compensation = 60;
    EXPECT_STREQ(HumidityText(s, 1000), "36.21%%");  // + 35 x (0.01 + 0.00008 x 1000)
    s.resolution = kShtLowResolution;
    s.voltage = kSht2V5;
    s.compensation = 25;
    EXPECT_STREQ(TemperatureText(s, 1000), "0.60 ℃");  // -39.4 + 0.04 x 1000
    EXPECT_STREQ(StatusText(0x45, kPlugLanguageChinese), "电压不足、正在加热、从OTP加载、8bit湿度/12bit温度");
    // No language was set on this plug-in, so the Chinese note also shows which language is the
    // default.
    ShtRun run(plug, Frames("1e"));
    EXPECT_EQ(Row(plug, 1), "软复位");
}

TEST(SHT11Decode, EmptyCapturesAndTheIndependentModel)
{
    CSHT11Plug plug;
    CSignalBuilder flat(2);
    // Neither line has an edge in these 100 samples. The analysis still succeeds and still
    // describes both output rows, with nothing in them.
    ShtRun empty(plug, flat.Build(100));
    EXPECT_TRUE(empty.result);
    EXPECT_TRUE(plug.Decoder().symbols.empty() && plug.Decoder().notes.empty());
    // Stops the test when the count is wrong, since the next lines index the second row.
    ASSERT_EQ(empty.rows.Count, 2);
    EXPECT_STREQ(empty.rows.Rows[1].Name, "Data Decode");
    EXPECT_EQ(empty.rows.Rows[1].Position, 2);

    for (LONGLONG half : {2, 5, 33}) {
        std::unique_ptr<CEdgeCapture> capture = Frames("03:1a,2b,c4n;05:03,e8,11;07:45,c4n;06:01;1f:10,20n", half);
        // The model has to read the capture here, before the run takes ownership of it on the next
        // line.
        const std::vector<int> expected = ModelBytes(*capture);
        ShtRun run(plug, std::move(capture));
        std::vector<int> bytes;
        for (const SHT11Symbol& symbol : plug.Decoder().symbols)
            if (symbol.kind == kShtByte) bytes.push_back(symbol.value);
        EXPECT_EQ(bytes, expected) << "half period " << half;
        // Four, four, three, two and three bytes in the five transmissions. The fixed count keeps
        // the comparison above from passing when the model and the decoder both find nothing.
        EXPECT_EQ(bytes.size(), 16u);
    }
}

TEST(SHT11Draw, RowsDrawSymbolsAndNotesWithOnePercentSign)
{
    CSHT11Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ShtRun run(plug, Frames("05:03,e8n"));
    CDrawRecorder recorder;
    // With a recorder attached, what is drawn can be read back as records, and the calls below
    // pass no device context.
    plug.SetDrawRecorder(&recorder);
    // This call and the next differ in the last argument alone: a range ending at sample 9 returns
    // 0, the whole capture returns 1.
    EXPECT_EQ(plug.Draw(nullptr, 2000, 30, 0, 1, 0, 9), 0);
    EXPECT_EQ(plug.Draw(nullptr, 2000, 30, 0, 1, 0, run.capture.edges->End()), 1);
    // The recorder is declared after the plug-in and is destroyed first, so it is detached before
    // the plug-in could be left holding a dead pointer.
    plug.SetDrawRecorder(nullptr);
    bool humidity = false;
    // The stored humidity text has a doubled percent sign; the label that reaches the screen must
    // have a single one.
    for (const DrawRecord& r : recorder.records)
        humidity |= r.kind == DrawRecord::kText && r.item.label == "33.06%";
    EXPECT_TRUE(humidity);
}

TEST(SHT11Settings, RecordLayoutVersionsAndTheCompensation)
{
    ExpectSettingsRoundTrip<CSHT11Settings>();
    ExpectFormNamesItsFields<CSHT11Settings>();
    CSHT11Settings s;
    s.compensation = 60;
    s.unit = kShtFahrenheit;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CSHT11Settings::Fields(), &s);
    CMemFile expected;
    {
        // The archive buffers what it is given. The block ends its life, which flushes it into the
        // file before the length is taken below.
        CArchive ar(&expected, CArchive::store);
        // Twelve integers: the version, the SCK and DATA buses, six colours, then voltage,
        // resolution and unit. Changing this order or adding a field changes what stored documents
        // mean.
        ar << 2 << 0 << 1 << 0x0F0FFF << 0x00FFFF << 0x3FFF3F << 0x7F7FFF << 0x3F3F3F << 0x3F7F3F << 0 << 0 << 1;
    }
    std::vector<BYTE> written(static_cast<size_t>(expected.GetLength()));
    // Writing left the file position at the end, so it goes back before the read.
    expected.SeekToBegin();
    expected.Read(written.data(), static_cast<UINT>(written.size()));
    EXPECT_EQ(bytes, written) << "Busy before ACK; the compensation is not stored";
    CSHT11Settings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    // The record carries no compensation, so the new object keeps its default 25 although 60 was
    // set when it was stored.
    EXPECT_EQ(loaded.compensation, 25);
    EXPECT_EQ(loaded.unit, kShtFahrenheit);
    std::vector<BYTE> first = bytes;
    // The version is the first integer and is stored low byte first, so this one byte turns
    // version 2 into 1.
    first[0] = 1;
    EXPECT_TRUE(kit_checks::LoadRecord(first, loaded)) << "version 1 has the same fields";
}

// A document's voltage, resolution or unit outside the lists is refused with the whole record, as
// a tool's value is, and the plug-in keeps the settings it had; a value set in memory beyond a
// list reads as the dialog shows it.
TEST(SHT11Settings, ValuesOutsideTheListsAreRefusedAsAToolsAre)
{
    // The first three rows have one value outside its list and the last has three. For resolution
    // and unit, 2 reads as 0 and 3 as 1, which is why the last row comes out in 8/12 bit and
    // Fahrenheit.
    const struct {
        int voltage, resolution, unit;
        const char* temperature;  // of SO 6699, the values set in memory
    } cases[] = {
        {7, 0, 0, "27.29 ℃"},    // 3.5V: -39.7 + 0.01 x 6699
        {0, 2, 0, "26.89 ℃"},    // 12/14 bit
        {0, 0, 2, "26.89 ℃"},    // ℃
        {-1, 3, 3, "443.43 F"},  // 2.5V, 8/12 bit, F: -38.9 + 0.072 x 6699
    };
    for (const auto& c : cases) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            // Buses 3 and 4 and these colours differ from the defaults and come before the refused
            // value in the record, so a load that applied fields as it read them would show in the
            // checks below.
            ar << 2 << 3 << 4 << 0x010203 << 0x040506 << 0x070809 << 0x0A0B0C << 0x0D0E0F << 0x101112 << c.voltage
               << c.resolution << c.unit;
        }
        file.SeekToBegin();
        CSHT11Plug plug;
        // A copy, not a reference, so it still holds the old values after the attempted load.
        const CSHT11Settings defaults = plug.GetSettings();
        CArchive ar(&file, CArchive::load);
        EXPECT_FALSE(plug.Serialize(&ar)) << c.voltage << " " << c.resolution << " " << c.unit;
        const CSHT11Settings& s = plug.GetSettings();
        EXPECT_EQ(s.sckBus, defaults.sckBus);
        EXPECT_EQ(s.startColour, defaults.startColour);
        EXPECT_EQ(s.voltage, defaults.voltage);

        CSHT11Settings set;
        // Direct assignment passes by the range check that loading and SetFromText make, which is
        // how such values reach the text functions.
        set.voltage = c.voltage, set.resolution = c.resolution, set.unit = c.unit;
        EXPECT_STREQ(TemperatureText(set, 6699), c.temperature);
    }
    CSHT11Settings s;
    CString why;
    EXPECT_FALSE(CSHT11Settings::Fields().SetFromText("voltage", "7", &s, &why));
    EXPECT_STREQ(why, "voltage: 7 is outside 0..4");
}

TEST(SHT11Dialogs, SetupBindsItsControlsAndCancelKeepsTheRecord)
{
    vyn::testkit::FakeDialogs boxes;
    PlugBusArray buses = OneBusPerChannel(3);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CSHT11Plug plug;
        plug.SetLanguage(language);
        CSHT11Settings& s = plug.GetSettings();
        // Bus, voltage and resolution start outside their lists. The dialog must show an entry for
        // each, and OK must store the entry shown: bus 5 becomes 2, voltage 7 becomes kSht3V5.
        s.sckBus = 5;
        s.voltage = 7;
        s.resolution = 2;
        s.compensation = 200;
        CString voltage, resolution, label, caption;
        int sck = -1;
        ModalDriver modal;
        // Queued before ShowSetup, which does not return until the dialog closes. The handler
        // therefore only collects what it sees, and the checks follow afterwards.
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            auto* list = static_cast<CComboBox*>(FindControl(dialog, kVoltage));
            list->GetLBText(list->GetCurSel(), voltage);
            list = static_cast<CComboBox*>(FindControl(dialog, kResolution));
            list->GetLBText(list->GetCurSel(), resolution);
            sck = static_cast<CComboBox*>(FindControl(dialog, kSckBus))->GetCurSel();
            MoveSlider(dialog, 60);
            FindControl(dialog, kCompensationLabel)->GetWindowText(label);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "插件设置" : "Setting");
        EXPECT_EQ(sck, 2) << "5 modulo three buses";
        EXPECT_STREQ(voltage, "3.5V");
        EXPECT_STREQ(resolution, "12bit/14bit");
        EXPECT_STREQ(label, "60℃");
        EXPECT_EQ(s.sckBus, 2);
        EXPECT_EQ(s.compensation, 60);
        EXPECT_EQ(s.voltage, kSht3V5);
        EXPECT_TRUE(plug.SetupConfirmed());

        // Reopened: the slider shows what was set; Cancel keeps the record.
        s.compensation = -20;
        ModalDriver again;
        again.Then([&](CWnd& dialog) {
            // Read before the slider moves, so the label shows the stored -20 and not the new
            // position.
            FindControl(dialog, kCompensationLabel)->GetWindowText(label);
            MoveSlider(dialog, 100);
            static_cast<CComboBox*>(FindControl(dialog, kDataBus))->SetCurSel(0);
            // SetCurSel does not notify the parent, so the selection change is sent by hand.
            // Without it the dialog would not hear of the choice that Cancel has to discard.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kDataBus, CBN_SELCHANGE), 0);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&info));
        EXPECT_STREQ(label, "-20℃");
        EXPECT_EQ(s.compensation, -20);
        // Still the default bus 1, not the bus 0 picked before Cancel.
        EXPECT_EQ(s.dataBus, 1);
    }
    // Neither language's dialogs may have raised a message box on the way.
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectTemplatesFit(AfxGetInstanceHandle(), kSetupChinese);

    // An empty bus list: nothing to choose, nothing divided by zero.
    PlugBusArray none;
    info.Buses = &none;
    CSHT11Plug plug;
    ModalDriver modal;
    modal.Then([&](CWnd&) { return IDCANCEL; });
    EXPECT_FALSE(plug.ShowSetup(&info));
    EXPECT_EQ(plug.GetSettings().sckBus, 0);
}

TEST(SHT11Dialogs, Pictures)
{
    PlugBusArray buses = OneBusPerChannel(4);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    CSHT11Plug plug;
    SaveSetupPictures(plug, &info, "SHT11");
}

TEST(SHT11Trigger, PageAfterConfirmationAndTheProgramWithItsCopy)
{
    vyn::testkit::TempFolder folder;
    // The trigger's text copy is written below this directory, so pointing it at the temporary
    // folder keeps the test out of the user's own data.
    vyn::testkit::ScopedEnv data("XDG_DATA_HOME", folder.Path().c_str());
    CSHT11Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 300), nullptr, 0));
    EXPECT_EQ(plug.ShowTrigger(nullptr, &host), nullptr) << "before the settings were confirmed";
    PlugBusArray buses = OneBusPerChannel(2);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    ModalDriver modal;
    // Accepts the default buses, SCK on 0 and DATA on 1. The confirmation is what lets ShowTrigger
    // return a page below.
    modal.Then([](CWnd& dialog) {
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&info));
    CWnd* page = plug.ShowTrigger(nullptr, &host);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(static_cast<CButton*>(FindControl(*page, kStartBit))->GetCheck());

    ShtRun run(plug, Frames("03:1a,2b,c4n"));
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    // The buffer works both ways: its first byte asks for the program as text, and the program
    // then overwrites it.
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    ASSERT_EQ(plug.GetTrigger(text.data()), 1);
    // The names give the clock level, then the data level, so C1D0 is SCK high with DATA low, mask
    // 0x1. The six steps follow the start sequence: both high, DATA falls, SCK falls, SCK rises,
    // DATA rises, SCK falls. A mismatch after step0 goes back to step0.
    const std::string expected =
        "bus Clockline = 0x1;\r\nbus DATBUS = 0x2;\r\nbus ALLBUS = 0x3;\r\n"
        "data C0D0 = mask(ALLBUS,0x00);\r\ndata C0D1 = mask(ALLBUS,0x2);\r\n"
        "data C1D0 = mask(ALLBUS,0x1);\r\ndata C1D1 = mask(ALLBUS,0x3);\r\n"
        "step0: if(ALLBUS == C1D1 changed){goto next;}else{goto self;}\r\n"
        "step1: if(ALLBUS == C1D0 changed){goto next;}else{goto step0;}\r\n"
        "step2: if(ALLBUS == C0D0 changed){goto next;}else{goto step0;}\r\n"
        "step3: if(ALLBUS == C1D0 changed){goto next;}else{goto step0;}\r\n"
        "step4: if(ALLBUS == C1D1 changed){goto next;}else{goto step0;}\r\n"
        "step5: if(ALLBUS == C0D1 changed){goto trigger;}else{goto step0;}\r\n";
    EXPECT_EQ(std::string(text.data()), expected);
    // Opened in binary so that the \r\n line ends are compared as written.
    std::ifstream copy(folder / (vyn::GetApplicationName().GetString() + std::string("/TL/TL.txt")), std::ios::binary);
    std::stringstream copied;
    copied << copy.rdbuf();
    EXPECT_EQ(copied.str(), expected);
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 0) << "no records";

    // The copy's folder cannot be made: traced, the trigger still built.
    vyn::testkit::ScopedEnv blocked("XDG_DATA_HOME", (folder / "file").c_str());
    // An ordinary file now stands where the data directory should be, so no folder can be created
    // beneath it.
    std::ofstream(folder / "file") << "x";
    // Clears the earlier program and sets the request byte again, since the first call replaced it
    // with text.
    text.assign(text.size(), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(text.data()), 1);

    // A bus above channel 31 cannot be named: no program.
    PlugBusArray high = OneBusPerChannel(2);
    // Moves the second bus off the first mask word and onto the lowest bit of the next one, past
    // channel 31.
    high[1].Mask.Words[0] = 0;
    high[1].Mask.Words[1] = 1;
    CString program, why;
    CBusReader sck, line;
    DecodeContext context;
    context.buses = &high;
    sck.busIndex = 0;
    line.busIndex = 1;
    // Both buses must load, so that the refusal below comes from building the program and not from
    // an unusable bus.
    ASSERT_TRUE(sck.LoadBus(context) && line.LoadBus(context));
    EXPECT_FALSE(BuildSht11TriggerProgram(sck, line, &program, &why));
    EXPECT_TRUE(program.IsEmpty());
    EXPECT_NE(why.Find("31"), -1);
}

}  // namespace
