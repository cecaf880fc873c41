// The Spiform plug-in: command frames decoded from synthesised SPI traffic, its record, its
// opcode trigger and its dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalSynth.h"
#include "SpiformPlug.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace spiform_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Model() tests the same channels as the bits 1, 2, 4 and 8 of a sample, so the two have to change
// together.
constexpr SerialLines kLines{0, 1, 2, 3};

using Frame = std::vector<SerialWord>;

// Frames of bytes on CS 0, CLK 1, SI 2, SO 3 with HOLD 4 high; `cut` samples taken off the end.
std::unique_ptr<CEdgeCapture> Frames(const std::vector<Frame>& frames, SerialTiming timing = {}, LONGLONG cut = 0)
{
    CSignalBuilder signal(5);
    signal.Set(4, 0, true);
    LONGLONG end = 0;
    // Each frame is laid down where the one before it ended, so the last end is also the length of
    // the signal.
    for (const Frame& frame : frames)
        end = AddSerialWords(signal, kLines, timing, frame, end);
    return signal.Build(end - cut);
}

// "row:label" of every item the plug-in lists.
std::vector<std::string> Labels(CSpiformPlug& plug)
{
    std::vector<std::string> labels;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        labels.push_back(std::to_string(item.row) + ":" + item.text);
    return labels;
}

// Runs a fresh plug-in over the capture, so no settings or items carry over from one case to the
// next, and checks on the way that it offers two rows.
std::vector<std::string> Decode(std::unique_ptr<CEdgeCapture> capture)
{
    PlugCapture run(std::move(capture), 5);
    CSpiformPlug plug;
    PlugRowList rows{};
    EXPECT_TRUE(run.Analyze(plug, rows));
    EXPECT_EQ(rows.Count, 2);
    return Labels(plug);
}

TEST(SpiformDecode, CommandsAndTheirFields)
{
    using Labels = std::vector<std::string>;
    struct Case {
        const char* name;
        // A word is the SI value, then the SO value: {0, 0xAA} sends 0 on SI while 0xAA comes back
        // on SO.
        std::vector<Frame> frames;
        // The items of row 0 come before those of row 1, whatever their times: in the status case
        // the 0x8C read by the first frame is listed after the 0x9C written by the second.
        Labels labels;
    } cases[] = {
        {"opcodes without operands",
         {{{0x06}}, {{0x04}}, {{0x62}}, {{0x15, 0xFF}}},
         {"0:WREN", "0:WRDI", "0:CHIPERASE", "0:RDID"}},
        {"a read: address on SI, data on SO",
         {{{0x03}, {0x01}, {0x02}, {0x03}, {0, 0xAA}, {0, 0x55}}},
         {"0:READ", "0:ADDR:0x10203", "1:DATA:0xAA", "1:DATA:0x55"}},
        {"bit 3 of the opcode does not count: 0x0B reads",
         {{{0x0B}, {0}, {0}, {0x10}, {0, 0x42}}},
         {"0:READ", "0:ADDR:0x10", "1:DATA:0x42"}},
        {"a program: data on SI",
         {{{0x02}, {0xAB}, {0xCD}, {0xEF}, {0x12}}},
         {"0:PROGRAM", "0:ADDR:0xABCDEF", "0:DATA:0x12"}},
        {"status read and write",
         {{{0x05}, {0, 0x8C}}, {{0x01}, {0x9C}}},
         {"0:RDSR", "0:WRSR", "0:SRVAL:0x9C", "1:SRVAL:0x8C"}},
        {"sector erase", {{{0x52}, {0x00}, {0x80}, {0x00}}}, {"0:SECERASE", "0:ADDR:0x8000"}},
        {"an unknown opcode: only the error", {{{0x77}, {1}}, {{0x06}}}, {"0:ERR", "0:WREN"}},
    };
    // Whole lists are compared, so an extra item fails a case just as a missing one does.
    for (const Case& c : cases)
        EXPECT_EQ(Decode(Frames(c.frames)), c.labels) << c.name;
}

