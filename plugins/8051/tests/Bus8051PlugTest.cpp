// The 8051 plug-in object: its texts, the settings dialog and what its OK builds, the document
// section, the TXT and BIN export and the drawing of the rows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "KitChecks.h"
#include "Listing.h"
#include "Mcs51Fixture.h"
#include "PlugSection.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace mcs51_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;
using vyn::testkit::SetText;

namespace {

// The mask covers `first` up to but not including `first + count`: Channels(3, 8) sets channels 3
// to 10.
ChannelMask Channels(int first, int count)
{
    ChannelMask mask;
    for (int c = first; c < first + count; ++c)
        mask.set(static_cast<size_t>(c));
    return mask;
}

// CLK, ALE, PSEN (one channel each), AD and A (eight each).
PlugBusArray HostBuses()
{
    // The order matters: the tests pick buses by their place in the dialog's lists, which hold the
    // one-channel buses for ALE and PSEN and the eight-channel ones for P0 and P2. Index 1 in the
    // P2 list is therefore buses[4].
    return {{Channels(0, 1), "CLK"},
            {Channels(1, 1), "ALE"},
            {Channels(2, 1), "PSEN"},
            {Channels(3, 8), "AD"},
            {Channels(11, 8), "A"}};
}

// The cast is unchecked, so `id` must name a combo box that the dialog really has.
CComboBox& Combo(CWnd& dialog, UINT id) { return *static_cast<CComboBox*>(FindControl(dialog, id)); }

// Copies the texts out, because the tests compare them after the dialog has closed.
std::vector<CString> ComboItems(CWnd& dialog, UINT id)
{
    std::vector<CString> items;
    for (int i = 0; i < Combo(dialog, id).GetCount(); ++i) {
        CString text;
        Combo(dialog, id).GetLBText(i, text);
        items.push_back(text);
    }
    return items;
}

// Overwrites an int in the machine's own byte order, copied bytewise so that `at` needs no
// alignment. The caller must leave room for the whole int.
void PutInt(std::vector<BYTE>& bytes, size_t at, int value) { std::memcpy(&bytes[at], &value, sizeof value); }

TEST(Mcs51Plug, TextsAndDefaults)
{
    C8051Plug plug;
    char text[kPlugTextSize];
    // The three texts and the version must not change with the language.
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        for (auto get : {&ILogicPlug::GetName, &ILogicPlug::GetDescription, &ILogicPlug::GetId}) {
            (plug.*get)(text);
            EXPECT_STREQ(text, "8051");
        }
        plug.GetVersion(text);
        EXPECT_STREQ(text, "1.08");
    }
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
    EXPECT_EQ(plug.GetTrigger(text), 0);
    EXPECT_EQ(plug.Settings().showMachineCode, 0);
    EXPECT_EQ(plug.Settings().showDisassembly, 1);
    ExpectTemplatesFit(AfxGetInstanceHandle(), {kSetupChinese, kSetupEnglish});
}

TEST(Mcs51Dialog, BusListsAndWhatOkBuilds)
{
    PlugBusArray buses = HostBuses();
    PlugCaptureInfo info;
    info.Buses = &buses;
    C8051Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    std::vector<CString> ale, p0;
    // The steps are queued before ShowSetup, which runs the dialog and returns only when it has
    // closed; the results come back through the captured variables.
    modal.Then([&](CWnd& dialog) {
        ale = ComboItems(dialog, kAle);
        p0 = ComboItems(dialog, kP2);
        Combo(dialog, kAle).SetCurSel(1);
        Combo(dialog, kPsen).SetCurSel(2);
        Combo(dialog, kP0).SetCurSel(0);
        Combo(dialog, kP2).SetCurSel(1);
        SetText(dialog, kEntryAddress, "1a");
        // Machine code is off by default, so a single click switches it on.
        Click(dialog, kShowCode);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&info));
    EXPECT_EQ(ale, (std::vector<CString>{"CLK", "ALE", "PSEN"}));
    EXPECT_EQ(p0, (std::vector<CString>{"AD", "A"}));
    EXPECT_EQ(plug.Settings().entryAddressText, "1A");
    const C8051BusSetup& s = plug.Context().setup;
    EXPECT_EQ(s.entryAddress, 0x1A);
    // Each mask must be that of the bus chosen by its list index, which differs from its index in
    // `buses`: P0's entry 0 is buses[3].
    EXPECT_EQ(s.aleMask, buses[1].Mask);
    EXPECT_EQ(s.psenMask, buses[2].Mask);
    EXPECT_EQ(s.p0Mask, buses[3].Mask);
    EXPECT_EQ(s.p2Mask, buses[4].Mask);
    EXPECT_EQ(s.outputPosition, 3);
    EXPECT_EQ(s.showMachineCode, 1);
    EXPECT_EQ(s.aleEdgeNumber, 1);
    ASSERT_EQ(plug.Context().KindColours.size(), 2u);
    EXPECT_EQ(plug.Context().KindColours[0].Colour, 0x00FF00);
    EXPECT_EQ(plug.Context().KindColours[1].Kind, kDisassemblyKind);
    EXPECT_TRUE(plug.Context().OutputRows.empty());

    // A second confirmed dialog must replace the address from the first, and leading zeros are
    // accepted.
    modal.Then([&](CWnd& dialog) {
        SetText(dialog, kEntryAddress, "0100");
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&info));
    EXPECT_EQ(plug.Context().setup.entryAddress, 0x100);
}

