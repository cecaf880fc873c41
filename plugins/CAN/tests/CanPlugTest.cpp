// The CAN plug-in around its decoder: the settings record, the dialog, the CSV export and the
// drawing of narrow frames.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "CanFixture.h"
#include "KitChecks.h"
#include "framework/DrawSurface.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace can_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

// Turns a settings object into its stored bytes by way of its own field table, so that the tests
// below can compare a record or patch single bytes of it before loading it again.
std::vector<BYTE> Stored(const CCanSettings& settings)
{
    return kit_checks::StoreRecord(CCanSettings::Fields(), &settings);
}

// The expected bytes are written by hand, value by value, rather than through the field table.
// Moving, adding or removing a field, or changing a default, therefore fails here.
TEST(CanSettings, DefaultRecordInArchiveOrder)
{
    CCanSettings defaults;
    // The inner scope ends the archive before the length is taken, so that what it buffers has
    // reached the memory file.
    CMemFile expected;
    {
        CArchive ar(&expected, CArchive::store);
        // The version, 2, comes first and the frequency, 1000, second. The literals are plain int,
        // so each number fills the width of an int in the record; storing a field in another width
        // would shift everything after it.
        ar << 2 << 1000 << 0 << 0 << CString("CAN") << 0 << 1;
        for (int colour : {0x329632, 0x323296, 0x963296, 0x969632, 0x329696, 0x00FF00, 0x000000, 0x0000FF, 0x00FFFF,
                           0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0xFFFFFF})
            ar << colour;
        ar << 0 << CString("0x01") << 0 << 0;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(expected.GetLength()));
    // Writing left the file position at the end; without going back to the start, Read would find
    // nothing to copy.
    expected.SeekToBegin();
    expected.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(Stored(defaults), bytes);
}

// One set of bytes is loaded under three version numbers: 1 and 2 are accepted, 0 is refused. The
// values differ from the defaults, so a load that did nothing would be noticed, and the row name
// is not ASCII, so its bytes have to survive the trip unchanged.
TEST(CanSettings, RoundTripOlderVersionAndRefusals)
{
    ExpectSettingsRoundTrip<CCanSettings>();
    ExpectFormNamesItsFields<CCanSettings>();
    CCanSettings s;
    s.busFrequency = 250, s.invert = 1, s.rowName = "总线";
    std::vector<BYTE> bytes = Stored(s);
    bytes[0] = 1;  // a version 1 record: the same layout
    CCanSettings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.busFrequency, 250);
    EXPECT_EQ(loaded.rowName, "总线");
    // Version 0 is refused. The bytes still hold 250, so finding 1000 afterwards shows that the
    // refused load left the target at its defaults.
    bytes[0] = 0;
    CCanSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(bytes, kept));
    EXPECT_EQ(kept.busFrequency, 1000);
    // The export choices are not in the record: loading leaves them as they were.
    kept.saveToFile = 1, kept.savePath = "/kept.csv";
    // With the version put back to 2 the same bytes load again, now into an object whose export
    // choices were set beforehand.
    bytes[0] = 2;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, kept));
    EXPECT_EQ(kept.saveToFile, 1);
    EXPECT_EQ(kept.savePath, "/kept.csv");
}

// A document's bus frequency outside 0..1500 kbit/s is refused as a tool's is: the plug-in keeps
// the settings it had, and the host keeps the record's bytes.
TEST(CanSettings, AFrequencyOutOfRangeIsRefusedOnLoadAsByATool)
{
    // 1501 is the first value above the range and -1 the first below it; 5000 lies far outside.
    for (int frequency : {5000, 1501, -1}) {
        CCanSettings stored;
        // The bus index 3 travels in the same record as the bad frequency. Finding 0 afterwards
        // shows that the record is refused as a whole and not taken field by field.
        stored.busFrequency = frequency, stored.busIndex = 3;
        const std::vector<BYTE> bytes = Stored(stored);
        CCanPlug plug;
        // The memory file works on the vector's own buffer, so the vector has to outlive both the
        // file and the archive. The cast only meets the constructor's parameter type: the archive
        // is opened for loading and writes nothing.
        CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_FALSE(plug.Serialize(&ar)) << frequency;
        EXPECT_EQ(plug.GetSettings().busFrequency, 1000) << frequency;
        EXPECT_EQ(plug.GetSettings().busIndex, 0) << frequency;

        CString why;
        // The same value offered as text by name takes the other way into the settings. It has to
        // be refused too, with a reason that names the field, the value and the range.
        EXPECT_FALSE(plug.SetSetting("busFrequency", std::to_string(frequency).c_str(), &why));
        EXPECT_STREQ(why, ("busFrequency: " + std::to_string(frequency) + " is outside 0..1500").c_str());
    }
}