TEST(SpiformDecode, PartialBytesOpenFramesAndFramesOpenAtTheStartAreLeftOut)
{
    // A read whose last data byte has four bits: sent as nibbles in one frame.
    SerialTiming nibbles;
    nibbles.bits = 4;
    // The nibbles pair up as 0x03, then 0x00 0x10 0x20 for the address, then 0xAA on SO; the
    // single 5 is half a byte and must give no item.
    EXPECT_EQ(Decode(Frames({{{0}, {3}, {0}, {0}, {1}, {0}, {2}, {0}, {0, 0xA}, {0, 0xA}, {0, 5}}}, nibbles)),
              (std::vector<std::string>{"0:READ", "0:ADDR:0x1020", "1:DATA:0xAA"}));
    // The capture ends before chip select rises: the second frame is not decoded.
    EXPECT_EQ(Decode(Frames({{{0x06}}, {{0x04}}}, {}, 20)), (std::vector<std::string>{"0:WREN"}));
    // The capture begins inside a frame (chip select low at 0): that frame is skipped.
    SerialTiming open;
    open.frameGap = 0;
    CSignalBuilder signal(5);
    LONGLONG end = AddSerialWords(signal, kLines, open, {{0x06}}, 0);
    // The default timing brings back the gap, so this frame has a falling chip select and must be
    // decoded.
    end = AddSerialWords(signal, kLines, {}, {{0x04}}, end);
    PlugCapture capture(signal.Build(end), 5);
    // Bit 0 is chip select. Checking it here tells a capture that was built wrongly from a decoder
    // that fails to skip the open frame.
    ASSERT_EQ(capture.edges->Source().GetSample(0).Words[0] & 1, 0u);
    CSpiformPlug plug;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(Labels(plug), (std::vector<std::string>{"0:WRDI"}));
}

std::vector<BYTE> Stored(CSpiformSettings& settings)
{
    return kit_checks::StoreRecord(CSpiformSettings::Fields(), &settings);
}

TEST(SpiformSettings, RecordWithoutVersionRoundTripsAndKeepsWhatItDoesNotHold)
{
    ExpectSettingsRoundTrip<CSpiformSettings>();
    ExpectFormNamesItsFields<CSpiformSettings>();
    CSpiformSettings defaults;
    const std::vector<BYTE> bytes = Stored(defaults);
    // The buses 0 to 4 first, no version before them; then "SI", "SO".
    const std::vector<BYTE> head = {0, 0, 0, 0, 1, 0, 0, 0, 2,   0,   0, 0,   3,
                                    0, 0, 0, 4, 0, 0, 0, 2, 'S', 'I', 2, 'S', 'O'};
    // Has to stop the test on failure: the range taken from bytes below would otherwise run past
    // its end.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // A string is stored as one length byte and its characters, hence 3 for "SI" and for "SO". The
    // sum is 67 plus the length of the path, and one length byte is enough only for a path shorter
    // than 255 characters.
    EXPECT_EQ(bytes.size(), 5 * 4 + 3 + 3 + 9 * 4 + 4 + (1 + static_cast<size_t>(defaults.csvPath.GetLength())));

    CSpiformSettings loaded;
    // The record holds none of these three, so loading it must leave the values set here as they
    // are.
    loaded.errorColour = 0x123456, loaded.displayFormat = 2, loaded.triggerOpcode = kSpiformRead;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.errorColour, 0x123456);
    EXPECT_EQ(loaded.displayFormat, 2);
    EXPECT_EQ(loaded.triggerOpcode, kSpiformRead);
}

// Chip select, clock and SI on channels 0, 1, 2 unless a case moves the clock.
CString Program(int opcode, int clockChannel = 1)
{
    CSignalBuilder signal(5);
    PlugCapture capture(signal.Build(10), 5);
    if (clockChannel != 1) {
        // Cleared first, so that the clock bus holds the new channel alone and not channel 1 as
        // well.
        capture.buses[1].Mask.reset();
        capture.buses[1].Mask.set(static_cast<size_t>(clockChannel));
    }
    CSpiformPlug plug;
    plug.GetSettings().triggerOpcode = opcode;
    PlugRowList rows{};
    // BuildTriggerProgram is given no capture, so the plug-in has to meet the buses here first.
    capture.Analyze(plug, rows);
    // Starts with text in it, so a refusal that leaves the string untouched is caught by the check
    // below.
    CString text = "old";
    if (!plug.BuildTriggerProgram(&text)) {
        EXPECT_TRUE(text.IsEmpty());
    }
    return text;
}

