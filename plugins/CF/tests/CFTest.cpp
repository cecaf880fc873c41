// The CF plug-in on the older framework: register accesses checked against an independent model
// of the ATA task-file interface, the command and transfer-length rows, the rows shown, the
// settings dialog and its section in the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "AtaBusModel.h"
#include "CFDialog.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/CF/CfSignals.h"

using namespace cf_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;

namespace {

constexpr unsigned kDeviceHead = 0x16, kFeature = 0x11, kCount = 0x12, kSector = 0x13, kCylLow = 0x14, kCylHigh = 0x15,
                   kCommand = 0x17, kData = 0x10, kAltStatus = 0x0E;

// The host's buses: Addr (A0-A2, CS0#, CS1#), Data (D0-D15), IORD, IOWR.
PlugBusArray CfBuses()
{
    PlugBusArray buses(4);
    for (int c = 0; c < 5; ++c)
        buses[0].Mask.set(static_cast<size_t>(c));
    for (int c = 5; c < 21; ++c)
        buses[1].Mask.set(static_cast<size_t>(c));
    buses[2].Mask.set(kCfIordChannel);
    buses[3].Mask.set(kCfIowrChannel);
    buses[0].Name = "Addr";
    buses[1].Name = "Data";
    buses[2].Name = "IORD";
    buses[3].Name = "IOWR";
    return buses;
}

struct CfCapture : PlugCapture {
    explicit CfCapture(const std::vector<CfAccess>& accesses, const CfTiming& timing = {})
        : PlugCapture(Make(accesses, timing), kCfChannels)
    {
        buses = CfBuses();
    }
    static std::unique_ptr<CEdgeCapture> Make(const std::vector<CfAccess>& accesses, const CfTiming& timing)
    {
        CSignalBuilder signal(kCfChannels);
        return signal.Build(AddCfAccesses(signal, timing, accesses, 0));
    }
};

// A plug-in whose dialog was confirmed with Addr, Data, IORD and IOWR; the checks as given.
struct CfRun {
    explicit CfRun(const std::vector<CfAccess>& accesses, const CfTiming& timing = {}) : capture(accesses, timing) {}
    CCFDialog& Setup() { return static_cast<CCFDialog&>(plug.SetupDialog()); }
    void Confirm(std::initializer_list<UINT> uncheck = {})
    {
        plug.ShowSetup(&capture.info);
        CWnd& dialog = plug.SetupDialog();
        static_cast<CComboBox*>(FindControl(dialog, kAddressBus))->SetCurSel(0);
        static_cast<CComboBox*>(FindControl(dialog, kDataBus))->SetCurSel(1);
        static_cast<CComboBox*>(FindControl(dialog, kIord))->SetCurSel(0);
        static_cast<CComboBox*>(FindControl(dialog, kIowr))->SetCurSel(1);
        for (UINT id : uncheck)
            Click(dialog, id);
        Click(dialog, IDOK);
    }
    std::vector<std::string> RowNames()
    {
        PlugRowList rows{};
        if (!plug.Analyze(&capture.info, &rows, &capture.edges->Source())) return {};
        std::vector<std::string> names;
        for (int r = 0; r < rows.Count; ++r)
            names.push_back(rows.Rows[r].Name);
        return names;
    }
    TextItemRow Row(int row) { return plug.GetAnalyzer().ResultRowItems(row); }