TEST(Mcs51Dialog, ARefusedOkChangesNothing)
{
    PlugBusArray buses = HostBuses();
    PlugCaptureInfo info;
    info.Buses = &buses;
    C8051Plug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    // These two values stand out from what an OK would build, so a refused OK that touched the
    // context would show.
    plug.Context().setup.entryAddress = 0x55;
    plug.Context().KindColours.push_back({kMachineCodeKind, 7});
    vyn::testkit::FakeDialogs boxes;
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        // A prefix, an empty text and five digits are each refused. The dialog stays open after a
        // refusal, which is why the loop can go on in the same dialog.
        for (const char* text : {"0x10", "", "12345"}) {
            SetText(dialog, kEntryAddress, text);
            Click(dialog, IDOK);  // not one to four hexadecimal digits
        }
        // The address is made valid again so that the missing P2 bus is the reason for the fourth
        // refusal.
        SetText(dialog, kEntryAddress, "10");
        Combo(dialog, kP2).SetCurSel(-1);  // no bus chosen
        Click(dialog, IDOK);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&info));
    // Three refused addresses and one missing bus make four boxes, in the order of the clicks.
    ASSERT_EQ(boxes.Boxes().size(), 4u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "The entry address \"0x10\" must be one to four hexadecimal digits.");
    EXPECT_STREQ(boxes.Boxes()[3].text, "Choose a bus for P2.");
    EXPECT_EQ(plug.Context().setup.entryAddress, 0x55);
    ASSERT_EQ(plug.Context().KindColours.size(), 1u);
    EXPECT_EQ(plug.Settings().entryAddressText, "0000");
}

TEST(Mcs51Dialog, ExportChecksAskForTheirFile)
{
    PlugBusArray buses = HostBuses();
    PlugCaptureInfo info;
    info.Buses = &buses;
    C8051Plug plug;
    vyn::testkit::FakeDialogs files;
    // The answers are used up in order, so they must match the clicks below: BIN cancelled, BIN
    // chosen, then TXT chosen.
    files.AnswerNextFile("");  // cancelled
    files.AnswerNextFile("/out/prog");
    files.AnswerNextFile("/out/prog.txt");
    ModalDriver modal;
    CString cancelledPath;
    int cancelledCheck = -1;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kExportBin);
        // A cancelled file choice has to take the check mark back, so the next click switches it
        // on and asks again.
        cancelledCheck = static_cast<CButton*>(FindControl(dialog, kExportBin))->GetCheck();
        cancelledPath = vyn::testkit::GetText(dialog, kBinPath);
        Click(dialog, kExportBin);
        Click(dialog, kExportTxt);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&info));
    EXPECT_EQ(cancelledCheck, 0);
    EXPECT_EQ(cancelledPath, "");
    // A path without an ending gets one added.
    EXPECT_EQ(plug.Settings().binPath, "/out/prog.BIN");
    EXPECT_EQ(plug.Settings().txtPath, "/out/prog.txt");  // its ending, in any case, is kept
    EXPECT_EQ(plug.Context().setup.exportBin, 1);
    EXPECT_EQ(plug.Context().setup.exportTxt, 1);
}

TEST(Mcs51Dialog, Pictures)
{
    PlugBusArray buses = HostBuses();
    PlugCaptureInfo info;
    info.Buses = &buses;
    C8051Plug plug;
    SaveSetupPictures(plug, &info, "8051");
}

