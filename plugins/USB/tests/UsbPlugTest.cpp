// The USB 1.1 plug-in around its decoder: the settings record, the dialog's position list and
// browse button, the tab-separated export, and the PID drawn by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KitChecks.h"
#include "UsbFixture.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/StatusNotice.h"

using namespace usb_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Stores one record, checks its length and leading bytes, then loads it into a fresh one. The
// expected size is 16 bytes of leading integers, 4 of name and 92 of further integers, 112 in all.
TEST(UsbSettings, TheRecordHoldsVersionBusesRowAndTwentyThreeIntsButNotTheExport)
{
    CUsbSettings s;
    s.exportOn = 1;
    s.exportPath = "elsewhere";
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CUsbSettings::Fields(), &s);
    // version, DATA-, DATA+, row position, "USB", then speed ... other packet colour.
    EXPECT_EQ(bytes.size(), 4u * 4 + (1 + 3) + 23 * 4);
    // Integers are stored low byte first: version 1, buses 0 and 1, row position 0. The name
    // follows as the length byte 3 and its letters, and the closing 1 is the speed, first of the
    // 23.
    const std::vector<BYTE> head{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 'U', 'S', 'B', 1, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    CUsbSettings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.exportOn, 0);  // the export stays as this run has it
    // Only the version's low byte differs from the record that just loaded, so a refusal can have
    // no other cause.
    std::vector<BYTE> other = bytes;
    other[0] = 2;
    EXPECT_FALSE(kit_checks::LoadRecord(other, loaded));
    ExpectSettingsRoundTrip<CUsbSettings>();
    ExpectFormNamesItsFields<CUsbSettings>();
}

TEST(UsbDialogs, PositionsFollowTheChosenBusAndBrowseKeepsTheChosenFile)
{
    vyn::testkit::TempFolder folder;
    // Five channels, so that buses 3 and 4 chosen below both exist.
    CSignalBuilder signal(5);
    PlugCapture capture(signal.Build(10), 5);
    const std::string chosen = folder / "cap.XLS";
    // With DATA- on bus 3 and DATA+ on bus 4, entries 0 and 1 store the DATA+ bus number and the
    // one after it, 4 and 5. Entries 2 and 3 do the same for DATA-, giving 3 and 4, so two entries
    // lead to position 4.
    const struct {
        int entry;
        int position;
    } cases[] = {{0, 4}, {1, 5}, {2, 3}, {3, 4}};
    for (const auto& c : cases) {
        vyn::testkit::FakeDialogs dialogs;
        // The answer must be waiting before the dialog opens, because Browse asks for a file while
        // ShowSetup is still running.
        dialogs.AnswerNextFile(chosen.c_str());
        CUsbPlug plug;
        plug.SetLanguage(kPlugLanguageEnglish);
        plug.GetSettings().dataMinusBus = 3;
        plug.GetSettings().dataPlusBus = 4;
        ModalDriver modal;
        CString caption;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            static_cast<CComboBox*>(FindControl(dialog, kPosition))->SetCurSel(c.entry);
            Click(dialog, kExport);
            Click(dialog, kBrowse);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, "USB1.1Setup");
        EXPECT_EQ(plug.GetSettings().rowPosition, c.position) << c.entry;
        EXPECT_EQ(plug.GetSettings().exportOn, 1);
        // The export adds ".xls" to the path, so the extension chosen is taken off.
        EXPECT_STREQ(plug.GetSettings().exportPath, (folder / "cap").c_str());
    }
}