    CCFPlug plug{kCfFacadeBuild};
    CfCapture capture;
};

std::vector<CString> Texts(const TextItemRow& row)
{
    std::vector<CString> texts;
    for (const TextItem& item : row)
        texts.push_back(item.Text);
    return texts;
}

// Set up the device and LBA registers, IDENTIFY, poll the status, read 8 words of data, then the
// alternate status and a control write.
std::vector<CfAccess> IdentifySequence(int dataWords = 8)
{
    std::vector<CfAccess> accesses{{true, kDeviceHead, 0xE0}, {true, kFeature, 0x00}, {true, kCount, 0x01},
                                   {true, kSector, 0x00},     {true, kCylLow, 0x00},  {true, kCylHigh, 0x00},
                                   {true, kDeviceHead, 0xE0}, {true, kCommand, 0xEC}, {false, kCommand, 0x58}};
    for (int w = 0; w < dataWords; ++w)
        accesses.push_back({false, kData, static_cast<unsigned>(0x1000 + w)});
    accesses.push_back({false, kAltStatus, 0x50});
    accesses.push_back({true, kAltStatus, 0x02});
    return accesses;
}

TEST(CfDecode, RegisterAccessesAgreeWithTheAtaModel)
{
    // The decoder gives a strobe up to 10 samples after its address value: the next access's
    // strobe must fall later than that (idle time plus set-up of 10 samples or more). The idle
    // data bus differs from every value sent, so each value is a run of its own.
    const struct {
        CfTiming timing;
    } cases[] = {{{4, 8, 3, 6, 0xFFFF}}, {{1, 3, 1, 10, 0xFFFF}}, {{9, 20, 7, 30, 0xFF00}}};
    for (const auto& c : cases) {
        CfRun run(IdentifySequence(), c.timing);
        run.Confirm();
        ASSERT_EQ(run.RowNames(), (std::vector<std::string>{"Addr", "Data", "DataCmd", "AddrCmd", "Time"}));
        const std::vector<AtaAccess> model = ModelAtaAccesses(run.capture.edges->Source(), AtaBusLines{});
        const TextItemRow& registers = run.Row(3);
        ASSERT_EQ(registers.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            const std::string expected = (model[i].write ? "Write " : "Read ") + model[i].name;
            EXPECT_EQ(std::string(registers[i].Text), expected) << i;
            EXPECT_LE(registers[i].Start, model[i].fall) << i;
            EXPECT_GE(registers[i].End, model[i].rise) << i;
        }
        // Three intervals an access: address to strobe, strobe low, strobe to address change.
        const TextItemRow& timing = run.Row(4);
        ASSERT_EQ(timing.size(), 3 * model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(timing[3 * i].End, model[i].fall) << i;
            EXPECT_EQ(timing[3 * i + 1].Start, model[i].fall) << i;
            EXPECT_EQ(timing[3 * i + 1].End, model[i].rise) << i;
            EXPECT_EQ(std::string(timing[3 * i + 2].Text),
                      model[i].write ? "Write Data Keep Time" : "Read Data Keep Time");
        }
        // The data value kept over each access is the one the model read.
        for (const AtaAccess& access : model) {
            const LONGLONG middle = (access.fall + access.rise) / 2;
            const TextItemRow& data = run.Row(1);
            const auto held = std::find_if(
                data.begin(), data.end(), [middle](const TextItem& d) { return d.Start <= middle && middle <= d.End; });
            ASSERT_NE(held, data.end()) << access.fall;
            EXPECT_EQ(CCFAnalyzer::ParseHexDigits(held->Text), static_cast<int>(access.data)) << access.fall;
        }
    }
}

TEST(CfDecode, ValueRunsOfBusesWithOrWithoutGaps)
{
    // The address row is a chain of runs, one value each, read from the bus's channels (the lowest
    // becomes bit 0) at the run's first sample; the last run ends at the capture's last sample.
    const std::vector<std::vector<int>> addressChannels{{0, 1, 2, 3, 4}, {0, 2, 21}, {1, 3, 6, 20, 22}, {19, 20, 21}};
    for (const std::vector<int>& channels : addressChannels) {
        CfRun run(IdentifySequence(100));  // runs past a batch of the changes the decoder reads
        ChannelMask mask;
        for (int c : channels)
            mask.set(static_cast<size_t>(c));
        run.capture.buses[0].Mask = mask;
        run.Confirm();
        ASSERT_FALSE(run.RowNames().empty());
        ISampleSource& source = run.capture.edges->Source();
        const TextItemRow address = run.Row(0);
        EXPECT_GT(address.size(), 100u) << channels.size();
        EXPECT_EQ(address.front().Start, 0);
        EXPECT_EQ(address.back().End, source.GetEnd() - 1);
        for (size_t i = 0; i < address.size(); ++i) {
            const ChannelMask sample = source.GetSample(address[i].Start);
            int value = 0;
            for (size_t bit = 0; bit < channels.size(); ++bit)
                value |= sample.test(static_cast<size_t>(channels[bit])) ? 1 << bit : 0;
            EXPECT_EQ(CCFAnalyzer::ParseHexDigits(address[i].Text), value) << channels.size() << " " << i;
            if (i == 0) continue;
            EXPECT_EQ(address[i].Start, address[i - 1].End) << i;
            EXPECT_NE(address[i].Text, address[i - 1].Text) << i;
        }
    }
}

TEST(CfDecode, CommandsAndTheFirstDataTransfer)
{
    CfRun run(IdentifySequence(8));
    run.Confirm();
    run.RowNames();
    // IDENTIFY as the eighth access starts six accesses earlier; 8 data words are 16 bytes.
    const TextItemRow& commands = run.Row(2);
    EXPECT_EQ(Texts(commands), (std::vector<CString>{"IDENTIFY Command", "Read Data Length is 16 Bytes"}));
    EXPECT_EQ(commands[0].Start, run.Row(3)[1].Start);

    // As the seventh access it covers only its data value; a second data run is not measured;
    // a data bus whose upper lines are high names no command.
    std::vector<CfAccess> accesses = IdentifySequence(2);
    accesses.erase(accesses.begin());
    accesses.push_back({true, kCommand, 0xFFEC});
    accesses.push_back({false, kData, 1});
    CfRun seventh(accesses);
    seventh.Confirm();
    seventh.RowNames();
    EXPECT_EQ(Texts(seventh.Row(2)), (std::vector<CString>{"IDENTIFY", "Read Data Length is 4 Bytes"}));
    const TextItemRow& data = seventh.Row(1);
    const auto command = std::find_if(data.begin(), data.end(), [](const TextItem& d) { return d.Text == "EC"; });
    ASSERT_NE(command, data.end());
    EXPECT_EQ(seventh.Row(2)[0].Start, command->Start);
}

TEST(CfDecode, TheRowsShownFollowTheChecks)
{
    const struct {
        std::initializer_list<UINT> uncheck;
        std::vector<std::string> rows;
    } cases[] = {
        {{kShowAddress}, {"Data", "DataCmd", "AddrCmd", "Time"}},
        {{kShowData}, {"Addr", "DataCmd", "AddrCmd", "Time"}},
        {{kTiming, kCommandDecode}, {"Addr", "Data", "AddrCmd"}},
        {{kRegisterDecode}, {"Addr", "Data"}},
    };
    for (const auto& c : cases) {
        CfRun run(IdentifySequence());
        run.Confirm(c.uncheck);
        EXPECT_EQ(run.RowNames(), c.rows);
    }
    // Without command decoding the data row keeps every value run, the idle ones between accesses
    // too; with it, only those seen during the accesses.
    CfRun all(IdentifySequence()), kept(IdentifySequence());
    all.Confirm({kCommandDecode});
    kept.Confirm();
    all.RowNames();
    kept.RowNames();
    EXPECT_EQ(all.Row(1).front().Start, 0);
    EXPECT_EQ(all.Row(1).back().End, all.capture.edges->Source().GetEnd() - 1);
    EXPECT_GT(kept.Row(1).front().Start, 0);
}

// What a drawing shows, colours aside: each shape's kind, points, label and item.
std::vector<std::string> Shapes(const CDrawRecorder& recorder)
{
    std::vector<std::string> shapes;
    for (const DrawRecord& r : recorder.records) {
        std::string shape = std::to_string(r.kind) + " " + std::string(r.text) + " " + std::string(r.item.label) + " " +
                            std::to_string(r.item.start) + "-" + std::to_string(r.item.end) + ":";
        for (const POINT& p : r.points)
            shape += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        if (!r.points.empty() || r.kind == DrawRecord::kText)
            shape += " [" + std::to_string(r.rect.left) + "," + std::to_string(r.rect.right) + "]";
        shapes.push_back(shape);
    }
    return shapes;
}

TEST(CfDraw, AnyRangeDrawsAsTheWholeRowDrawnOverIt)
{
    // Draw looks only at the items near the range: the shapes must be those of the whole row.
    // The second capture's command row ends before its transfer-length item starts, so its ends
    // do not ascend.
    std::vector<CfAccess> commandLast{{false, kData, 0x1111}, {false, kData, 0x2222}, {true, kCommand, 0xEC}};
    for (const std::vector<CfAccess>& accesses : {IdentifySequence(), commandLast}) {
        CfRun run(accesses);
        run.Confirm();
        ASSERT_EQ(run.RowNames().size(), 5u);
        CCFAnalyzer& analyzer = run.plug.GetAnalyzer();
        const LONGLONG end = run.capture.edges->Source().GetEnd();
        for (int row = 0; row < analyzer.GetResultRowCount(); ++row) {
            const TextItemRow items = run.Row(row);
            for (LONGLONG first = -3; first < end + 5; first += 7)
                for (LONGLONG width : {LONGLONG{0}, LONGLONG{1}, LONGLONG{13}, LONGLONG{60}, 2 * end}) {
                    CDrawRecorder drawn, whole;
                    analyzer.SetDrawRecorder(&drawn);
                    analyzer.Draw(row, nullptr, 640, 25, 0, first, first + width);
                    analyzer.SetDrawRecorder(nullptr);
                    DrawItemRow(ItemBand{&whole, 640, 25, 0, first, first + width}, items, {}, 0,
                                analyzer.ResultRowStyle(row) == kCfFilled);
                    ASSERT_EQ(Shapes(drawn), Shapes(whole)) << "row " << row << ", " << first << " + " << width;
                }
        }
    }
}

TEST(CfDialog, OkWithoutBusesOrStrobesIsRefusedWithAMessage)
{
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        vyn::testkit::FakeDialogs boxes;
        CCFPlug plug(kCfFacadeBuild);
        plug.SetLanguage(language);
        CSignalBuilder signal(4);
        PlugCapture capture(signal.Build(10), 4);  // one-channel buses only
        plug.ShowSetup(&capture.info);
        ASSERT_EQ(boxes.Boxes().size(), 1u);  // at opening: no address or data bus
        bool confirmed = false;
        plug.SetConfirmedNotice([&] { confirmed = true; });
        Click(plug.SetupDialog(), IDOK);
        EXPECT_FALSE(confirmed);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(plug.GetAnalyzer().GetOutputRowCount(), 0);
    }
}