TEST(Mcs51Section, ADocumentRestoresWhatTheDecoderUses)
{
    Mcs51Run run;
    // The settings text and the decoder's setup are separate: the listing below still starts at
    // 0000H although this text says 12.
    run.plug.Settings().entryAddressText = "12";
    run.plug.Settings().machineCodeColour = 0x123456;
    run.plug.Context().KindColours = {{kMachineCodeKind, 0x123456}, {kDisassemblyKind, 0x654321}};
    run.Build(JumpAndMove());
    const std::vector<BYTE> bytes = StorePlugSection(run.plug);
    EXPECT_EQ(bytes[0], 100);  // the format version
    Mcs51Run read;
    // The reader's setup is emptied, so whatever its decoder uses must have come from the section.
    read.plug.Context().setup = C8051BusSetup{};
    ASSERT_TRUE(LoadPlugSection(read.plug, bytes));
    // Storing again and comparing the bytes shows a field that loading lost or altered, even one
    // that no other check here reads.
    EXPECT_EQ(StorePlugSection(read.plug), bytes);
    EXPECT_EQ(read.plug.Settings().entryAddressText, "12");
    read.capture = std::move(run.capture);
    ASSERT_TRUE(read.Analyze());
    EXPECT_EQ(read.Texts(1), (std::vector<std::string>{"0000H: LJMP T0030", "0030H: MOV A,#12H"}));

    // Any format version is read.
    std::vector<BYTE> other = bytes;
    // Only the first byte of the version changes; the rest of the section stays valid.
    other[0] = 7;
    C8051Plug any;
    EXPECT_TRUE(LoadPlugSection(any, other));
    EXPECT_EQ(any.Settings().entryAddressText, "12");

    // A never confirmed plug-in: no rows, no marks, zero masks and fields, default settings.
    C8051Plug fresh;
    const std::vector<BYTE> empty = StorePlugSection(fresh);
    // Everything after the four version bytes up to here must be zero: two zero counts, then the
    // masks directly, since there are no rows or marks between them.
    const size_t head = 4 + 4 + 4 + 4 * sizeof(ChannelMask);  // version, R, M, the masks
    ASSERT_GT(empty.size(), head);
    EXPECT_TRUE(std::all_of(empty.begin() + 4, empty.begin() + static_cast<long>(head), [](BYTE b) { return b == 0; }));
}

TEST(Mcs51Section, CountsAndNamesBeyondTheSectionAreRefused)
{
    Mcs51Run run;
    OutputRowInfo row;
    row.Name = "Code";
    row.BusName = "P0";
    // One row is needed so that the section contains a name length to damage.
    run.plug.Context().OutputRows.push_back(row);
    const std::vector<BYTE> bytes = StorePlugSection(run.plug);
    // Byte offsets into the stored section: the row count follows the version, and the other is
    // the name length of the first row.
    constexpr size_t kRowCount = 4, kNameLength = 4 + 4 + 4 + sizeof(ChannelMask) + 4;
    struct Case {
        const char* what;
        size_t at;
        int value;
    } cases[] = {{"negative rows", kRowCount, -1},
                 {"rows beyond the section", kRowCount, 1000000},
                 {"negative name length", kNameLength, -3},
                 {"a name over 255 bytes", kNameLength, 256},
                 {"a name beyond the section", kNameLength, 250}};
    // Each case damages a fresh copy in one place. A length of 250 passes the 255 limit and must
    // be refused because the section ends first, which 256 does not test.
    for (const Case& c : cases) {
        std::vector<BYTE> bad = bytes;
        PutInt(bad, c.at, c.value);
        C8051Plug plug;
        // Values unlike the defaults, so that a load which took some fields before refusing would
        // be noticed.
        plug.Settings().entryAddressText = "ABCD";
        plug.Context().setup.entryAddress = 0xABCD;
        EXPECT_FALSE(LoadPlugSection(plug, bad)) << c.what;
        EXPECT_EQ(plug.Settings().entryAddressText, "ABCD") << c.what;
        EXPECT_EQ(plug.Context().setup.entryAddress, 0xABCD) << c.what;
        EXPECT_TRUE(plug.Context().OutputRows.empty()) << c.what;
    }
    // Cut off inside the settings part: refused, nothing taken.
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 6);
    C8051Plug plug;
    EXPECT_FALSE(LoadPlugSection(plug, cut));
    EXPECT_TRUE(plug.Context().OutputRows.empty());
}