// Three analyses of one capture write to one path: two with appending on, the third with it off.
// The number of column headings in the file tells whether an export was added or replaced the
// earlier ones.
TEST(CanExport, OneLinePerFrameAppendedOnRepeat)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "frames.csv";
    // The first frame gives -1 as its length, and the export shows 0x2, the number of its data
    // bytes. The second is a remote frame whose identifier needs more than 11 bits; it asks for
    // length 3 but carries no bytes, so its data column stays empty.
    CanRun run(CanLine(CanFrames({{0x123, false, false, -1, {0x11, 0x22}}, {0x1ABCDEF, true, true, 3, {}}}), 150));
    CCanSettings& s = run.plug.GetSettings();
    s.saveToFile = 1, s.savePath = path.c_str(), s.appendOnRepeat = 1;
    ASSERT_TRUE(run.Analyze());
    ASSERT_TRUE(run.Analyze());
    const std::string text = kit_checks::ReadTextFile(path);
    // 150 idle bits of 10 us: the first frame at 1.5 ms.
    const size_t header = text.find("Time,PacketType,ID,DataLen,Data\r\n1.5ms,Data,0x123,0x2, 0x11 0x22\r\n");
    ASSERT_NE(header, std::string::npos) << text;
    // Searching backwards from the heading has to land on offset 0: the file opens with this line,
    // and no second one stands between it and the heading.
    EXPECT_EQ(text.rfind("\r\nData:,", header), 0u);
    EXPECT_NE(text.find(",Remote,0x1ABCDEF,0x3,\r\n"), std::string::npos) << text;
    // Starting ten characters past the first heading keeps the search from finding that one again,
    // so a hit is a second heading.
    EXPECT_NE(text.find("Time,PacketType", header + 10), std::string::npos) << "the second analysis appended";
    s.appendOnRepeat = 0;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(kit_checks::ReadTextFile(path).find("Time,PacketType", header + 10), std::string::npos) << "replaced";
}

// A file that cannot be written is said so; the rows stay and Analyze succeeds.
TEST(CanExport, UnwritableFileIsReportedAndTheRowsStay)
{
    // The temporary folder exists but its subfolder "missing" does not, so the path below cannot
    // be opened for writing.
    vyn::testkit::TempFolder folder;
    // This has to exist before the analysis runs, since the message box raised by the failed
    // export is read back from it.
    vyn::testkit::FakeDialogs boxes;
    CanRun run(CanLine(CanFrames({{0x10, false, false, -1, {1}}})));
    run.plug.SetLanguage(kPlugLanguageChinese);
    run.plug.GetSettings().saveToFile = 1;
    run.plug.GetSettings().savePath = (folder / "missing/x.csv").c_str();
    EXPECT_TRUE(run.Analyze());
    EXPECT_EQ(run.rows.Count, 1);
    EXPECT_EQ(run.plug.LastExport(), ExportState::kFailed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "文件保存位置不存在");
}

// A row position counts places among the buses, while the combo box offers just two entries: 0 for
// before the chosen bus and 1 for after it. The test checks the conversion in both directions.
TEST(CanDialogs, OpensOnTheStoredRowPositionAndStoresTheChoice)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CCanPlug plug;
        plug.SetLanguage(language);
        plug.GetSettings().busIndex = 1, plug.GetSettings().rowPosition = 2;  // after bus 1
        int shownPosition = -1;
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            shownPosition = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->GetCurSel();
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        // Stored position 2 with bus 1 gives entry 2 - 1 = 1, the place after the bus.
        EXPECT_EQ(shownPosition, 1);
        EXPECT_EQ(plug.GetSettings().rowPosition, 2) << "OK keeps the row after its bus";
    }
    CCanPlug plug;
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kBus))->SetCurSel(2);
        // Setting a combo box's selection from code sends no CBN_SELCHANGE, so the test sends the
        // notification a user's choice would cause; otherwise the dialog would not hear of the new
        // bus.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBus, CBN_SELCHANGE), 0);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->SetCurSel(1);
        vyn::testkit::SetText(dialog, kFrequency, "250");
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    // Bus 2 with the entry for after it gives 2 + 1 = 3.
    EXPECT_EQ(plug.GetSettings().rowPosition, 3);
    EXPECT_EQ(plug.GetSettings().busFrequency, 250);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The frequency box holds 0..1500 while it is typed in (0 shows as an empty box); OK reads an