TEST(SpiformTrigger, ProgramWaitsForTheOpcodesBitsFirstBitFirst)
{
    EXPECT_STREQ(Program(kSpiformRead),
                 "bus csBus =0x1;\r\nbus Clockline =0x2;\r\nbus siBus =0x4;\r\n"
                 "step0: if(csBus goes low) {goto step1;}\r\n"
                 "step1: if(siBus present \"0x00 0x00 0x00 0x00 0x00 0x00 0x4 0x4 \" sync Clockline goes high) "
                 "{goto trigger;} else {goto step0;}\r\n");
    // 0x52 is 01010010 in binary, so the SI mask stands in the second, fourth and seventh places.
    EXPECT_NE(std::string(Program(kSpiformSectorErase).GetString()).find("\"0x00 0x4 0x00 0x4 0x00 0x00 0x4 0x00 \""),
              std::string::npos);
    EXPECT_STREQ(Program(kSpiformRead, 40), "");  // a clock above channel 31 is refused
    CSpiformPlug plug;
    // The filler shows whether the call writes at the start of the table although it reports no
    // records.
    std::vector<BYTE> table(256 * 116, 0xEE);
    EXPECT_EQ(plug.BuildTriggerRecords(table.data()), 0);  // no records
    EXPECT_EQ(table[0], 0xEE);
}

TEST(SpiformDialogs, TriggerPageInBothLanguagesPicksAnOpcodeByName)
{
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        // A new plug-in for each language, so the second pass cannot succeed on the opcode stored
        // by the first.
        CSpiformPlug plug;
        plug.SetLanguage(language);
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        auto* list = static_cast<CComboBox*>(FindControl(*page, kOpcodeList));
        ASSERT_NE(list, nullptr) << language;
        // One entry for each name in the trigger's opcode table; a new opcode there changes this
        // count.
        EXPECT_EQ(list->GetCount(), 9);
        vyn::testkit::SetText(*page, kOpcodeList, "SECERASE");
        // The typed text reaches the settings through this call; until then only the control holds
        // it.
        plug.GetTrigger(nullptr);
        EXPECT_EQ(plug.GetSettings().triggerOpcode, kSpiformSectorErase);
        vyn::testkit::SetText(*page, kOpcodeList, "ERASE ALL");  // not a name: the opcode stays
        plug.GetTrigger(nullptr);
        EXPECT_EQ(plug.GetSettings().triggerOpcode, kSpiformSectorErase);
    }
}

TEST(SpiformDialogs, IdentityCancelAndFit)
{
    CSpiformPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "Spi Form");
    plug.GetId(text);
    EXPECT_STREQ(text, "Spiform");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.00");
    ExpectTemplatesFit(AfxGetInstanceHandle(), kSpiformSetupDialog);

    CSignalBuilder signal(5);
    PlugCapture capture(signal.Build(10), 5);
    ModalDriver modal;
    // Set up before ShowSetup, which runs the dialog modally and returns only once it is closed.
    // Both edits are made before Cancel, so the checks afterwards show that neither reached the
    // settings.
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kSaveCsv);
        static_cast<CComboBox*>(FindControl(dialog, kSiBus))->SetCurSel(4);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);
    EXPECT_EQ(plug.GetSettings().siBus, 2);
}

TEST(SpiformDialogs, Pictures)
{
    CSignalBuilder signal(5);
    PlugCapture capture(signal.Build(10), 5);
    CSpiformPlug plug;
    SaveSetupPictures(plug, &capture.info, "Spiform");
}

}  // namespace