TEST(UsbDialogs, TemplatesFitTheScreen)
{
    CUsbPlug plug;  // registers the templates
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(UsbDialogs, Pictures)
{
    CUsbPlug plug;
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    SaveSetupPictures(plug, &capture.info, "usb");
}

// PID 9 is an IN token, here for address 5 and endpoint 1, and PID 3 is DATA0. Each AddUsbPacket
// call returns the position the next one continues from, so it has to be passed on.
TEST(UsbExport, PacketsBecomeTabSeparatedLines)
{
    vyn::testkit::TempFolder folder;
    UsbLine line;
    CSignalBuilder signal(2);
    // The IN token's SYNC starts at 10 us: 120 bit times of idle at 12 Mbit/s.
    LONGLONG at = AddUsbPacket(signal, line, UsbTokenBits(9, 5, 1), 120, 0);
    at = AddUsbPacket(signal, line, UsbDataBits(3, {0x12, 0x34}), 12, at);
    UsbCapture capture(signal.Build(at + 40), line);
    CUsbPlug plug;
    plug.GetSettings().exportOn = 1;
    plug.GetSettings().exportPath = (folder / "cap").c_str();
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(rows.Count, 1);
    EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    const std::string text = vyn::testkit::ReadFileText(folder / "cap.xls");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test on the heading and the first packet.
    EXPECT_EQ(text.rfind("Time\tPacket Type\tPID\tADDR\tENDP\tDATA\t……\r\n10us\tTOKEN\tIN\t0x5\t0x1\t\r\n", 0), 0u)
        << text;
    // A data packet has no address or endpoint; their columns stay empty but keep their tabs, so
    // the bytes still fall under DATA.
    EXPECT_NE(text.find("\tDATA\tDATA0\t\t\t0x12,0x34"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

TEST(UsbExport, FewItemsGiveNoRowAndExactlyFourNoFile)
{
    vyn::testkit::TempFolder folder;
    UsbLine line;
    // Eight zero bits cannot be a valid PID byte: its upper four bits must be the complement of
    // the lower four, so 0000 would need 1111.
    const std::vector<bool> badPid(8, false);
    const struct {
        std::vector<std::vector<bool>> packets;
        BOOL row;
        bool file;
    } cases[] = {
        {{}, FALSE, false},
        {{badPid}, TRUE, false},              // idle, error packet, SYNC, error: four items
        {{UsbHandshakeBits(2)}, TRUE, true},  // idle, packet, SYNC, PID, EOP
    };
    for (const auto& c : cases) {
        UsbCapture capture(Packets(line, c.packets), line);
        CUsbPlug plug;
        plug.GetSettings().exportOn = 1;
        plug.GetSettings().exportPath = (folder / "few").c_str();
        PlugRowList rows{};
        EXPECT_EQ(capture.Analyze(plug, rows), c.row) << c.packets.size();
        EXPECT_EQ(std::filesystem::exists(folder / "few.xls"), c.file) << c.packets.size();
        // The cases share one path, so a file left behind would make the next case see an export
        // it never wrote. Removing a file that does not exist is no error.
        std::filesystem::remove(folder / "few.xls");
    }
}

TEST(UsbExport, AnExportThatCannotBeWrittenIsReported)
{
    UsbLine line;
    UsbCapture capture(Packets(line, {UsbTokenBits(9, 5, 1)}), line);
    CUsbPlug plug;
    plug.GetSettings().exportOn = 1;
    plug.GetSettings().exportPath = "/nonexistent-folder/cap";
    std::vector<CString> notices;
    // The receiver holds a reference to the local list, so it is taken away again before the list
    // goes out of scope.
    vyn::ui::SetStatusNoticeReceiver([&](const CString& text) { notices.push_back(text); });
    vyn::testkit::FakeDialogs boxes;  // the failure is also shown in a message box
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    vyn::ui::SetStatusNoticeReceiver({});
    EXPECT_EQ(plug.LastExport(), ExportState::kFailed);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].Find("/nonexistent-folder/cap.xls"), -1) << notices[0].GetString();
}

TEST(UsbDraw, ThePidIsDrawnByItsName)
{
    // A PID has four bits, so 0 to 15 covers every value the name table can be asked for.
    for (int pid = 0; pid < 16; ++pid)
        EXPECT_STRNE(UsbPidName(pid), "") << pid;
    UsbLine line;
    UsbCapture capture(Packets(line, {UsbTokenBits(13, 5, 1)}), line);
    CUsbPlug plug;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    plug.Draw(nullptr, 100000, 25, 0, 0, 0, capture.edges->Source().GetEnd());
    std::vector<CString> texts;
    for (const DrawRecord& r : recorder.records)
        if (r.kind == DrawRecord::kText) texts.push_back(r.text);
    // The recorder is declared after the plug-in and destroyed before it, so it is detached while
    // both still exist.
    plug.SetDrawRecorder(nullptr);
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("PID:SETUP")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString("ADDR:0x05")), texts.end());
}

}  // namespace