// LJMP 0030H at 0000H and MOV A,#12H at 0030H decoded, then exported.
struct ExportRun : Mcs51Run {
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from the folder.
    vyn::testkit::TempFolder folder;
    std::string txt = folder / "prog.txt";
    std::string bin = folder / "prog.bin";
    ExportRun(std::vector<Mcs51Executed> program, int nopFill)
    {
        // The export is set straight in the decoder's setup, without the dialog, and before Build
        // and Analyze.
        C8051BusSetup& s = plug.Context().setup;
        s.exportTxt = s.exportBin = 1;
        s.txtPath = txt.c_str();
        s.binPath = bin.c_str();
        s.nopFill = nopFill;
        Build(program);
    }
};

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

TEST(Mcs51Export, ListingAndImageWithAndWithoutNopFill)
{
    // Only a line at a jump target has a label before its tabs, and NOP keeps the tab before its
    // empty operand field.
    const std::string ljmp = "\t\tLJMP\tT0030\r\n", mov = "T0030:\t\tMOV\tA,#12H\r\n", nop = "\t\tNOP\t\r\n";
    struct Case {
        int nopFill;
        std::string text;
        // Built with an explicit length where the bytes include a zero, since a plain literal
        // would end there.
        std::string image;
    } cases[] = {
        {0, ljmp + mov, std::string("\x02\x00\x30\x74\x12", 5)},
        {1, ljmp + Repeat(nop, 45) + mov, std::string("\x02\x00\x30", 3) + std::string(45, '\0') + "\x74\x12"},
    };
    // LJMP fills 0000H to 0002H and MOV starts at 0030H, so the fill is 48 - 3 = 45 NOPs and the
    // filled image has 50 bytes.
    for (const Case& c : cases) {
        ExportRun run(JumpAndMove(), c.nopFill);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.plug.GetAnalyzer().LastExport(), ListingExportState::kWritten);
        EXPECT_EQ(vyn::testkit::ReadFileText(run.txt), c.text) << c.nopFill;
        EXPECT_EQ(vyn::testkit::ReadFileText(run.bin), c.image) << c.nopFill;
    }
    // A first instruction at 0100H gets NOPs from 0000H; a loop is written once per address.
    ExportRun loop({{0x0100, {0x04}, 1}, {0x0101, {0x80, 0xFD}, 2}, {0x0100, {0x04}, 1}, {0x0101, {0x80, 0xFD}, 2}}, 1);
    // The fill covers 0000H to 00FFH, 256 bytes; INC A adds one and SJMP two, which gives the 259
    // below. The second pass of the loop adds nothing.
    ASSERT_TRUE(loop.Analyze());
    EXPECT_EQ(vyn::testkit::ReadFileText(loop.txt), Repeat(nop, 256) + "T0100:\t\tINC\tA\r\n\t\tSJMP\tT0100\r\n");
    EXPECT_EQ(vyn::testkit::ReadFileText(loop.bin).size(), 259u);
}

TEST(Mcs51Export, FilesOnlyWhenAskedForAndOnlyWhereTheUserConfirmed)
{
    ExportRun none(JumpAndMove(), 0);
    // The flags are cleared after the constructor set them; the paths remain, so the flags alone
    // must keep the files from being written.
    none.plug.Context().setup.exportTxt = none.plug.Context().setup.exportBin = 0;
    ASSERT_TRUE(none.Analyze());
    EXPECT_FALSE(std::filesystem::exists(none.txt));
    EXPECT_FALSE(std::filesystem::exists(none.bin));

    // Paths read from a document wait for the user's OK.
    ExportRun document(JumpAndMove(), 0);
    C8051Settings& settings = document.plug.Settings();
    // These choices preselect the second entry of the PSEN and P2 lists, because the dialog
    // further down is confirmed without choosing any bus.
    settings.psenChoice = settings.p2Choice = 1;
    settings.exportTxt = settings.exportBin = 1;
    settings.txtPath = document.txt.c_str();
    settings.binPath = document.bin.c_str();
    const std::vector<BYTE> section = StorePlugSection(document.plug);
    // Loading the plug-in's own section back is what turns its paths into paths from a document,
    // and so holds the export back.
    ASSERT_TRUE(LoadPlugSection(document.plug, section));
    ASSERT_TRUE(document.Analyze());
    // The analysis itself succeeds; only the writing waits.
    EXPECT_EQ(document.plug.GetAnalyzer().LastExport(), ListingExportState::kWaitingForConfirmation);
    EXPECT_FALSE(std::filesystem::exists(document.txt));
    ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        Click(dialog, IDOK);
        return IDOK;
    });
    document.plug.Context().setup = C8051BusSetup{};  // OK builds it again from the dialog
    ASSERT_TRUE(document.plug.ShowSetup(&document.info));
    ASSERT_TRUE(document.Analyze());
    EXPECT_EQ(document.plug.GetAnalyzer().LastExport(), ListingExportState::kWritten);
    // Three bytes of LJMP and two of MOV, with no fill between them.
    EXPECT_EQ(vyn::testkit::ReadFileText(document.bin).size(), 5u);
}