TEST(CfDialog, LocationsFollowTheChosenBusAndCancelKeepsTheAnalyzer)
{
    CfRun run(IdentifySequence());
    run.plug.SetLanguage(kPlugLanguageEnglish);
    run.plug.ShowSetup(&run.capture.info);
    CWnd& dialog = run.plug.SetupDialog();
    auto* address = static_cast<CComboBox*>(FindControl(dialog, kAddressBus));
    auto* location = static_cast<CComboBox*>(FindControl(dialog, kAddressLocation));
    EXPECT_EQ(address->GetCount(), 2);  // Addr and Data, both offered
    CString text;
    location->GetLBText(1, text);
    EXPECT_STREQ(text, "After Addr");
    address->SetCurSel(1);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kAddressBus, CBN_SELCHANGE), 0);
    location->GetLBText(0, text);
    EXPECT_STREQ(text, "Before Data");
    EXPECT_EQ(location->GetCurSel(), 1);  // the stored location stays chosen
    Click(dialog, IDCANCEL);
    EXPECT_EQ(run.plug.GetAnalyzer().GetOutputRowCount(), 0);
    run.Confirm();
    EXPECT_EQ(run.plug.GetAnalyzer().GetOutputRowPosition(0), 1);  // after bus 0
}

std::vector<BYTE> Store(CCFPlug& plug)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        plug.Serialize(&ar);
    }
    return file.Detach();
}

