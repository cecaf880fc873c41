// The SDQ plug-in on generated transactions, checked against a small model of the line coding
// (no public SDQ decoder exists); its settings record and its dialog.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "SdqPlug.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/OneWireSignal.h"

using namespace sdq_ids;

namespace {

using Texts = std::vector<std::string>;
constexpr int kProgramPulse = -1;

std::unique_ptr<CEdgeCapture> Transactions(const std::vector<std::vector<int>>& transactions)
{
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), 1);
    for (const auto& bytes : transactions) {
        line.Reset();
        for (int byte : bytes) {
            if (byte == kProgramPulse)
                line.Pulse(5, 320);
            else
                line.Bytes({static_cast<unsigned>(byte)});
        }
        line.Idle();
    }
    line.Close();
    return signal.Build(line.Position());
}

struct SdqRun {
    explicit SdqRun(const std::vector<std::vector<int>>& transactions) : capture(Transactions(transactions), 1) {}
    BOOL Analyze()
    {
        rows = {};
        return capture.Analyze(plug, rows);
    }
    Texts TextsOf()
    {
        Texts texts;
        for (const DecodedItem& item : PlugCapture::Items(plug))
            texts.push_back(item.text.empty() ? "[packet]" : item.text);
        return texts;
    }
    PlugCapture capture;
    CSDQPlug plug;
    PlugRowList rows{};
};

// The line coding alone, from the bus's definition: after each reset and presence, every slot is
// a bit, 1 when its low lasts under 15 us, bytes least significant bit first; a program pulse
// (a low followed by a high of 300 us or more) is no bit.
std::vector<std::vector<int>> ModelBytes(CEdgeCapture& capture)
{
    std::vector<std::vector<int>> transactions;
    ISampleSource& source = capture.Source();
    LONGLONG position = 0;
    std::vector<LONGLONG> edges;
    ChannelMask mask;
    mask.set(0);
    for (LONGLONG previous = -1; position != previous;) {
        previous = position;
        source.NextChange(&position, mask);
        if (position != previous) edges.push_back(position);
    }
    int bits = 0, byte = 0;
    bool presence = false;
    for (size_t i = 0; i + 2 < edges.size(); i += 2) {  // edges alternate fall, rise from the idle high
        const LONGLONG low = edges[i + 1] - edges[i];
        const LONGLONG high = edges[i + 2] - edges[i + 1];
        if (low >= 480 || presence) {  // a reset, then its presence pulse
            if (low >= 480) transactions.emplace_back();
            presence = low >= 480;
            bits = byte = 0;
            continue;
        }
        if (high >= 300 && low < 15) continue;  // a program pulse
        if (transactions.empty()) continue;
        byte |= (low < 15 ? 1 : 0) << bits;
        if (++bits == 8) {
            transactions.back().push_back(byte);
            bits = byte = 0;
        }
    }
    return transactions;
}

TEST(SdqDecode, ReadStatusIsOnePacketOfFifteenItems)
{
    SdqRun run({{0xCC, 0xAA, 0x00, 0x00, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x22}});
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.TextsOf(), (Texts{"[packet]", "Reset", "Presence Detect", "Skip ID", "Read Status", "Address:0x0",
                                    "CRC:0x11", "Data:0x1", "Data:0x2", "Data:0x3", "Data:0x4", "Data:0x5", "Data:0x6",
                                    "Data:0x7", "Data:0x8", "CRC:0x22"}));
    // Seven data bytes before the next reset: no packet at all.
    SdqRun cut({{0xCC, 0xAA, 0x00, 0x00, 0x11, 1, 2, 3, 4, 5, 6, 7}});
    EXPECT_FALSE(cut.Analyze());
    EXPECT_TRUE(cut.TextsOf().empty());
}

TEST(SdqDecode, AddressCountsTheDataAndWritesCarryProgramPulses)
{
    const std::vector<std::vector<int>> transactions = {
        // Write Memory at 0x7E: two rounds of data, CRC, program pulse, data read back.
        {0xCC, 0x0F, 0x7E, 0x00, 0xAB, 0xCD, kProgramPulse, 0xAB, 0x10, 0x20, kProgramPulse, 0x10},
        // Read ID, then the Profile command with its constant 0x55.
        {0x33, 0x01, 1, 2, 3, 4, 5, 6, 0x77, 0x99, 0x55},
        // Read Memory at 0x7F: "128-Addr.value" gives one data byte.
        {0xCC, 0xF0, 0x7F, 0x00, 0x01, 0x42, 0x02},
        // Profile answering another value than 0x55 fails the packet.
        {0xCC, 0x99, 0x54},
    };
    SdqRun run(transactions);
    ASSERT_TRUE(run.Analyze());
    const Texts texts = run.TextsOf();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Program Pulse"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "[packet]"), 3);
    EXPECT_EQ(texts.back(), "CRC:0x2");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Profile:0x55"), texts.end());

    // Every value agrees with the model of the line coding (the address is two bytes).
    std::vector<int> mine;
    for (const DecodedItem& item : PlugCapture::Items(run.plug)) {
        if (item.text.empty() || item.text == "Reset" || item.text == "Presence Detect" || item.text == "Program Pulse")
            continue;
        mine.push_back(item.value & 0xFF);
        if (item.text.rfind("Address:", 0) == 0) mine.push_back(item.value >> 8);
    }
    std::vector<int> model;
    std::vector<std::vector<int>> bytes = ModelBytes(*run.capture.edges);
    bytes.pop_back();  // the last transaction is not a packet
    for (const auto& transaction : bytes)
        model.insert(model.end(), transaction.begin(), transaction.end());
    EXPECT_EQ(mine, model);
}

TEST(SdqSettings, RoundTripAndOnlyVersionOne)
{
    ExpectSettingsRoundTrip<CSDQSettings>();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 3 << 1 << 2 << CString("Out") << 0;
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CSDQSettings settings;
    EXPECT_FALSE(settings.Serialize(ar));
    EXPECT_EQ(settings.busIndex, 0);
}

TEST(SdqPlug, TextsNoTriggerAndTheDialogInBothLanguages)
{
    CSDQPlug plug;
    char text[kPlugTextSize];
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.0");
    plug.GetDescription(text);
    EXPECT_STREQ(text, "SDQ");
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
    CString program;
    EXPECT_FALSE(plug.BuildTriggerProgram(&program));

    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    SdqRun run(std::vector<std::vector<int>>{{0xCC}});
    run.capture.buses = OneBusPerChannel(2);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        run.plug.SetLanguage(language);
        vyn::testkit::ModalDriver modal;
        CString caption;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->SetCurSel(1);
            vyn::testkit::SetText(dialog, kName, "SDQ out");
            vyn::testkit::Click(dialog, kDecimal);
            vyn::testkit::Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(run.plug.ShowSetup(&run.capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "SDQ设置" : "SDQ Setup");
        EXPECT_EQ(run.plug.GetSettings().rowPosition, 1);
        EXPECT_STREQ(run.plug.GetSettings().rowName, "SDQ out");
        EXPECT_EQ(run.plug.GetSettings().displayFormat, 1);
    }
}

TEST(SdqPlug, Pictures)
{
    SdqRun run(std::vector<std::vector<int>>{{0xCC}});
    SaveSetupPictures(run.plug, &run.capture.info, "sdq");
}

}  // namespace