TEST(Mcs51Export, ATxtFileThatCannotBeWrittenLeavesTheBinFileAndIsToldOnce)
{
    // Catches the message box, so the test can count it and does not stop at it.
    vyn::testkit::FakeDialogs boxes;
    ExportRun run(JumpAndMove(), 0);
    // The folder "missing" is not created, so the TXT file cannot be opened while the BIN path
    // stays good.
    run.plug.Context().setup.txtPath = (run.folder / "missing/prog.txt").c_str();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.plug.GetAnalyzer().LastExport(), ListingExportState::kFailed);
    EXPECT_EQ(vyn::testkit::ReadFileText(run.bin).size(), 5u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
}

TEST(Mcs51Draw, RowsInTheirColoursWithTextWhereItFits)
{
    Mcs51Run run;
    // Only the machine-code row gets a mark; the disassembly row has to fall back on the settings
    // colour given next.
    run.plug.Context().KindColours = {{kMachineCodeKind, 0x000011}};
    run.plug.Settings().disassemblyColour = 0x000022;
    run.Build(JumpAndMove());
    ASSERT_TRUE(run.Analyze());
    const TextItem& ljmp = run.Row(0)[0];
    // The first item from inside it to past it: lines across the width, no slopes, centred text.
    CDrawRecorder inside;
    run.plug.SetDrawRecorder(&inside);
    // The view begins after the item's start and stops before its end, so both sloping ends lie
    // outside it.
    run.plug.Draw(nullptr, 400, 30, 0, 0, ljmp.Start + 2, ljmp.End - 10);
    // The recorder is a local object, so it is detached as soon as the drawing is done.
    run.plug.SetDrawRecorder(nullptr);
    bool text = false;
    for (const DrawRecord& r : inside.records) {
        // Each text record overwrites the flag, so the last one drawn decides the result.
        if (r.kind == DrawRecord::kText) text = r.text == "02 00 30 " && r.colour == 0x000011;
        if (r.kind == DrawRecord::kOutline && r.item.label == "02 00 30 ") {
            EXPECT_EQ(r.points.front().y, r.points.back().y);  // only the top and bottom lines
            // The lines run from one pixel left of the view to its full width, so no end of the
            // item shows inside.
            EXPECT_EQ(r.points.front().x, -1);
            EXPECT_EQ(r.points.back().x, 400);
        }
    }
    EXPECT_TRUE(text);
    // The disassembly row has no mark: its items take the row colour; too narrow a view, no text.
    CDrawRecorder narrow;
    run.plug.SetDrawRecorder(&narrow);
    // The whole capture is squeezed into 10 pixels, too narrow for any item's text.
    run.plug.Draw(nullptr, 10, 30, 0, 1, 0, run.capture->End());
    run.plug.SetDrawRecorder(nullptr);
    // Without a record the loop below would pass without having checked anything.
    ASSERT_FALSE(narrow.records.empty());
    for (const DrawRecord& r : narrow.records) {
        EXPECT_NE(r.kind, DrawRecord::kText);
        // Records without a label belong to no item, so the item colour is not expected of them.
        if (!r.item.label.IsEmpty()) {
            EXPECT_EQ(r.colour, 0x000022u);
        }
    }
    CDrawRecorder none;
    run.plug.SetDrawRecorder(&none);
    // Row 2 is past the two rows of the analysis and must draw nothing.
    run.plug.Draw(nullptr, 400, 30, 0, 2, 0, run.capture->End());
    run.plug.SetDrawRecorder(nullptr);
    EXPECT_TRUE(none.records.empty());
}

}  // namespace