TEST(CfSection, RoundTripOlderVersionAndBoundedCounts)
{
    CfRun run(IdentifySequence());
    run.Confirm({kTiming});
    const std::vector<BYTE> bytes = Store(run.plug);
    CCFPlug loaded(kCfFacadeBuild);
    {
        CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&in, CArchive::load);
        ASSERT_TRUE(loaded.Serialize(&ar));
    }
    EXPECT_EQ(Store(loaded), bytes);
    PlugRowList rows{};
    ASSERT_TRUE(loaded.Analyze(&run.capture.info, &rows, &run.capture.edges->Source()));
    EXPECT_EQ(rows.Count, 4);  // no timing row

    // Version 0 has no locations: both stay after their buses.
    std::vector<BYTE> old = bytes;
    old[0] = 0;
    const size_t locations = 4 + 17 * 4 + 5 + 5;  // version, the 17 ints and the two names before them
    old.erase(old.begin() + static_cast<long>(locations), old.begin() + static_cast<long>(locations + 8));
    CCFPlug older(kCfFacadeBuild);
    {
        CMemFile in(old.data(), static_cast<UINT>(old.size()));
        CArchive ar(&in, CArchive::load);
        ASSERT_TRUE(older.Serialize(&ar));
    }
    EXPECT_EQ(static_cast<CCFDialog&>(older.SetupDialog()).setup.addressLocation, 1);
    EXPECT_EQ(static_cast<CCFDialog&>(older.SetupDialog()).setup.dataLocation, 1);

    // More colours than kinds: refused, the dialog's fields kept.
    std::vector<BYTE> bad = bytes;
    bad[locations - 8] = 9;  // the mark count
    CCFPlug refused(kCfFacadeBuild);
    CMemFile in(bad.data(), static_cast<UINT>(bad.size()));
    CArchive ar(&in, CArchive::load);
    EXPECT_THROW(refused.Serialize(&ar), CArchiveException);
    EXPECT_EQ(static_cast<CCFDialog&>(refused.SetupDialog()).setup.markCount, 0);
}

TEST(CfDialog, TemplatesFitAndPictures)
{
    CCFPlug plug(kCfFacadeBuild);
    ExpectTemplatesFit(AfxGetInstanceHandle(), {kCfSetupChinese, kCfSetupEnglish});
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) return;
    CfCapture capture(IdentifySequence());
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        plug.ShowSetup(&capture.info);
        const std::string path =
            std::string(folder) + "/cf-setup-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        EXPECT_TRUE(vyn::testkit::RenderToPng(plug.SetupDialog(), path.c_str()));
        plug.SetupDialog().ShowWindow(SW_HIDE);
    }
}

}  // namespace
