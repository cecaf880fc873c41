// The Epp plug-in around its decoder: the settings record, the dialog (baud rate, row position),
// the CSV export and its file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EppFixture.h"
#include "KitChecks.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace epp_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// The first 24 bytes are compared literally, so a field added, moved or resized among them fails
// here. They end with the first colour, stored little-endian as 0, 0x66, 0, 0.
TEST(EppSettings, TheRecordInItsArchiveOrderAndBaudRatesBelowOneRefused)
{
    CEppSettings s;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CEppSettings::Fields(), &s);
    // version, bus, row position, "Epp", format, seven colours, baud rate, data length, export, path.
    const std::vector<BYTE> head{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 'E', 'p', 'p', 0, 0, 0, 0, 0, 0x66, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(s.csvPath, vyn::DefaultDocumentPath("E:\\Epp.csv"));  // Epp.csv in the documents folder
    // Four ints (version, bus, row position, format), the counted "Epp", seven colours, three more
    // ints and the path behind one length byte: 61 bytes plus the path's characters. One length
    // byte is enough only below 255 characters.
    EXPECT_EQ(bytes.size(), 4u * 4 + 4 + 7 * 4 + 4 * 3 + (1 + static_cast<size_t>(s.csvPath.GetLength())));
    for (int baud : {0, -9600}) {
        CEppSettings bad;
        bad.baudRate = baud;
        CEppSettings kept;
        EXPECT_FALSE(kit_checks::LoadRecord(kit_checks::StoreRecord(CEppSettings::Fields(), &bad), kept)) << baud;
        // A refused load leaves the default in place.
        EXPECT_EQ(kept.baudRate, 9600);
    }
    ExpectSettingsRoundTrip<CEppSettings>();
    ExpectFormNamesItsFields<CEppSettings>();
}

TEST(EppDialogs, ABaudRateBelowOneIsRefusedOnOk)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    vyn::testkit::FakeDialogs boxes;
    CEppPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kBaudRate, "0");
        Click(dialog, IDOK);  // refused: the dialog stays open for the next value
        vyn::testkit::SetText(dialog, kBaudRate, "19200");
        static_cast<CComboBox*>(FindControl(dialog, kBus))->SetCurSel(2);
        static_cast<CComboBox*>(FindControl(dialog, kPosition))->SetCurSel(1);  // after the bus
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    // One box for two clicks on OK: 0 is refused with a message, 19200 passes without one.
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // the reason
    EXPECT_EQ(plug.GetSettings().baudRate, 19200);
    // The list entry is not stored as it stands: entry 1 with bus 2 chosen gives row position 3.
    EXPECT_EQ(plug.GetSettings().rowPosition, 3);
}

TEST(EppDialogs, TemplatesFitTheScreen)
{
    CEppPlug plug;  // registers the templates
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(EppDialogs, Pictures)
{
    CEppPlug plug;
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    SaveSetupPictures(plug, &capture.info, "epp");
}

TEST(EppExport, InformationAndCrcCharactersBecomeCsvLines)
{
    vyn::testkit::TempFolder folder;
    CSignalBuilder signal(1);
    // At 1 MHz a bit at 9600 baud lasts about 104.17 samples; the fraction is passed on, not
    // rounded away.
    const LONGLONG end = AddEppFrame(signal, {1e6 / 9600}, {0x12, 0x34, 0xAB, 0xCD}, false, 0);
    // A name ending in .csv is used as given, while .CSV still gets .csv added: the extension is
    // compared by case.
    for (const auto& [given, written] : {std::pair{"frames.csv", "frames.csv"}, {"frames.CSV", "frames.CSV.csv"}}) {
        EppCapture capture(signal.Build(end + 500));
        CEppPlug plug;
        plug.GetSettings().baudRate = 9600;
        // Two of the four characters are information, which leaves 0xAB and 0xCD to be exported as
        // CRC.
        plug.GetSettings().dataLength = 2;
        plug.GetSettings().saveCsv = 1;
        plug.GetSettings().csvPath = (folder / given).c_str();
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        EXPECT_EQ(rows.Count, 1);
        const std::string text = vyn::testkit::ReadFileText(folder / written);
        EXPECT_EQ(text.rfind("Time,Data,Type\r\n", 0), 0u) << given;
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The header and four characters. getline drops only the line feed, so the \r in the
        // searches below pins the type as the last column; the time is not checked.
        ASSERT_EQ(lines.size(), 5u) << text;
        EXPECT_NE(lines[1].find(",0x12,INFO\r"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(",0x34,INFO\r"), std::string::npos) << lines[2];
        EXPECT_NE(lines[3].find(",0xAB,CRC\r"), std::string::npos) << lines[3];
        EXPECT_NE(lines[4].find(",0xCD,CRC\r"), std::string::npos) << lines[4];
    }
}

TEST(EppExport, FewerThanTwoItemsGiveNoRow)
{
    CSignalBuilder signal(1);
    // The line stays high for all 5000 samples, so no edge begins a character.
    signal.Set(0, 0, true);
    EppCapture capture(signal.Build(5000));
    CEppPlug plug;
    PlugRowList rows{};
    EXPECT_FALSE(capture.Analyze(plug, rows));
}

}  // namespace