// empty box, or 0, as 1000; a stored frequency outside the range opens as 1000.
TEST(CanDialogs, FrequencyBoxStaysInRangeAndEmptyIsAThousand)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    struct Case {
        int stored;
        const char* opened;  // the box's text when the dialog opens
        const char* before;  // then set
        const char* key;     // then typed at its end (none: nothing typed)
        const char* shown;
        int kept;  // after OK
    };
    // In the first case 200 with a 0 typed after it would read 2000, so the box is held at 1500. A
    // typed 0 in an empty box leaves it empty, whereas a 0 set as text stays visible; both are
    // stored as 1000. In the last case the letter x is not taken, and 3 remains.
    const Case cases[] = {
        {1000, "1000", "200", "0", "1500", 1500}, {1000, "1000", "", "0", "", 1000},
        {1000, "1000", "12", "5", "125", 125},    {1000, "1000", "0", nullptr, "0", 1000},
        {2000, "1000", "", nullptr, "", 1000},    {-5, "1000", "3", "x", "3", 3},
    };
    vyn::testkit::FakeDialogs boxes;
    for (const Case& c : cases) {
        CCanPlug plug;
        plug.GetSettings().busFrequency = c.stored;
        CString opened, shown;
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            opened = vyn::testkit::GetText(dialog, kFrequency);
            vyn::testkit::SetText(dialog, kFrequency, c.before);
            // Virtual-key codes of digits and letters equal their upper-case ASCII codes, hence
            // toupper; the character itself is passed separately as the typed text.
            if (c.key != nullptr)
                vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, kFrequency),
                                      static_cast<UINT>(std::toupper(c.key[0])), true, c.key);
            // The text is read before OK is clicked, while the dialog and its controls still
            // exist; the comparisons can then wait until the dialog has closed.
            shown = vyn::testkit::GetText(dialog, kFrequency);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info)) << c.before;
        EXPECT_STREQ(opened, c.opened) << c.stored;
        EXPECT_STREQ(shown, c.shown) << c.before << (c.key ? c.key : "");
        EXPECT_EQ(plug.GetSettings().busFrequency, c.kept) << c.before << (c.key ? c.key : "");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The row's place is named after the data bus's role, and the controls explain themselves.
TEST(CanDialogs, PositionEntriesAndTips)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    const struct {
        int language;
        const char *before, *after, *frequencyTip, *radioTip;
    } cases[] = {
        {kPlugLanguageChinese, "在DATA总线上面", "在DATA总线下面", "请选择时钟信号总线", "请选择分析后数据显示类型"},
        {kPlugLanguageEnglish, "Before DATA Bus", "After DATA Bus", "这是手写输入", ""},
    };
    for (const auto& c : cases) {
        CCanPlug plug;
        plug.SetLanguage(c.language);
        ModalDriver modal;
        // The checks run inside the handler because the list entries and tips belong to controls
        // that exist only while the dialog is open. Leaving with IDCANCEL ends it without choosing
        // anything.
        modal.Then([&](CWnd& dialog) {
            auto* positions = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition));
            CString before, after;
            positions->GetLBText(0, before);
            positions->GetLBText(1, after);
            EXPECT_STREQ(before, c.before);
            EXPECT_STREQ(after, c.after);
            EXPECT_STREQ(vyn::testkit::GetToolTip(dialog, kFrequency), c.frequencyTip);
            EXPECT_STREQ(vyn::testkit::GetToolTip(dialog, kBus), "请选择数据信号总线");
            EXPECT_STREQ(vyn::testkit::GetToolTip(dialog, kHex), c.radioTip);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
    }
}

// Pins the identifier and version strings exactly, so a change to either has to be made here too.
// The null result of ShowTrigger says that the plug-in offers no trigger.
TEST(CanDialogs, TemplatesFitAndIdentity)
{
    CCanPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.GetId(text);
    EXPECT_STREQ(text, "CANBus");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "2.22");
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
}

// Makes no check of its own; it only has the setup dialog's pictures saved under the name CAN.
TEST(CanDialogs, Pictures)
{
    CCanPlug plug;
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    SaveSetupPictures(plug, &capture.info, "CAN");
}

// Zoomed out so far that a frame is five pixels wide: the frames' boxes only, no field labels.
TEST(CanDraw, NarrowFramesDrawAsBoxesAlone)
{
    CanRun run(CanLine(CanFrames({{0x123, false, false, -1, {0x11}}, {0x124, false, false, -1, {0x22}}})));
    ASSERT_TRUE(run.Analyze());
    const ResultTimeline& items = run.plug.Decoder().frames;
    // Item 0 is the idle stretch that CanLine puts before the first bit, so item 1 is the first
    // frame.
    const LONGLONG frameSamples = items[1].end - items[1].start;
    CDrawRecorder recorder;
    run.plug.SetDrawRecorder(&recorder);
    const LONGLONG last = items.Last().end + 100;
    // Multiplying before dividing keeps the precision of whole numbers: with a frame of 600
    // samples and a window of 1800, 1800 * 5 / 600 gives 15 pixels, five for each 600 samples.
    const int width = static_cast<int>(last * 5 / frameSamples);
    run.plug.Draw(nullptr, width, 30, 0, 0, 0, last);
    // The recorder was created after the plug-in and so is destroyed before it; detaching it
    // leaves the plug-in without a dangling pointer.
    run.plug.SetDrawRecorder(nullptr);
    int frames = 0;
    for (const DrawRecord& shape : recorder.records) {
        EXPECT_NE(shape.kind, DrawRecord::kText) << shape.text.GetString();
        // A fill counts as a frame when its span equals the first frame's. This finds the second
        // frame too only because both take the same number of bits on the line, stuff bits
        // included; other test data may not.
        if (shape.kind == DrawRecord::kFill && shape.item.end - shape.item.start == frameSamples) ++frames;
    }
    EXPECT_EQ(frames, 2);
}

}  // namespace
