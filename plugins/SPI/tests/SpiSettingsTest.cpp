// The settings record's archive form: byte for byte, version 1 only, damage changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "SpiFixture.h"
#include "SpiPlug.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/StatusNotice.h"

namespace {

std::vector<BYTE> Stored(CSpiSettings& settings)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(settings.Serialize(ar));
    }
    const auto length = static_cast<size_t>(file.GetLength());
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

BOOL Loaded(const std::vector<BYTE>& bytes, CSpiSettings& settings)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return settings.Serialize(ar);
}

TEST(SpiSettings, DefaultsInTheirArchiveOrder)
{
    CSpiSettings defaults;
    const std::vector<BYTE> bytes = Stored(defaults);
    // version 1, CS choice 0, clock 1, MOSI 2, MISO 3, positions 2 and 3, then "MOSI", "MISO".
    const std::vector<BYTE> head = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,   0,   2,   0,   0, 0,   3,   0,   0,
                                    0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 'M', 'O', 'S', 'I', 4, 'M', 'I', 'S', 'O'};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // 19 ints after the version and 5 strings ("MOSI", "MISO", the CSV path, and the empty text).
    // The CSV file defaults to SPI.csv in the user's documents folder.
    EXPECT_EQ(defaults.csvPath, vyn::DefaultDocumentPath("E:\\SPI.csv"));
    EXPECT_EQ(defaults.csvPath.Right(8), "/SPI.csv");
    const auto pathBytes = static_cast<size_t>(defaults.csvPath.GetLength());
    ASSERT_LT(pathBytes, 255u);  // one length byte
    EXPECT_EQ(bytes.size(), 4u + 19 * 4 + (1 + 4) + (1 + 4) + (1 + pathBytes) + 1);
}

TEST(SpiSettings, RoundTripsByteForByte)
{
    CSpiSettings s;
    s.chipSelectChoice = 3, s.clockBus = 7, s.mosiName = "主机输出", s.mode = kSpiMode2, s.frameLength = 12;
    s.triggerText = "0x1F", s.frameNumber = 9, s.csvPath = "/tmp/spi words.csv", s.misoColour = 0x123456;
    const std::vector<BYTE> first = Stored(s);
    CSpiSettings loaded;
    ASSERT_TRUE(Loaded(first, loaded));
    EXPECT_EQ(Stored(loaded), first);
    EXPECT_EQ(loaded.mosiName, "主机输出");
    EXPECT_EQ(loaded.frameLength, 12);
}

TEST(SpiSettings, OtherVersionsAndDamagedRecordsChangeNothing)
{
    CSpiSettings s;
    s.clockBus = 5;
    std::vector<BYTE> bytes = Stored(s);
    CSpiSettings target;
    target.clockBus = 9;
    bytes[0] = 2;  // version 2
    EXPECT_FALSE(Loaded(bytes, target));
    EXPECT_EQ(target.clockBus, 9);
    bytes[0] = 1;
    bytes.resize(bytes.size() - 6);  // cut inside the record
    EXPECT_FALSE(Loaded(bytes, target));
    EXPECT_EQ(target.clockBus, 9);
}

TEST(SpiSettings, PlugSerializeAppliesLoadedSettings)
{
    CSpiSettings s;
    s.clockBus = 6;
    const std::vector<BYTE> bytes = Stored(s);
    CSpiPlug plug;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(plug.Serialize(&ar));
    EXPECT_EQ(plug.Decoder().clock.busIndex, 6);
}

TEST(SpiSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CSpiSettings>();
    ExpectFormNamesItsFields<CSpiSettings>();
}

// Records that used to reach integer overflows in the trigger builder, the decoder and the value
// text: each is refused on loading and leaves the plug-in's record as it was.
TEST(SpiSettings, RecordsThatOverflowedAreRefused)
{
    struct Case {
        const char* what;
        int CSpiSettings::*field;
        int value;
    } cases[] = {
        {"frame length whose record count overflows", &CSpiSettings::frameLength, 715827882},
        {"negative frame length", &CSpiSettings::frameLength, -715827884},
        {"frame length near INT_MAX", &CSpiSettings::frameLength, INT_MAX},
        {"chip-select choice INT_MIN", &CSpiSettings::chipSelectChoice, INT_MIN},
        {"negative clock bus", &CSpiSettings::clockBus, -1},
        {"row position INT_MAX", &CSpiSettings::mosiPosition, INT_MAX},
        {"mode 4", &CSpiSettings::mode, 4},
        {"display format 7", &CSpiSettings::displayFormat, 7},
    };
    for (const Case& c : cases) {
        CSpiSettings crafted;
        crafted.*c.field = c.value;
        CSpiPlug plug;
        std::vector<BYTE> bytes = Stored(crafted);
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_FALSE(plug.Serialize(&ar)) << c.what;
        EXPECT_EQ(plug.GetSettings().*c.field, CSpiSettings().*c.field) << c.what;
    }
}

// A document names the CSV file; opening it must not write that file until the user has confirmed
// the settings in this run. The record itself loads unchanged.
TEST(SpiSettings, ACsvPathFromADocumentWaitsForTheUser)
{
    vyn::testkit::TempFolder folder;
    const std::string target = folder / "from-document.csv";
    CSpiSettings crafted;
    crafted.saveCsv = 1;
    crafted.csvPath = target.c_str();
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, {}, {{0x12, 0x34}, {0x56, 0x78}}, 0);
    SpiCapture capture(signal.Build(end));
    CSpiPlug plug;
    std::vector<BYTE> bytes = Stored(crafted);
    {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(plug.Serialize(&ar));
    }
    std::vector<CString> notices;
    vyn::ui::SetStatusNoticeReceiver([&](const CString& text) { notices.push_back(text); });
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    vyn::ui::SetStatusNoticeReceiver({});
    EXPECT_EQ(plug.LastExport(), ExportState::kWaitingForConfirmation);
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(notices.size(), 1u);  // the user is told why no file appears
    EXPECT_NE(notices[0].Find(target.c_str()), -1) << notices[0].GetString();
    EXPECT_EQ(Stored(plug.GetSettings()), bytes);  // kept for the next save

    vyn::testkit::ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(plug.LastExport(), ExportState::kWritten);
    EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
