// The SPI plug-in set up as a user sets it up, in its own settings dialog: the row it reports lands
// in the display where that dialog said.
#include <gtest/gtest.h>

#include <filesystem>

#include "PlugToolAccess.h"
#include "WaveRowFields.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/UiTestKit.h"
#include "plughost/PlugHost.h"
#include "plughost/PlugRows.h"
#include "testing/CaptureFixture.h"
#include "testing/FakeInstallation.h"
#include "testing/StubWavePane.h"

namespace fs = std::filesystem;
using vyn::testing::FakeInstallation;
using vyn::testing::StubWavePane;

namespace {

// The SPI settings dialog's MOSI row: its data bus and its place beside that bus.
constexpr UINT kSpiMosiBus = 20141, kSpiMosiPosition = 20161;

// SPI words in mode 0, MSB first: chip select (channel 0) low while they go, the clock (channel
// 1) rising in the middle of each bit on MOSI (channel 2); eight samples a bit.
SmallCapture SpiWords(const std::vector<DWORD>& words)
{
    constexpr DWORD kCs = 0x1, kSck = 0x2, kMosi = 0x4;
    std::vector<FakeGroupData::Run> runs = {{0, kCs}};
    LONGLONG at = 8;
    for (const DWORD word : words) {
        for (int bit = 7; bit >= 0; --bit) {
            const DWORD mosi = ((word >> bit) & 1) != 0 ? kMosi : 0;
            runs.push_back({at, mosi});
            runs.push_back({at + 4, mosi | kSck});
            at += 8;
        }
    }
    runs.push_back({at, kCs});
    return SmallCapture(std::move(runs), at + 8);
}

class BusRow final : public CWaveRowFields {
public:
    explicit BusRow(const CString& name) : CWaveRowFields(kWaveRowBus, name) {}
    int Draw(CDC*, int, LONGLONG, LONGLONG) override { return 0; }
};

void SetSettings(CPlugEntry& entry, const std::vector<std::pair<const char*, const char*>>& fields)
{
    CDynamicLibrary library;
    ASSERT_TRUE(library.Open(entry.Path()));
    auto set = reinterpret_cast<SetPlugSettingProc>(library.Symbol(kSetPlugSettingSymbol));
    ASSERT_NE(set, nullptr);
    for (const auto& [field, value] : fields) {
        char why[512] = {};
        EXPECT_EQ(set(entry.Plug(), field, value, why, sizeof why), 1) << field << ": " << why;
    }
}

TEST(PlugRowPlace, TheRowGoesBesideTheBusTheSettingsDialogNamed)
{
    FakeInstallation install({});
    const fs::path plugFolder = install.MakeFolder("Plug");
    fs::copy_file(fs::path(VYN_PLUG_DIR) / "SPI.plu", plugFolder / "SPI.plu");
    CPlugHost host;
    ASSERT_TRUE(host.Discover());
    ASSERT_EQ(host.GetCount(), 1);
    CPlugEntry& spi = host.GetEntry(0);

    // The document's buses in the order they were made, shown in that order.
    const BusArray buses = {SmallCapture::Bus("MyBus0", {0, 1, 2, 3}), SmallCapture::Bus("SCK", {1}),
                            SmallCapture::Bus("CS", {0}), SmallCapture::Bus("MOSI", {2}),
                            SmallCapture::Bus("MISO", {3})};
    SmallCapture capture = SpiWords({0x12, 0x34, 0x56, 0x78, 0x9A});
    const PlugCaptureInfo& info = host.BuildCaptureInfo(buses, capture.source, 1e6f);
    // The MOSI row starts on the wrong bus (CS); the MISO row is not wanted.
    SetSettings(spi, {{"chipSelectChoice", "3"},
                      {"clockBus", "1"},
                      {"mosiBus", "2"},
                      {"mosiPosition", "2"},
                      {"misoUsed", "0"},
                      {"bitOrder", "msb"}});

    // The user moves the MOSI row's bus one down to MOSI, then its place to the list's second entry.
    vyn::testkit::ModalDriver driver;
    std::vector<CString> places;
    driver.Then([&](CWnd& dialog) -> INT_PTR {
        vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, kSpiMosiBus), VK_DOWN);
        places = vyn::testkit::ComboTexts(dialog, kSpiMosiPosition);
        vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, kSpiMosiPosition), VK_DOWN);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(spi.Plug()->ShowSetup(&info));
    ASSERT_EQ(places.size(), 2u);
    for (const CString& place : places)  // before and after the bus now chosen, not the one before
        EXPECT_TRUE(place.Find("MOSI") >= 0 && place.Find("CS") < 0) << place.GetString();

    StubWavePane pane;
    for (int b = 0; b < static_cast<int>(buses.size()); ++b)
        pane.InsertRow(b, new BusRow(buses[static_cast<size_t>(b)].Name));
    pane.inserted.clear();
    InsertPlugRows(host, info, capture.source, pane);
    ASSERT_EQ(pane.inserted.size(), 1u);
    EXPECT_EQ(pane.inserted[0].name, "MOSI");
    EXPECT_EQ(pane.inserted[0].position, 4);  // behind MOSI, the fourth bus row
}

}  // namespace
