// plugrun reads a capture document through the document code: a saved capture of SPI words, opened
// again, decodes to the words sent, in the harness and through the command line; what is not a
// capture document is refused with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "DocumentCapture.h"
#include "IWavePane.h"
#include "PlugHost.h"
#include "SignalSynth.h"
#include "document/tests/DocumentHarness.h"
#include "platform/core/Process.h"

using namespace vyn::testing;

namespace {

const std::string kSpiPlug = std::string(VYN_PLUG_DIR) + "/SPI.plu";

// The synthesised capture as the fake analyzer's group 0, sample by sample.
FakeCapture SpiWords(const std::vector<SerialWord>& words)
{
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, {0, 1, 2, 3}, SerialTiming{}, words, 0);
    auto capture = signal.Build(end);
    FakeCapture fake;
    fake.groups.resize(1);
    for (LONGLONG n = 0; n < end; ++n)
        fake.groups[0].push_back(capture->Source().GetSample(n).Words[0]);
    return fake;
}

// What plugrun printed: the rows first, then one line per word: "<start>-<end> <row>: <text>".
void ExpectTheWordsSent(const std::string& printed)
{
    std::istringstream lines(printed);
    std::vector<std::string> rows;
    std::map<std::string, std::vector<std::string>> words;
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        const size_t colon = line.find(": ");
        if (line.rfind("row ", 0) == 0)
            rows.push_back(line.substr(colon + 2, line.find(" at ") - colon - 2));
        else if (space != std::string::npos && colon != std::string::npos)
            words[line.substr(space + 1, colon - space - 1)].push_back(line.substr(colon + 2));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"MOSI", "MISO"})) << printed;
    EXPECT_EQ(words["MOSI"], (std::vector<std::string>{"0x12", "0xAB", "0x5A"})) << printed;
    EXPECT_EQ(words["MISO"], (std::vector<std::string>{"0x34", "0xCD", "0xA5"})) << printed;
}

class DocumentRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakeDevices();
        FakeDeviceScript& s = Script("FakeA");
        s.buses = {MakeBus("CS", 1), MakeBus("CLK", 2), MakeBus("MOSI", 4), MakeBus("MISO", 8)};
        s.capture = SpiWords({{0x12, 0x34}, {0xAB, 0xCD}, {0x5A, 0xA5}});
        ASSERT_TRUE(host.CreateEx(0, nullptr, "view", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override { ResetFakeDevices(); }

    // A document of one capture, saved with the real display's section (and with the plug-in's
    // settings in its plug-in section, when one is given).
    std::string SaveCapture(ILogicPlug* plug = nullptr)
    {
        auto doc = harness.NewDocument();
        doc->Device()->VLI_ReadData();
        if (plug != nullptr) doc->SetPlugList(std::make_unique<COnePlugList>(*plug));
        std::unique_ptr<IWavePane> display(CreateWavePane(&host));
        doc->SetDisplay(display.get());
        const std::string path = harness.PathOf("spi.wvx");
        EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
        doc->SetDisplay(&harness.display);  // the real one goes first
        return path;
    }

    DocumentHarness harness;
    CWnd host;
};

TEST_F(DocumentRun, ASavedCaptureDecodesToTheWordsSent)
{
    const std::string path = SaveCapture();
    CDocumentCapture document;
    std::string error;
    ASSERT_TRUE(document.Open(path, &error)) << error;
    EXPECT_EQ(document.SampleRate(), 1e8);
    ASSERT_EQ(document.Buses().size(), 4u);
    EXPECT_STREQ(document.Buses()[2].Name, "MOSI");

    CPlugHost plug;
    ASSERT_TRUE(plug.Load(kSpiPlug)) << plug.Error();
    plug.SetCapture(document.Source(), document.End(), document.Buses(), document.SampleRate());
    ASSERT_TRUE(plug.Setup({{2035, "#1"}, {2030, "#3"}, {3001, "click"}})) << plug.Error();
    ASSERT_TRUE(plug.Analyze()) << plug.Error();
    std::map<std::string, std::vector<std::string>> words;
    for (const DecodedItem& item : plug.Items())
        words[plug.Rows().Rows[item.row].Name].push_back(item.text);
    EXPECT_EQ(words["MOSI"], (std::vector<std::string>{"0x12", "0xAB", "0x5A"}));
    EXPECT_EQ(words["MISO"], (std::vector<std::string>{"0x34", "0xCD", "0xA5"}));
}

// plugrun with the arguments, as a program of its own: its exit code and what it printed
// (standard error too, when asked).
std::pair<int, std::string> RunProgram(std::vector<std::string> argv, bool withErrors = false)
{
    if (withErrors) argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
    CProcess process;
    ProcessOptions options;
    options.argv = std::move(argv);
    options.pipeStdout = true;
    std::string printed;
    EXPECT_TRUE(process.Start(options)) << process.ErrorText().GetString();
    EXPECT_TRUE(process.Communicate("", &printed, 60'000)) << "plugrun did not end";
    EXPECT_TRUE(process.Wait(10'000));
    return {process.ExitCode(), printed};
}

// The program as a user runs it: its program folder is the installation that lists the fake
// analyzer, so a copy of it is placed there (the folder is where the executable itself lies).
// Documents are read by the module beside it: without it the run says what to build. Whether the
// settings come from the command line or from the document's plug-in section, the words decode as
// sent; the plug-in's defaults (no CS, mode 0, LSB first) would not.
TEST_F(DocumentRun, TheCommandLineDecodesASavedDocument)
{
    const std::vector<std::string> setup = {"--setup", "2035=#1", "--setup", "2030=#3", "--setup", "3001=click"};
    CPlugHost configured;  // the same settings by name: CS on bus 0, mode 3, MSB first
    ASSERT_TRUE(configured.Load(kSpiPlug)) << configured.Error();
    for (const auto& [field, value] : {std::pair{"chipSelectChoice", "1"}, {"mode", "3"}, {"bitOrder", "msb"}})
        ASSERT_TRUE(configured.SetSetting(field, value)) << configured.Error();
    const std::filesystem::path folder = harness.install.Folder();
    const std::filesystem::path runner = folder / "plugrun";
    std::filesystem::copy_file(VYN_PLUGRUN, runner);

    const auto [refused, said] = RunProgram({runner.string(), kSpiPlug, "--wvx", SaveCapture()}, true);
    EXPECT_EQ(refused, 1) << said;
    EXPECT_NE(said.find("plugrun: --wvx reads documents with plugrun_document.so beside plugrun, which did not load"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("build it with `ninja plugrun_document`"), std::string::npos) << said;

    std::filesystem::copy_file(VYN_PLUGRUN_DOCUMENT, folder / "plugrun_document.so");
    for (const bool settingsInDocument : {false, true}) {
        SCOPED_TRACE(settingsInDocument ? "the document's settings" : "the command line's settings");
        std::vector<std::string> argv = {runner.string(), kSpiPlug, "--wvx",
                                         SaveCapture(settingsInDocument ? &configured.Plug() : nullptr)};
        if (!settingsInDocument) argv.insert(argv.end(), setup.begin(), setup.end());
        const auto [exitCode, printed] = RunProgram(argv);
        EXPECT_EQ(exitCode, 0) << printed;
        ExpectTheWordsSent(printed);
    }
}

// A plug-in list as the program's host keeps one, of the plug-ins given, each with its own settings.
class CPlugsList final : public CPlugList {
public:
    explicit CPlugsList(std::vector<ILogicPlug*> plugs)
    {
        for (ILogicPlug* plug : plugs)
            m_entries.emplace_back(*plug);
    }

protected:
    std::vector<IPlugSectionEntry*> Entries() override
    {
        std::vector<IPlugSectionEntry*> entries;
        for (Entry& entry : m_entries)
            entries.push_back(&entry);
        return entries;
    }

private:
    struct Entry final : IPlugSectionEntry {
        explicit Entry(ILogicPlug& p) : plug(p) {}
        CString GetId() override
        {
            char id[kPlugTextSize] = {};
            plug.GetId(id);
            return id;
        }
        int MeasureSettings() override { return 0; }  // the section measures what it writes
        BOOL SerializeSettings(CArchive& ar) override { return plug.Serialize(&ar); }
        void SetUsed() override {}
        ILogicPlug& plug;
    };
    std::vector<Entry> m_entries;
};

// A document that holds the settings of other plug-ins than the one run: plugrun says once, in the
// user's language, that it keeps them and does not run them. They are installed: none is called
// missing, and the application's name is not said twice. A document without the settings of the
// plug-in run says so, in the user's language too.
TEST_F(DocumentRun, TheOtherPlugInsOfADocumentAreSaidToBeKeptNotMissing)
{
    CPlugHost spi, i2c, clock;
    for (auto [host, file] : {std::pair{&spi, "/SPI.plu"}, {&i2c, "/I2C.plu"}, {&clock, "/Clockline.plu"}})
        ASSERT_TRUE(host->Load(std::string(VYN_PLUG_DIR) + file)) << host->Error();
    const std::filesystem::path folder = harness.install.Folder();
    const std::filesystem::path runner = folder / "plugrun";
    std::filesystem::copy_file(VYN_PLUGRUN, runner);
    std::filesystem::copy_file(VYN_PLUGRUN_DOCUMENT, folder / "plugrun_document.so");
    auto save = [&](const char* name, std::vector<ILogicPlug*> plugs) {
        auto doc = harness.NewDocument();
        doc->Device()->VLI_ReadData();
        doc->SetPlugList(std::make_unique<CPlugsList>(std::move(plugs)));
        std::unique_ptr<IWavePane> display(CreateWavePane(&host));
        doc->SetDisplay(display.get());
        const std::string path = harness.PathOf(name);
        EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
        doc->SetDisplay(&harness.display);
        return path;
    };
    const std::string three = save("three.wvx", {&i2c.Plug(), &spi.Plug(), &clock.Plug()});
    const std::string others = save("others.wvx", {&i2c.Plug(), &clock.Plug()});

    struct Case {
        const char* lang;
        std::string path, said;
    } cases[] = {
        {"C", three, three + " also holds the settings of IIC, CLK; plugrun runs only the plug-in given"},
        {"en_GB.UTF-8", three, three + " also holds the settings of IIC, CLK; plugrun runs only the plug-in given"},
        {"zh_CN.UTF-8", three, three + " 还保存了插件 IIC, CLK 的设置；plugrun 只运行所给的插件"},
        {"C", others, others + " keeps no settings for this plug-in; it decodes with its defaults"},
        {"zh_CN.UTF-8", others, others + " 没有保存此插件的设置；插件按其默认设置解码。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.path);
        const auto [exitCode, printed] =
            RunProgram({"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", std::string("LANG=") + c.lang, runner.string(),
                        kSpiPlug, "--wvx", c.path, "--items"},
                       true);
        EXPECT_EQ(exitCode, 0) << printed;
        const size_t at = printed.find(c.said);
        EXPECT_NE(at, std::string::npos) << printed;
        EXPECT_EQ(printed.find(c.said, at + 1), std::string::npos) << "said twice: " << printed;
        for (const char* untrue : {"没有安装", "not installed", "plugrun: plugrun"})
            EXPECT_EQ(printed.find(untrue), std::string::npos) << untrue << " in " << printed;
        if (std::string(c.lang).rfind("zh", 0) == 0) {
            EXPECT_EQ(printed.find("plugrun: "), std::string::npos) << "English in " << printed;
        }
    }
}

// Reading a document hands the plug-in given the settings the document keeps for it.
TEST_F(DocumentRun, TheDocumentsSettingsForThePluginAreTaken)
{
    CPlugHost configured;
    ASSERT_TRUE(configured.Load(kSpiPlug)) << configured.Error();
    ASSERT_TRUE(configured.SetSetting("mode", "3")) << configured.Error();
    const std::string path = SaveCapture(&configured.Plug());
    CPlugHost plug;
    ASSERT_TRUE(plug.Load(kSpiPlug)) << plug.Error();
    // The value on the settings list's line "mode<TAB>kind<TAB>value".
    auto mode = [&plug] {
        std::string lines;
        EXPECT_TRUE(plug.ListSettings(&lines));
        std::istringstream list(lines);
        for (std::string line; std::getline(list, line);)
            if (line.rfind("mode\t", 0) == 0) return line.substr(line.rfind('\t') + 1);
        return std::string();
    };
    EXPECT_EQ(mode(), "0");  // the default before
    CDocumentCapture document;
    std::string error;
    ASSERT_TRUE(document.Open(path, &error, &plug.Plug())) << error;
    EXPECT_TRUE(document.PlugSettingsRead());
    EXPECT_EQ(mode(), "3");

    CDocumentCapture without;
    ASSERT_TRUE(without.Open(SaveCapture(), &error, &plug.Plug())) << error;
    EXPECT_FALSE(without.PlugSettingsRead());
}

TEST_F(DocumentRun, WhatIsNoCaptureDocumentIsRefused)
{
    const std::string missing = harness.PathOf("missing.wvx");
    const std::string garbage = harness.PathOf("garbage.wvx");
    WriteBytes(garbage, {0x00, 0x30, 0x00, 0x00, 0x01});
    for (const std::string& path : {missing, garbage}) {
        CDocumentCapture document;
        std::string error;
        EXPECT_FALSE(document.Open(path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

}  // namespace
