// The AC97 plug-in: frames decoded from generated links, the rows by data line, the CSV text,
// the settings record with its version text, and the settings dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ac97Plug.h"
#include "ForwardingSource.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace ac97_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

std::unique_ptr<PlugCapture> GenerateAc97(const std::string& frames, CAc97Plug& plug,
                                          const std::vector<std::pair<std::string, std::string>>& options = {})
{
    GeneratorArguments arguments;
    for (const auto& [name, value] : options)
        arguments.Set(name, value);
    GeneratedSignal signal;
    std::string why;
    if (!FindSignalGenerator("ac97")->make(frames, arguments, &signal, &why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    CString refused;
    for (const auto& [field, value] : signal.settings)
        EXPECT_TRUE(CAc97Settings::Fields().SetFromText(field.c_str(), value.c_str(), &plug.GetSettings(), &refused));
    return std::make_unique<PlugCapture>(std::move(signal.capture), signal.channels);
}

struct Item {
    int type;
    unsigned value;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const ResultTimeline& row)
{
    std::vector<Item> items;
    for (const ResultItem& item : row)
        if (item.type != kIdleItemType) items.push_back({item.type, static_cast<unsigned>(item.value)});
    return items;
}

// The items of frame f as the generator sends it (command slot 1, data slot 2).
std::vector<Item> Frame(bool isOut, unsigned slot1, unsigned slot2, unsigned f)
{
    const unsigned invert = isOut ? 0 : 0xFFFFF;
    std::vector<Item> items{{kAc97Tag, isOut ? 0xF800u : 0x07FFu}};
    if (isOut) {
        items.push_back({kAc97CommandAddress, slot1 >> 12});
        items.push_back({kAc97CommandData, slot2 >> 4});
    } else {
        items.push_back({kAc97StatusAddress, ((slot1 ^ invert) & 0xFFFFC) >> 2});
        items.push_back({kAc97StatusData, ((slot2 ^ invert) & 0xFFFF0) >> 4});
    }
    for (unsigned k = 3; k < 13; ++k)
        items.push_back({kAc97Slot3 + static_cast<int>(k) - 3, ((k * 0x10000u + f) ^ invert) & 0xFFFFFu});
    return items;
}

std::vector<Item> Frames(bool isOut, std::initializer_list<unsigned> which)
{
    std::vector<Item> items;
    for (unsigned f : which) {
        const std::vector<Item> frame = Frame(isOut, f == 0 ? 0xA6000 : 0x02000, f == 0 ? 0x12340 : 0xFFFF0, f);
        items.insert(items.end(), frame.begin(), frame.end());
    }
    return items;
}

const char kTwoFrames[] = "0xA6000:0x12340,0x02000:0xFFFF0";

// A command read of register 0x26 gives the address 0xA6; a TAG marking the codec not ready
// (SDATA_IN's 0x07FF) still gives the whole frame; slot 12's last bits lie after the next
// frame's SYNC rise and the frame is kept.
TEST(Ac97Decode, FramesOnBothLines)
{
    CAc97Plug plug;
    auto capture = GenerateAc97(kTwoFrames, plug);
    ASSERT_TRUE(capture);
    PlugRowList rows{};
    ASSERT_TRUE(capture->Analyze(plug, rows));
    EXPECT_EQ(Items(plug.Decoder().outFrames), Frames(true, {0, 1}));
    EXPECT_EQ(Items(plug.Decoder().inFrames), Frames(false, {0, 1}));
    EXPECT_EQ(Items(plug.Decoder().outFrames)[1].value, 0xA6u);
    ASSERT_EQ(rows.Count, 2);
    EXPECT_STREQ(rows.Rows[0].Name, "OUT");
    EXPECT_STREQ(rows.Rows[1].Name, "IN");
    // A slot spans its bits: from the end of the slot before to its last falling clock edge.
    const ResultTimeline& out = plug.Decoder().outFrames;
    for (size_t i = 2; i < out.Size(); ++i)
        EXPECT_EQ(out[i].start, out[i - 1].end) << i;
}

// A frame starts where SYNC rises, however long SYNC then stays high; a SYNC spike shorter than a
// bit clock inside a frame neither opens a frame nor cuts the one under way. Every link below
// carries the same frames.
TEST(Ac97Decode, FramesWhateverTheSyncPulse)
{
    struct Case {
        const char* sync;   // bit clocks SYNC stays high
        const char* spike;  // samples from each SYNC rise to a one-sample spike ("0": none)
        const char* half;   // samples a half clock
    } cases[] = {
        {"16", "0", "2"},    {"1", "0", "2"},     {"4", "0", "2"},    {"10", "0", "2"},   {"13", "0", "2"},
        {"16", "400", "2"},  {"16", "401", "2"},  {"16", "402", "2"}, {"16", "403", "2"},  // every clock phase
        {"16", "65", "2"},   {"16", "1022", "2"}, {"1", "9", "2"},    {"4", "517", "2"},  {"13", "700", "3"},
        {"10", "1000", "3"},
    };
    for (const Case& c : cases) {
        CAc97Plug plug;
        auto capture =
            GenerateAc97(kTwoFrames, plug, {{"ac97-sync", c.sync}, {"ac97-spike", c.spike}, {"ac97-half", c.half}});
        ASSERT_TRUE(capture);
        PlugRowList rows{};
        ASSERT_TRUE(capture->Analyze(plug, rows));
        const std::string label = std::string("sync ") + c.sync + ", spike " + c.spike + ", half " + c.half;
        EXPECT_EQ(Items(plug.Decoder().outFrames), Frames(true, {0, 1})) << label;
        EXPECT_EQ(Items(plug.Decoder().inFrames), Frames(false, {0, 1})) << label;
    }
}

// Slot 12's bits after the next frame's SYNC rise are read on from the bits before them however
// the capture hands out its changes: the clock's walk may have passed a bit it did not give.
TEST(Ac97Decode, FramesWhateverPiecesTheChangesComeIn)
{
    std::string sent;
    std::vector<Item> out, in;
    for (unsigned f = 0; f < 12; ++f) {
        const unsigned slot1 = (f * 0x13000) & 0xFF000, slot2 = (f * 0x1230 + 0x10) & 0xFFFF0;
        sent += (f == 0 ? "" : ",") + std::to_string(slot1) + ":" + std::to_string(slot2);
        for (const bool isOut : {true, false}) {
            const std::vector<Item> frame = Frame(isOut, slot1, slot2, f);
            (isOut ? out : in).insert((isOut ? out : in).end(), frame.begin(), frame.end());
        }
    }
    CAc97Plug plug;
    auto capture = GenerateAc97(sent, plug);
    ASSERT_TRUE(capture);
    CFewAtATimeSource source(capture->edges->Source());
    plug.ApplySettings();
    PlugRowList rows{};
    ASSERT_TRUE(plug.Analyze(&capture->info, &rows, &source));
    EXPECT_EQ(Items(plug.Decoder().outFrames), out);
    EXPECT_EQ(Items(plug.Decoder().inFrames), in);
}

TEST(Ac97Decode, CutFramesAreDropped)
{
    // The capture ends inside the second frame.
    {
        CAc97Plug plug;
        auto capture = GenerateAc97(kTwoFrames, plug, {{"ac97-cut", "100"}});
        ASSERT_TRUE(capture);
        PlugRowList rows{};
        ASSERT_TRUE(capture->Analyze(plug, rows));
        EXPECT_EQ(Items(plug.Decoder().outFrames), Frames(true, {0}));
        EXPECT_EQ(Items(plug.Decoder().inFrames), Frames(false, {0}));
    }
    // The capture begins inside the first SYNC pulse: SDATA_IN skips that pulse; SDATA_OUT starts
    // reading at once and drops the TAG that runs past the pulse.
    {
        CAc97Plug plug;
        auto capture = GenerateAc97(kTwoFrames, plug, {{"ac97-from", "20"}});
        ASSERT_TRUE(capture);
        PlugRowList rows{};
        ASSERT_TRUE(capture->Analyze(plug, rows));
        EXPECT_EQ(Items(plug.Decoder().outFrames), Frames(true, {1}));
        EXPECT_EQ(Items(plug.Decoder().inFrames), Frames(false, {1}));
    }
    // SYNC never low.
    {
        CAc97Plug plug;
        CSignalBuilder signal(4);
        signal.Set(1, 0, true);
        PlugCapture capture(signal.Build(100), 4);
        plug.GetSettings().syncBus = 1;
        PlugRowList rows{};
        EXPECT_FALSE(capture.Analyze(plug, rows));
    }
}

// With SDATA_IN alone its row is row 0, and drawing and listing row 0 give the IN frames.
TEST(Ac97Decode, RowsByDataLine)
{
    struct Case {
        int useOut, useIn;
        std::vector<const char*> rows;
    } cases[] = {{1, 1, {"OUT", "IN"}}, {1, 0, {"OUT"}}, {0, 1, {"IN"}}};
    for (const Case& c : cases) {
        CAc97Plug plug;
        auto capture = GenerateAc97(kTwoFrames, plug);
        ASSERT_TRUE(capture);
        plug.GetSettings().useOut = c.useOut;
        plug.GetSettings().useIn = c.useIn;
        PlugRowList rows{};
        ASSERT_TRUE(capture->Analyze(plug, rows));
        ASSERT_EQ(rows.Count, static_cast<int>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_STREQ(rows.Rows[r].Name, c.rows[r]);
        const std::vector<DecodedItem> listed = PlugCapture::Items(plug);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed[0].row, 0);
        EXPECT_EQ(static_cast<unsigned>(listed[0].value), c.useOut ? 0xF800u : 0x07FFu);
        EXPECT_EQ(listed[0].text, c.useOut ? "TAG:0xF800" : "TAG:0x7FF");
    }
    // Neither line: refused.
    CAc97Plug plug;
    auto capture = GenerateAc97(kTwoFrames, plug);
    plug.GetSettings().useOut = plug.GetSettings().useIn = 0;
    PlugRowList rows{};
    EXPECT_FALSE(capture->Analyze(plug, rows));
}

TEST(Ac97Decode, CsvLinesBySlot)
{
    CAc97Plug plug;
    auto capture = GenerateAc97("0xA6000:0x12340", plug);
    ASSERT_TRUE(capture);
    plug.GetSettings().useIn = 0;
    PlugRowList rows{};
    ASSERT_TRUE(capture->Analyze(plug, rows));
    const std::string csv = plug.CsvText().GetString();
    EXPECT_EQ(csv.rfind("Time,Tag,Addr,Data,Slot\r\nOUT\r\n", 0), 0u) << csv;
    EXPECT_NE(csv.find(",0xF800\r\n,,0xA6\r\n,,,0x1234\r\n,,,,0x30000\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nIN\r\n"), std::string::npos);
    EXPECT_STREQ(plug.ExportPath("E:\\AC97"), "E:\\AC97.csv");
    EXPECT_STREQ(plug.ExportPath("a.csv"), "a.csv");
}

std::vector<BYTE> StoreSettings(CAc97Settings& s)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// A record as a document holds it, with the given version text.
std::vector<BYTE> Record(const char* version, bool csv, int useIn = 0)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << CString(version) << 1 << 2 << 3 << 4 << 1 << useIn << 4 << CString("Out") << 5 << CString("In") << 1;
        for (int colour = 1; colour <= 6; ++colour)
            ar << colour;
        ar << 2 << 0 << 0 << CString();
        if (csv) ar << 1 << CString("x.csv");
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(Ac97Settings, RoundTripAndVersionTexts)
{
    // Every field away from its default survives store and load, byte for byte.
    CAc97Settings changed;
    for (const SettingsField& field : CAc97Settings::Fields().Fields()) {
        if (field.kind == FieldKind::Text)
            *field.text(&changed) = CString(field.name) + " 文字";
        else
            *field.number(&changed) = kit_checks::OtherValue(field, *field.number(&changed));
    }
    const std::vector<BYTE> bytes = StoreSettings(changed);
    CAc97Settings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(StoreSettings(loaded), bytes);
    EXPECT_EQ(Record("AC97_2.0", true), [] {
        CAc97Settings s;
        EXPECT_TRUE(kit_checks::LoadRecord(Record("AC97_2.0", true), s));
        return StoreSettings(s);
    }());

    struct Case {
        const char* version;
        bool csv;
        BOOL loads;
        int saveCsv;  // after loading into a record whose saveCsv is 0
    } cases[] = {
        {"AC97_1.0", false, TRUE, 0},  {"AC97_1.5", false, TRUE, 0},  // between the two: no CSV fields
        {"AC97_2.0", true, TRUE, 1},   {"AC97_3.1", true, TRUE, 1},   // from "AC97_2.0" on: the CSV fields
        {"AC97_0.9", false, FALSE, 0}, {"", false, FALSE, 0},
    };
    for (const Case& c : cases) {
        CAc97Settings s;
        EXPECT_EQ(kit_checks::LoadRecord(Record(c.version, c.csv), s), c.loads) << c.version;
        EXPECT_EQ(s.saveCsv, c.saveCsv) << c.version;
        EXPECT_EQ(s.clockBus, c.loads ? 1 : 0) << c.version;
    }
    // Cut short, or a field out of its range: refused, the record kept.
    CAc97Settings kept;
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_FALSE(
            kit_checks::LoadRecord(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), kept))
            << cut;
    EXPECT_FALSE(kit_checks::LoadRecord(Record("AC97_2.0", true, 5), kept));  // useIn is 0 or 1
    EXPECT_EQ(kept.clockBus, 0);
}

TEST(Ac97Dialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CAc97Plug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    ExpectFormNamesItsFields<CAc97Settings>();
}

// Unchecking "use" for SDATA_OUT disables its bus, name, location and both command colours; OK
// with neither line in use is refused with the reason; Cancel keeps the record.
TEST(Ac97Dialogs, UseChecksAndTheirRefusal)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    vyn::testkit::FakeDialogs boxes;
    CAc97Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    std::vector<bool> enabled;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kUseOut);
        for (UINT id : {kOutBus, kOutName, kOutLocation, kCmdAddrColour, kCmdDataColour, kInBus, kStatusDataColour})
            enabled.push_back(FindControl(dialog, id)->IsWindowEnabled());
        Click(dialog, kUseIn);
        Click(dialog, IDOK);  // refused: the dialog stays
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(enabled, std::vector<bool>({false, false, false, false, false, true, true}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("SDATA_OUT"), -1);
    EXPECT_EQ(plug.GetSettings().useOut, 1);
    EXPECT_EQ(plug.GetSettings().useIn, 1);
}