namespace {

// A model from the flash's command set: reads every sample, takes each chip-select-low window's
// bytes on SI and SO at the clock's rising edges, and lays out the fields each opcode has.
struct ModelItem {
    // For a known command, type and value are both the opcode. Type 240 is a status value, 241 an
    // address, 242 a data byte and 244 an unknown opcode.
    int row, type, value;
    bool operator==(const ModelItem&) const = default;
};

std::vector<ModelItem> Model(CEdgeCapture& capture)
{
    // Kept apart while reading and joined at the end, because the plug-in lists the whole SI row
    // before the SO row.
    std::vector<ModelItem> si, so;
    std::vector<int> siBytes, soBytes;
    int siBits = 0, soBits = 0, bits = 0;
    DWORD before = capture.Source().GetSample(0).Words[0];
    auto frameEnds = [&] {
        const size_t count = siBytes.size();
        // A frame that ended before its first eight bits leaves no item, not even an error.
        if (count == 0) return;
        // Clears bit 3, which the flash ignores: 0x0B becomes 0x03 and is reported as 0x03.
        const int op = siBytes[0] & 0xF7;
        // Needs at least four bytes, so callers test count > 3 first. The bytes 0x01, 0x02, 0x03
        // after the opcode give 0x10203.
        auto address = [&] { return (siBytes[1] << 16) | (siBytes[2] << 8) | siBytes[3]; };
        switch (op) {
        case 0x06:
        case 0x04:
        case 0x62:
        case 0x15: si.push_back({0, op, op}); break;
        case 0x05:
            si.push_back({0, op, op});
            // Index 1, since the SO byte at index 0 was clocked in together with the opcode.
            // Further status bytes are ignored.
            if (count > 1) so.push_back({1, 240, soBytes[1]});
            break;
        case 0x01:
            si.push_back({0, op, op});
            if (count > 1) si.push_back({0, 240, siBytes[1]});
            break;
        case 0x52:
            si.push_back({0, op, op});
            if (count > 3) si.push_back({0, 241, address()});
            break;
        case 0x02:
        case 0x03:
            si.push_back({0, op, op});
            if (count > 3) si.push_back({0, 241, address()});
            // Data starts at index 4, after the opcode and three address bytes; a frame of exactly
            // four bytes has none.
            for (size_t i = 4; i < count; ++i)
                (op == 0x03 ? so : si).push_back({op == 0x03 ? 1 : 0, 242, op == 0x03 ? soBytes[i] : siBytes[i]});
            break;
        default: si.push_back({0, 244, 0}); break;
        }
    };
    // Starts at sample 1 because each step looks for changes against the sample before.
    for (LONGLONG p = 1; p < capture.End(); ++p) {
        const DWORD now = capture.Source().GetSample(p).Words[0];
        // Clearing the bit count also drops an unfinished byte of the last frame. This comes
        // before the clock test, so an edge in the same sample belongs to the new frame.
        if ((before & 1) && !(now & 1)) siBytes.clear(), soBytes.clear(), bits = 0;
        if (!(before & 1) && (now & 1)) frameEnds();
        if (!(now & 1) && !(before & 2) && (now & 2)) {  // a rising clock edge inside a frame
            siBits = (siBits << 1) | ((now >> 2) & 1);
            soBits = (soBits << 1) | ((now >> 3) & 1);
            // Both lists grow together, which lets frameEnds index soBytes by the count of
            // siBytes. The shift registers are not cleared between bytes; the 0xFF mask removes
            // the older bits.
            if (++bits == 8) siBytes.push_back(siBits & 0xFF), soBytes.push_back(soBits & 0xFF), bits = 0;
        }
        before = now;
    }
    si.insert(si.end(), so.begin(), so.end());
    return si;
}

TEST(SpiformModel, RandomCommandsAgree)
{
    // A fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(30);
    // The last two, 0x77 and 0xA0, are no commands and take the model's error branch.
    const int opcodes[] = {0x06, 0x04, 0x05, 0x01, 0x03, 0x02, 0x52, 0x62, 0x15, 0x77, 0xA0};
    std::vector<Frame> frames;
    for (int i = 0; i < 60; ++i) {
        Frame frame{{static_cast<unsigned>(opcodes[random() % std::size(opcodes)])}};
        // From 0 to 8 further bytes, so some reads, programs and erases can end before their three
        // address bytes are complete and must then show the command alone.
        const int more = static_cast<int>(random() % 9);
        // SI and SO get independent values, so a byte taken from the wrong line is very likely to
        // show.
        for (int k = 0; k < more; ++k)
            frame.push_back({static_cast<unsigned>(random() % 256), static_cast<unsigned>(random() % 256)});
        frames.push_back(frame);
    }
    PlugCapture capture(Frames(frames), 5);
    CSpiformPlug plug;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    std::vector<ModelItem> decoded;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        decoded.push_back({item.row, item.type, item.value});
    // Compares row, type, value and order; the label texts are left to the decode tests above.
    EXPECT_EQ(decoded, Model(*capture.edges));
}

}  // namespace