// Every closed drop-down list of the settings dialog shows each of its choices whole, in both
// languages: the text, measured with the dialog's font, fits the box beside its arrow.
TEST(Ac97Dialogs, ClosedListsShowTheirLongestChoiceWhole)
{
    // A closed list draws its text about 5 pixels in and stops it about 22 before its right edge,
    // at the arrow: 27 in all, and a few to spare for a font a little wider.
    constexpr int kArrowAndFrames = 30;
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    CAc97Plug plug;
    vyn::ui::DialogTemplate form;  // the same controls in both languages
    ASSERT_TRUE(vyn::ui::FindDialog(AfxGetInstanceHandle(), kPlugSetupDialog, form));
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            CClientDC dc(&dialog);
            CFont* previous = dc.SelectObject(dialog.GetFont());
            for (const vyn::ui::DialogControl& control : form.controls) {
                if (control.kind != vyn::ui::ControlKind::ComboDropList) continue;
                auto& list = *static_cast<CComboBox*>(FindControl(dialog, control.id));
                CRect box;
                list.GetClientRect(&box);
                for (int i = 0; i < list.GetCount(); ++i) {
                    CString text;
                    list.GetLBText(i, text);
                    const int width = static_cast<int>(dc.GetTextExtent(text).cx);
                    EXPECT_LE(width, box.Width() - kArrowAndFrames)
                        << "list " << control.id << " clips \"" << text.GetString() << "\"";
                }
            }
            dc.SelectObject(previous);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
    }
}

TEST(Ac97Dialogs, SetupPictures)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    CAc97Plug plug;
    SaveSetupPictures(plug, &capture.info, "ac97");
}

}  // namespace
