// Triggers through the program's own path, on every simulated analyzer: the trigger set on its
// page of the setup sheet and confirmed with OK (or typed into the trigger-text dialog), the
// document, the acquisition thread, the driver (with the stand-in trigger compiler where the
// analyzer takes text) and the simulated analyzer's own traffic. Each trigger either fires at
// its event, as the captured samples around the document's trigger position show, or is refused
// at OK with the reason in the program's language (Chinese or English: the analyzers take turns);
// a trigger whose event the traffic never holds (a value that never comes, a queue whose values
// never come in a row, an address no one writes) runs without firing, and one that asks for what
// never comes is refused wherever it is offered.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "PlugToolAccess.h"
#include "acquisition/tests/RecordingHost.h"
#include "acquisition/tests/ThreadHarness.h"
#include "commands/RunCommands.h"
#include "document/VynTraceDoc.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/gen2/common/ProgressDialog.h"
#include "drivers/gen2/common/SettingsPage.h"
#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
#include "drivers/sim/SignalGenerator.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "plughost/PlugHost.h"
#include "plugins/I2C/IICIds.h"
#include "setup/SetupSheet.h"
#include "setup/tests/SheetDriving.h"
#include "triggeredit/TriggerCheckWait.h"
#include "triggeredit/TriggerEditStrings.h"
#include "triggeredit/TriggerRootDlg.h"

using namespace vyn::testing;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kRunQuietlyMs = 60000;
constexpr DWORD kNoEventMs = 2500;  // a run on a trigger whose event never comes, before Stop

// The simulator's traffic (drivers/sim/SignalGenerator.h).
constexpr int kScl = 9, kSda = 10, kToggle = 16;  // a clock of 1000 ticks; every analyzer has it
constexpr int kSerial = 15;                       // UART frames: no LIN break ever
// SPI mode 0, most significant bit first: frames of the words 0x9F, 0x00, 0x55 on MOSI.
constexpr int kCs = 11, kSck = 12, kMosi = 13;
// The slow counter's low seven bits (channels 17-23, on every analyzer): one count per 4096 ticks,
// so each value holds for several samples and 1, 2, 3 come in a row once a round.
constexpr int kSlowCounter = 17;
constexpr DWORD kSlowMask = 0x7Fu << kSlowCounter;

struct Analyzer {
    const char* model;
    const char* library;
    const char* imageFolder;  // below Hardware, where the driver keeps its images
    bool english;             // the program runs in English (else Chinese): both languages are seen
};

const Analyzer kAnalyzers[] = {
    {"QX5532", "libQX5532.so", nullptr, false},   {"QX4632", "libQX4632.so", nullptr, true},
    {"QX4124", "libQX4124.so", nullptr, false},   {"QX7134", "libQX7134.so", "QX7134", true},
    {"QXK4164", "libDemo.so", "QXK4164", false},  {"QXK8322A", "libQXK8322A.so", "QXK8321", true},
    {"QX8351", "libQX8351.so", "QXK8321", false},
};

// The program's texts in English, as the user's choice of English loads them.
void UseEnglishProgram(const fs::path& programFolder)
{
    std::ofstream joined(programFolder / "English.lang");
    for (const char* part : {"setup", "triggeredit", "document", "plughost"})
        joined << std::ifstream(std::string(VYN_SOURCE_DIR "/app/") + part + "/English.lang").rdbuf() << "\n";
    joined.close();
    CString error;
    EXPECT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), (programFolder / "English.lang").c_str(), &error))
        << error.GetString();
    SetProgramCodePage(1252);
}

extern "C" int VynSimAttach(const char* names);  // the simulator library's own export

// The model on the simulated bus with the traffic (the QX7134's, the QXK4164's and the second
// generation's keep the simulator's own; the QXK4164's model stays with the simulator library).
std::shared_ptr<void> AttachSimulated(const std::string& model,
                                      const vynsim::SignalGenerator& traffic = vynsim::SignalGenerator::Default())
{
    if (model == "QX7134") return vynsim::CQX7134Model::Attach();
    if (model == "QXK4164") return VynSimAttach("QXK4164") == 1 ? std::make_shared<int>(0) : nullptr;
    if (model == "QXK8322A") return vynsim::CGen2Model::Attach(vynsim::Gen2Board::QXK8322A);
    if (model == "QX8351") return vynsim::CGen2Model::Attach(vynsim::Gen2Board::QX8351);
    if (model == "QX4124") return vynsim::CQX4100Model::Attach("QX4124", 0, traffic);
    auto qx5200 = vynsim::CQX5200Model::Attach(model.c_str(), 0, traffic);
    if (qx5200) qx5200->SetSamplesPerPoll(65536);
    return qx5200;
}

bool Bit(DWORD sample, int channel) { return ((sample >> channel) & 1u) != 0; }

// ---- what the captured samples show at the trigger ----------------------------------------------

using Samples = std::vector<DWORD>;

// Where `found` holds nearest to the trigger position t (within `slack` samples), or nothing.
std::optional<long> NearestTo(const Samples& s, long t, long slack, const std::function<bool(long)>& found)
{
    for (long d = 0; d <= slack; ++d)
        for (long at : {t - d, t + d})
            if (at >= 1 && at < long(s.size()) && found(at)) return at - t;
    return std::nullopt;
}

bool Rises(const Samples& s, long at, int channel)
{
    return !Bit(s[size_t(at - 1)], channel) && Bit(s[size_t(at)], channel);
}

bool Falls(const Samples& s, long at, int channel)
{
    return Bit(s[size_t(at - 1)], channel) && !Bit(s[size_t(at)], channel);
}

DWORD SlowCount(DWORD sample) { return (sample & kSlowMask) >> kSlowCounter; }

bool StartAt(const Samples& s, long at)
{
    return Bit(s[size_t(at - 1)], kScl) && Bit(s[size_t(at - 1)], kSda) && Bit(s[size_t(at)], kScl) &&
           !Bit(s[size_t(at)], kSda);
}

// The first byte after the last START before `at`, and where its ninth SCL rise (the acknowledge)
// lies.
std::optional<std::pair<unsigned, long>> AddressBefore(const Samples& s, long at)
{
    long start = at;
    while (start > 0 && !StartAt(s, start))
        --start;
    if (start == 0) return std::nullopt;
    unsigned byte = 0;
    int rises = 0;
    for (long n = start + 1; n < long(s.size()); ++n) {
        if (!Rises(s, n, kScl)) continue;
        if (++rises <= 8) byte = byte << 1 | (Bit(s[size_t(n)], kSda) ? 1 : 0);
        if (rises == 9) return std::make_pair(byte, n);
    }
    return std::nullopt;
}

// The event of each trigger that fires: the offset from the trigger position to the event, or
// nothing when no such event lies near it.
using EventCheck = std::function<std::optional<long>(const Samples&, long t)>;

const EventCheck kToggleRise = [](const Samples& s, long t) {
    return NearestTo(s, t, 3, [&](long at) { return Rises(s, at, kToggle); });
};
// The SPI word `word` of the frame (0: the first after chip select falls) with the value `value`
// on MOSI: at its last SCK rise.
EventCheck SpiWord(int word, unsigned value)
{
    return [word, value](const Samples& s, long t) {
        return NearestTo(s, t, 3, [&](long at) {
            if (!Rises(s, at, kSck) || Bit(s[size_t(at)], kCs)) return false;
            std::vector<long> rises;  // the SCK rises since chip select fell, up to `at`
            for (long n = at; n > 0 && !Bit(s[size_t(n)], kCs); --n)
                if (Rises(s, n, kSck)) rises.insert(rises.begin(), n);
            if (rises.size() != size_t(8 * (word + 1))) return false;
            unsigned got = 0;
            for (size_t k = rises.size() - 8; k < rises.size(); ++k)
                got = got << 1 | (Bit(s[size_t(rises[k])], kMosi) ? 1 : 0);
            return got == value;
        });
    };
}

const EventCheck kToggleFall = [](const Samples& s, long t) {
    return NearestTo(s, t, 3, [&](long at) { return Falls(s, at, kToggle); });
};
const EventCheck kToggleEdge = [](const Samples& s, long t) {
    return NearestTo(s, t, 3, [&](long at) { return Rises(s, at, kToggle) || Falls(s, at, kToggle); });
};
// The queue 1, 2, 3 on the slow counter: where 3 follows 2, which followed 1.
const EventCheck kCountsOneTwoThree = [](const Samples& s, long t) {
    return NearestTo(s, t, 3, [&](long at) {
        if (SlowCount(s[size_t(at)]) != 3 || SlowCount(s[size_t(at - 1)]) != 2) return false;
        long before = at - 1;
        while (before > 0 && SlowCount(s[size_t(before)]) == 2)
            --before;
        return before > 0 && SlowCount(s[size_t(before)]) == 1;
    });
};
// START: where SDA falls while SCL is high, or where its condition ends (SCL's first fall after
// it), as the trigger text defines the START. Not SDA's fall while SCL is low, a data bit's, which
// comes a few quarters of the bus later: the START's neighbour must not fire it.
const EventCheck kStart = [](const Samples& s, long t) -> std::optional<long> {
    const auto start = NearestTo(s, t, 3, [&](long at) { return StartAt(s, at); });
    if (start) return start;
    long before = t - 3;
    while (before > 0 && t - before < 90 && !StartAt(s, before))
        --before;
    if (before <= 0 || !StartAt(s, before)) return std::nullopt;
    for (long n = before + 1; n < long(s.size()) && n <= t + 3; ++n)
        if (Bit(s[size_t(n - 1)], kScl) && !Bit(s[size_t(n)], kScl))
            return n >= t - 3 ? std::optional<long>(n - t) : std::nullopt;
    return std::nullopt;
};
// The write to 0x50, acknowledged: at the acknowledge's SCL rise.
const EventCheck kAddress50 = [](const Samples& s, long t) -> std::optional<long> {
    const auto address = AddressBefore(s, t - 3);
    if (!address || address->first != 0xA0) return std::nullopt;
    const long offset = address->second - t;
    return offset >= -3 && offset <= 3 ? std::optional<long>(offset) : std::nullopt;
};

// ---- the rig: one analyzer installed as the program installs it ----------------------------------

class AnalyzerRig {
public:
    explicit AnalyzerRig(const Analyzer& analyzer,
                         const vynsim::SignalGenerator& traffic = vynsim::SignalGenerator::Default(),
                         std::vector<std::pair<const char*, DWORD>> extraBuses = {},
                         std::vector<std::string> plugs = {"I2C", "SMBus", "PMBus", "SPI", "LIN"})
        : english(analyzer.english),
          model(AttachSimulated(analyzer.model, traffic)),
          h(std::vector<DeviceEntry>{{analyzer.model, analyzer.library}}),
          host(frame, [](CVynTraceDoc*) { return nullptr; }),
          thread(host, nullptr, &clock)
    {
        m_extraBuses = std::move(extraBuses);
        const fs::path folder = h.install.Folder();
        std::error_code error;
        if (analyzer.imageFolder)
            fs::create_directory_symlink(fs::path(VYN_BIN_DIR) / "Hardware" / analyzer.imageFolder,
                                         folder / "Hardware" / analyzer.imageFolder, error);
        fs::create_symlink(fs::path(VYN_BIN_DIR) / "Trigger.exe", folder / "Trigger.exe", error);
        fs::create_directories(folder / "Plug");
        for (const std::string& plug : plugs)
            fs::create_symlink(fs::path(VYN_BIN_DIR) / "Plug" / (plug + ".plu"), folder / "Plug" / (plug + ".plu"),
                               error);
        if (english) UseEnglishProgram(folder);
        for (int i = 0; i < 200; ++i)
            h.modals.Then([this](CWnd& window) { return OnModal(window); });
        EXPECT_TRUE(thread.Start());
    }
    ~AnalyzerRig()
    {
        thread.SetCurrentDocument(nullptr);
        thread.Stop();
        doc.reset();
        CSimUsbBus::Instance().DetachAll();
        if (english) {
            vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
            SetProgramCodePage(936);
        }
    }

    // A new document with its plug-ins hosted and the user's buses; one run for the plug-ins to
    // analyse, as they do on a capture.
    bool Open()
    {
        doc = std::make_unique<CVynTraceDoc>();
        doc->SetDisplay(&h.display);
        auto plugs = std::make_unique<CPlugHost>();
        plugHost = plugs.get();
        doc->SetPlugList(std::move(plugs));
        if (!doc->OnNewDocument() || !doc->Device()) return false;
        AddBus("Toggle", 1u << kToggle);
        AddBus("SCL", 1u << kScl);
        AddBus("SDA", 1u << kSda);
        AddBus("Idle", 3u << 26);  // channels 26 and 27: always low
        AddBus("LINE", 1u << kSerial);
        AddBus("Slow", kSlowMask);
        AddBus("CS", 1u << kCs);
        AddBus("SCK", 1u << kSck);
        AddBus("MOSI", 1u << kMosi);
        AddBus("MISO", 1u << (kMosi + 1));
        for (const auto& [name, mask] : m_extraBuses)
            AddBus(name, mask);
        thread.SetCurrentDocument(doc.get());
        if (!vyn::ui::WaitServingSends([&] { return RunReady(); }, kRunQuietlyMs)) return false;
        if (RunOnce(kRunQuietlyMs) != Run::Fired) return false;
        plugHost->Discover();
        for (int i = 0; i < plugHost->GetCount(); ++i) {
            CPlugEntry& entry = plugHost->GetEntry(i);
            entry.used = kPlugUsed;
            SetUp(entry);
        }
        return true;
    }

    enum class Run { Fired, NoTrigger, Failed };

    // Run once: fired, or still waiting for its trigger after `waitMs` (then stopped).
    Run RunOnce(DWORD waitMs)
    {
        doc->RunState().runRequest = kRunSingle;
        const bool ended = vyn::ui::WaitServingSends([&] { return RunEnded(); }, waitMs);
        if (!ended) {
            doc->RunState().runRequest = kRunNone;
            if (!vyn::ui::WaitServingSends([&] { return RunEnded(); }, kRunQuietlyMs)) return Run::Failed;
        }
        const int passes = thread.PassCount();
        vyn::ui::WaitServingSends([&] { return thread.PassCount() > passes + 1; }, kRunQuietlyMs);
        // The run's start clears the count the status bar shows ("triggered once").
        if (doc->RunState().triggerCount.load() > 0 && ended) return Run::Fired;
        return ended ? Run::Failed : Run::NoTrigger;
    }

    Samples Captured() const
    {
        Samples s(size_t(doc->SampleSource().GetEnd()));
        for (size_t j = 0; j < s.size(); ++j)
            s[j] = doc->SampleSource().GetSample(LONGLONG(j)).Words[0];
        return s;
    }

    // The setup sheet opened on its trigger page, driven by `drive`; IDOK when OK was taken.
    INT_PTR SetUpTrigger(std::function<void(CSetupSheet&)> drive)
    {
        m_driveSheet = std::move(drive);
        const INT_PTR result = RunSetupSheet(*doc, kSetupTriggerPage, nullptr);
        m_driveSheet = nullptr;
        return result;
    }
    // The trigger-text dialog with `text` typed and confirmed; the note it showed, and whether OK
    // was taken (else the dialog was left with Cancel after OK was refused).
    CString TypeTriggerText(const char* text, bool* taken = nullptr)
    {
        m_text = text;
        const INT_PTR result = RunTriggerTextDialog(*doc, nullptr);
        if (taken) *taken = result == IDOK;
        return m_note;
    }

    bool english;
    std::shared_ptr<void> model;
    DocumentHarness h;
    FrameWindow frame;
    CWindowAcquisitionHost host;
    RecordedSleepClock clock;
    CAcquisitionThread thread;
    std::unique_ptr<CVynTraceDoc> doc;
    CPlugHost* plugHost = nullptr;
    vyn::testkit::FakeClock fakeClock;

private:
    bool RunEnded() const { return doc->RunState().runRequest == kRunNone && doc->RunState().lastRunState == kRunNone; }
    bool RunReady() const
    {
        return RunCommandState(doc->RunState().GetStatus().State, doc->RunState().runRequest.load()).enabled;
    }
    CString BusIndex(const char* name) const
    {
        for (size_t i = 0; i < doc->Buses().size(); ++i)
            if (doc->Buses()[i].Name == name) return std::to_string(i).c_str();
        return "-1";
    }
    void AddBus(const char* name, DWORD mask)
    {
        BusDef bus;
        bus.Name = name;
        bus.Mask.Words[0] = mask;
        bus.Flag = 1;
        doc->Buses().push_back(bus);
    }

    // The plug-in set up on the document's buses and analysed, as the user's settings dialog and the
    // program's analysis after a capture leave it.
    void SetUp(CPlugEntry& entry)
    {
        ILogicPlug* plug = entry.Plug();
        const PlugCaptureInfo& info =
            plugHost->BuildCaptureInfo(doc->Buses(), doc->SampleSource(), doc->RunState().sampleRate.load());
        CDynamicLibrary library;
        ASSERT_TRUE(library.Open(entry.Path()));
        const CString name = fs::path(entry.Path().GetString()).stem().c_str();
        if (auto set = library.Function<SetPlugSettingProc>(kSetPlugSettingSymbol)) {
            const auto field = [&](const char* setting, const CString& value) {
                char why[256] = {};
                EXPECT_EQ(set(plug, setting, value.GetString(), why, sizeof why), 1) << setting << ": " << why;
            };
            if (name == "LIN") field("busIndex", BusIndex("LINE"));
            if (name == "SMBus" || name == "PMBus") field("sclBus", BusIndex("SCL")), field("sdaBus", BusIndex("SDA"));
            if (name == "SPI") {
                field("chipSelectChoice", std::to_string(std::stoi(BusIndex("CS").GetString()) + 1).c_str());
                field("clockBus", BusIndex("SCK"));
                field("mosiBus", BusIndex("MOSI"));
                field("misoBus", BusIndex("MISO"));
                field("bitOrder", "msb");
            }
            if (name == "DigRF")
                field("clockBus", BusIndex("SCK")), field("enableBus", BusIndex("CS")),
                    field("dataBus", BusIndex("MOSI"));
        }
        plug->ShowSetup(&info);
        using SettingsWindowProc = CWnd* (*)(ILogicPlug*);
        if (auto window = library.Function<SettingsWindowProc>("VynPlugSettingsWindow");
            window && name != "SPI" && name != "DigRF") {
            // The I2C-style settings window: its clock and data buses chosen as the user does.
            if (CWnd* setup = window(plug); setup != nullptr && setup->IsWindowVisible()) {
                for (const auto& [id, bus] : {std::pair{i2c_ids::kScl, "SCL"}, std::pair{i2c_ids::kSda, "SDA"}}) {
                    auto* combo = static_cast<CComboBox*>(vyn::testkit::FindControl(*setup, id));
                    combo->SetCurSel(combo->FindStringExact(-1, bus));
                }
                vyn::testkit::Click(*setup, IDOK);
            }
        }
        PlugRowList rows{};
        plug->Analyze(&info, &rows, &doc->SampleSource());  // the LIN line holds no frame
    }

    INT_PTR OnModal(CWnd& window)
    {
        if (auto* progress = dynamic_cast<gen2::CWorkProgressDlg*>(&window)) {
            // A read-out behind the driver's progress dialog runs to its end.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (!progress->Finished() && std::chrono::steady_clock::now() < giveUp) {
                fakeClock.Advance(80);
                std::this_thread::yield();
            }
            return IDOK;
        }
        if (auto* sheet = dynamic_cast<CSetupSheet*>(&window); sheet && m_driveSheet) {
            m_driveSheet(*sheet);
            return IDCANCEL;  // ends the sheet when OK was refused
        }
        if (auto* dialog = dynamic_cast<CSetupTLDlg*>(&window)) {
            m_note = vyn::testkit::GetText(*dialog, IDC_TRIGGER_TEXT_NOTE);
            dialog->SetDlgItemText(IDC_TRIGGER_TEXT, m_text);
            vyn::testkit::Click(*dialog, IDOK);
            return IDCANCEL;  // ends the dialog when OK was refused
        }
        return IDCANCEL;
    }

    std::vector<std::pair<const char*, DWORD>> m_extraBuses;
    std::function<void(CSetupSheet&)> m_driveSheet;
    CString m_text, m_note;
};

// ---- the triggers, as the user sets them ----------------------------------------------------------

constexpr UINT kSignalKindText = 194, kCaptureTargetText = 184;  // "信号", "采集" in the advanced editor
constexpr int kPosedgeItem = 18, kNegedgeItem = 34, kPosNegItem = 50, kDataItem = 19, kDataQueueItem = 35,
              kPosedgePtnItem = 20, kNegedgePtnItem = 36, kExternalItem = 17, kAdvancedItem = 8;

// The plug-in's item in the trigger tree (its index in the document's list).
int PlugInItem(CPlugHost& host, const char* file)
{
    for (int i = 0; i < host.GetCount(); ++i)
        if (fs::path(host.GetEntry(i).Path().GetString()).stem() == file) return PlugInTriggerItemData(i);
    return -1;
}

struct TriggerCase {
    const char* name;
    // Sets the trigger on the sheet's trigger page (the tree item chosen first); null: typed as
    // trigger text instead.
    std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> set;  // false: not offered
    EventCheck event;                                         // null: the traffic never holds its event
    bool refused = false;    // asks for what never comes and says so: refused at OK wherever offered
    bool ownReason = false;  // where refused, the plug-in's own reason follows the analyzer's
};

// False when the analyzer's tree does not offer the item.
bool ChooseItem(CTriggerRootDlg& page, int item)
{
    HTREEITEM found = item < 0 ? nullptr : FindTreeItem(*page.Tree(), item);
    if (found) page.Tree()->SelectItem(found);
    return found != nullptr;
}

constexpr UINT kIicWrite = 4027, kIicAck = 4028;  // the SMBus page's direction and response

bool IicPage(AnalyzerRig& rig, CTriggerRootDlg& page, const char* plug, UINT start, UINT address, UINT text,
             const char* typed)
{
    if (!ChooseItem(page, PlugInItem(*rig.plugHost, plug))) return false;
    CWnd* shown = page.Container().Hosted();
    EXPECT_NE(shown, nullptr);
    if (!shown) return false;
    vyn::testkit::Click(*shown, typed ? address : start);
    if (!typed) return true;
    vyn::testkit::SetText(*shown, text, typed);
    vyn::testkit::Click(*shown, kIicWrite);
    vyn::testkit::Click(*shown, kIicAck);
    return true;
}

std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> EdgeOfToggle(int item)
{
    return [item](AnalyzerRig&, CTriggerRootDlg& page) {
        if (!ChooseItem(page, item)) return false;
        Choose(page.SimplePage(), IDC_SELECT1, "Toggle");
        return true;
    };
}

std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> QueueOnSlowCounter(const char* values)
{
    return [values](AnalyzerRig&, CTriggerRootDlg& page) {
        if (!ChooseItem(page, kDataQueueItem)) return false;
        Choose(page.SimplePage(), IDC_SELECT1, "Slow");
        page.SimplePage().SetDlgItemText(IDC_TEXT12, values);
        return true;
    };
}

// A value of Toggle with an edge of Toggle itself: the value must be the level after the edge.
std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> ValueAndEdgeOfToggle(int item, const char* value)
{
    return [item, value](AnalyzerRig&, CTriggerRootDlg& page) {
        if (!ChooseItem(page, item)) return false;
        Choose(page.SimplePage(), IDC_SELECT1, "Toggle");
        page.SimplePage().SetDlgItemText(IDC_TEXT1, value);
        Choose(page.SimplePage(), IDC_SELECT3, "Toggle");
        return true;
    };
}

constexpr UINT kSpiWord = 20151, kSpiMosi = 2004, kSpiFrameTrigger = 2046, kSpiFrameNumber = 2047;

// The SPI page: the word on MOSI; with `frameWord`, the frame trigger ticked with that word of the
// frame (as the page counts them, from 1), then unticked again when `untick`; without, the frame
// trigger off.
std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> SpiPage(const char* word, const char* frameWord,
                                                            bool untick = false)
{
    return [word, frameWord, untick](AnalyzerRig& rig, CTriggerRootDlg& page) {
        if (!ChooseItem(page, PlugInItem(*rig.plugHost, "SPI"))) return false;
        CWnd* shown = page.Container().Hosted();
        EXPECT_NE(shown, nullptr);
        if (!shown) return false;
        vyn::testkit::Click(*shown, kSpiMosi);
        vyn::testkit::SetText(*shown, kSpiWord, word);
        auto* frameTrigger = static_cast<CButton*>(vyn::testkit::FindControl(*shown, kSpiFrameTrigger));
        const bool ticked = frameTrigger->GetCheck() == BST_CHECKED;
        if (frameWord) {
            if (!ticked) vyn::testkit::Click(*shown, kSpiFrameTrigger);
            vyn::testkit::SetText(*shown, kSpiFrameNumber, frameWord);
            if (untick) vyn::testkit::Click(*shown, kSpiFrameTrigger);
        } else if (ticked) {
            vyn::testkit::Click(*shown, kSpiFrameTrigger);
        }
        return true;
    };
}

const TriggerCase kTriggers[] = {
    {"rising edge",
     [](AnalyzerRig&, CTriggerRootDlg& page) {
         if (!ChooseItem(page, kPosedgeItem)) return false;
         Choose(page.SimplePage(), IDC_SELECT1, "Toggle");
         return true;
     },
     kToggleRise},
    {"falling edge", EdgeOfToggle(kNegedgeItem), kToggleFall},
    {"both edges", EdgeOfToggle(kPosNegItem), kToggleEdge},
    {"queue 1;2;3 (in a row)", QueueOnSlowCounter("1;2;3"), kCountsOneTwoThree},
    {"queue 1;3 (2 always between)", QueueOnSlowCounter("1;3"), nullptr},
    {"value 1 + rising edge", ValueAndEdgeOfToggle(kPosedgePtnItem, "1"), kToggleRise},
    {"value 0 + falling edge", ValueAndEdgeOfToggle(kNegedgePtnItem, "0"), kToggleFall},
    {"value 0 + rising edge (never)", ValueAndEdgeOfToggle(kPosedgePtnItem, "0"), nullptr, true},
    {"external trigger (no signal at the input)",
     [](AnalyzerRig&, CTriggerRootDlg& page) { return ChooseItem(page, kExternalItem); }, nullptr},
    {"a value that never comes",
     [](AnalyzerRig&, CTriggerRootDlg& page) {
         if (!ChooseItem(page, kDataItem)) return false;
         Choose(page.SimplePage(), IDC_SELECT1, "Idle");
         page.SimplePage().SetDlgItemText(IDC_TEXT1, "3");
         return true;
     },
     nullptr},
    {"advanced: Toggle goes high",
     [](AnalyzerRig&, CTriggerRootDlg& page) {
         if (!ChooseItem(page, kAdvancedItem)) return false;
         CIfStatementDlg& edge = page.Editor().StepWindow(0)->ConditionRow(0);
         Choose(edge, IDC_ROW_KIND, TriggerEditString(kSignalKindText));
         Choose(edge, IDC_ROW_NAME, "Toggle");
         Choose(edge, IDC_ROW_OPERATOR, "Goes");
         Choose(edge, IDC_ROW_LEVEL, "High");
         Choose(page.Editor().StepWindow(0)->ThenRow(), IDC_ACTION_TARGET_KIND, TriggerEditString(kCaptureTargetText));
         Choose(page.Editor().StepWindow(0)->ElseRow(), IDC_ACTION_STEP, "Step 0");
         return true;
     },
     kToggleRise},
    {"I2C START",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) {
         return IicPage(rig, page, "I2C", i2c_ids::kStart, i2c_ids::kAddress, i2c_ids::kAddressText, nullptr);
     },
     kStart},
    {"SMBus START",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return IicPage(rig, page, "SMBus", 4018, 4020, 4032, nullptr); },
     kStart},
    {"SMBus address 0x50",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return IicPage(rig, page, "SMBus", 4018, 4020, 4032, "0x50"); },
     kAddress50},
    {"PMBus START",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return IicPage(rig, page, "PMBus", 4018, 4020, 4032, nullptr); },
     kStart},
    {"PMBus address 0x50",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return IicPage(rig, page, "PMBus", 4018, 4020, 4032, "0x50"); },
     kAddress50},
    {"SPI word 0x9F (first of the frame)", SpiPage("0x9F", nullptr), SpiWord(0, 0x9F)},
    {"SPI frame word 3 = 0x55", SpiPage("0x55", "3"), SpiWord(2, 0x55), false, true},
    {"SMBus address 0x51 (never written)",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return IicPage(rig, page, "SMBus", 4018, 4020, 4032, "0x51"); },
     nullptr},
    {"LIN break (no LIN traffic)",
     [](AnalyzerRig& rig, CTriggerRootDlg& page) { return ChooseItem(page, PlugInItem(*rig.plugHost, "LIN")); },
     nullptr},
    {"trigger text: Toggle goes high", nullptr, kToggleRise},
};

constexpr char kToggleText[] = "bus T = 0x10000;\r\nStep0 : if( T goes high ){goto trigger;} else {goto self;}\r\n";

bool IsChinese(const CString& text)
{
    for (unsigned char c : std::string(text.GetString()))
        if (c >= 0xE4 && c <= 0xE9) return true;  // the lead byte of a CJK ideograph in UTF-8
    return false;
}

// A reason the user can read: not empty, and in the language the program runs in.
bool InTheProgramsLanguage(const CString& text, bool english)
{
    CString trimmed = text;
    return !trimmed.Trim().IsEmpty() && IsChinese(text) != english;
}

// One analyzer a test, so that each runs in a test entry of its own.
class TriggerPath : public ::testing::TestWithParam<Analyzer> {};

TEST_P(TriggerPath, EveryTriggerFiresAtItsEventOrIsRefusedAtOkWithTheReason)
{
    const Analyzer& analyzer = GetParam();
    AnalyzerRig rig(analyzer);
    ASSERT_TRUE(rig.Open());
    for (const TriggerCase& trigger : kTriggers) {
        SCOPED_TRACE(trigger.name);
        const size_t boxes = rig.h.dialogs.Boxes().size();
        std::string outcome;
        bool taken = true;
        if (trigger.set) {
            bool offered = true;
            const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
                offered = trigger.set(rig, sheet.TriggerPage());
                if (offered) sheet.PressButton(PSBTN_OK);
            });
            if (!offered) {
                // The analyzer's trigger tree does not hold it: nothing to confirm or run.
                EXPECT_EQ(result, IDCANCEL);
                std::printf("%s | %s | not offered\n", analyzer.model, trigger.name);
                continue;
            }
            taken = result == IDOK;
        } else {
            const CString note = rig.TypeTriggerText(kToggleText);
            const bool takesText = rig.doc->RunState().GetDeviceInfo().Flags & kDeviceFlagTrigString;
            // An analyzer that takes steps says it does not use the text, and keeps its trigger.
            EXPECT_EQ(note.IsEmpty(), takesText) << note.GetString();
            if (!takesText) {
                EXPECT_TRUE(InTheProgramsLanguage(note, analyzer.english)) << note.GetString();
                std::printf("%s | %s | text not used\n", analyzer.model, trigger.name);
                continue;
            }
        }
        const auto shown = rig.h.dialogs.Boxes();
        EXPECT_FALSE(trigger.refused && taken) << "taken, though it asks for what never comes";
        if (!taken) {
            // Refused at OK: one box with the reason, in the program's language.
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_TRUE(InTheProgramsLanguage(shown.back().text, analyzer.english)) << shown.back().text.GetString();
            if (trigger.ownReason) {
                EXPECT_GT(shown.back().text.Find('\n'), 0) << shown.back().text.GetString();
            }
            outcome = std::string("refused at OK: ") + shown.back().text.GetString();
        } else {
            EXPECT_EQ(shown.size(), boxes) << shown.back().text.GetString();
            const AnalyzerRig::Run run = rig.RunOnce(trigger.event ? kRunQuietlyMs : kNoEventMs);
            if (trigger.event) {
                const auto after = rig.h.dialogs.Boxes();
                EXPECT_EQ(after.size(), boxes) << after.back().text.GetString();
                ASSERT_EQ(run, AnalyzerRig::Run::Fired);
                const Samples s = rig.Captured();
                const long t = long(rig.doc->SampleSource().GetTriggerPos());
                const std::optional<long> offset = trigger.event(s, t);
                EXPECT_TRUE(offset.has_value()) << "no event at the trigger position " << t;
                outcome = "fired, event at T" +
                          (offset ? (*offset >= 0 ? "+" : "") + std::to_string(*offset) : std::string("?"));
            } else {
                EXPECT_EQ(run, AnalyzerRig::Run::NoTrigger);
                outcome = run == AnalyzerRig::Run::NoTrigger ? "armed, did not fire" : "FIRED";
            }
        }
        std::printf("%s | %s | %s\n", analyzer.model, trigger.name, outcome.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Analyzers, TriggerPath, ::testing::ValuesIn(kAnalyzers),
                         [](const ::testing::TestParamInfo<Analyzer>& info) { return std::string(info.param.model); });

// ---- the data queue against a value between, one sample long ------------------------------------

// Five buses of their own traffic on channels 0-23 (every analyzer has them), in steps of one
// sample at the analyzer's rate, each value held five samples: on "QHit" 1, 2, 3, then 1, 3, then
// 1, 2, 1, 2, 1, 3; on "QMiss" the same queues with a 0 one sample long between two of their values
// (0, 1, 0, 2, 3; 0, 1, 2, 0, 3; 0, 1, 0, 3); on "QTwo" 1, 2, 1, 2, 3, each two samples (the second
// 1 breaks 1, 2, 3 and starts it again); on "QLong" 1 to 128; on "QLongMiss" 1 to 127, a 0 one
// sample long, 128.
constexpr DWORD kQueueHit = 0x7u, kQueueTwo = 0x3u << 3, kQueueMiss = 0x7u << 5, kQueueLong = 0xFFu << 8,
                kQueueLongMiss = 0xFFu << 16;
constexpr uint32_t kOneSample = 0x80000000u;   // marks a value held one sample
constexpr uint32_t kTwoSamples = 0x40000000u;  // marks a value held two samples

vynsim::Track QueueTrack(const std::vector<uint32_t>& values, uint64_t ticksPerSample, int shift)
{
    vynsim::Track track{{}, ticksPerSample, shift};
    for (uint32_t v : values)
        track.pattern.insert(track.pattern.end(),
                             v & kOneSample    ? 1
                             : v & kTwoSamples ? 2
                                               : 5,
                             v & ~(kOneSample | kTwoSamples));
    return track;
}

std::vector<uint32_t> OneTo(uint32_t last)
{
    std::vector<uint32_t> values;
    for (uint32_t v = 1; v <= last; ++v)
        values.push_back(v);
    return values;
}

vynsim::SignalGenerator QueueTraffic(uint64_t ticksPerSample)
{
    const uint32_t between = kOneSample;  // a 0 held one sample
    std::vector<uint32_t> longHit = OneTo(128), longMiss = OneTo(127);
    longHit.insert(longHit.begin(), 0), longHit.push_back(0);
    longMiss.insert(longMiss.begin(), 0), longMiss.insert(longMiss.end(), {between, 128, 0});
    vynsim::SignalGenerator traffic;
    traffic.AddTrack(QueueTrack({0, 1, 2, 3, 0, 1, 3, 0, 1, 2, 1, 2, 1, 3, 0, 0}, ticksPerSample, 0));
    traffic.AddTrack(QueueTrack({0, 1, between, 2, 3, 0, 1, 2, between, 3, 0, 1, between, 3, 0}, ticksPerSample, 5));
    // Long between the queues: a run that comes to the wait between the two 1s (and so never sees
    // the first) is rare.
    const uint32_t two = kTwoSamples;
    std::vector<uint32_t> restart(20, 0);
    restart.insert(restart.end(), {1 | two, 2 | two, 1 | two, 2 | two, 3 | two});
    traffic.AddTrack(QueueTrack(restart, ticksPerSample, 3));
    traffic.AddTrack(QueueTrack(longHit, ticksPerSample, 8));
    traffic.AddTrack(QueueTrack(longMiss, ticksPerSample, 16));
    return traffic;
}

// Where the queue must fire on the bus's values: where its values came in a row, each straight
// after the one before, each after the first held two samples or more; two values are an edge,
// caught at its sample, more fire a sample after the last came.
EventCheck QueueInARow(DWORD mask, std::vector<uint32_t> values)
{
    return [mask, values](const Samples& s, long t) {
        const int shift = std::countr_zero(mask);
        auto value = [&](long at) { return (s[size_t(at)] & mask) >> shift; };
        auto runStart = [&](long at) {
            while (at > 0 && value(at - 1) == value(at))
                --at;
            return at;
        };
        const long lastCame = values.size() > 2 ? 1 : 0;  // samples from the last value's arrival
        return NearestTo(s, t, 3, [&](long at) {
            long start = at - lastCame;
            if (start < 1 || runStart(start) != start) return false;
            for (size_t k = values.size(); k-- > 0;) {
                if (value(start) != values[k]) return false;
                if (k == 0) return true;
                if (start == 0) return false;
                const long before = runStart(start - 1);
                if (k >= 2 && start - before < 2) return false;  // held two samples
                start = before;
            }
            return false;
        });
    };
}

struct QueueCase {
    const char* name;
    const char* bus;
    std::string values;                            // as typed on the page
    EventCheck event;                              // null: the bus never holds the queue in a row
    bool refused = false;                          // no analyzer that takes steps can follow it: refused at OK
    std::pair<const char*, const char*> reason{};  // a part of the refusal, in Chinese and in English
};

std::string OneToText(uint32_t last)
{
    std::string text;
    for (uint32_t v = 1; v <= last; ++v)
        text += std::to_string(v) + (v < last ? ";" : "");
    return text;
}

const QueueCase kQueueCases[] = {
    {"queue 1;2;3 in a row", "QHit", "1;2;3", QueueInARow(kQueueHit, {1, 2, 3})},
    {"queue 1;2;3, 0 one sample between", "QMiss", "1;2;3", nullptr},
    {"queue 1;3 in a row", "QHit", "1;3", QueueInARow(kQueueHit, {1, 3})},
    {"queue 1;3, 0 one sample between", "QMiss", "1;3", nullptr},
    {"queue 1 to 128 in a row", "QLong", OneToText(128), QueueInARow(kQueueLong, OneTo(128))},
    {"queue 1 to 128, 0 one sample before 128", "QLongMiss", OneToText(128), nullptr},
    // The only 1, 2, 1, 3 starts inside 1, 2, 1, 2: no analyzer's steps follow that past the break
    // (they see the 2 with one other sample only), so every one refuses the queue.
    {"queue 1;2;1;3 over 1,2,1,2,1,3", "QHit", "1;2;1;3", QueueInARow(kQueueHit, {1, 2, 1, 3}), true},
    {"queue 1;2;3 over 1,2,1,2,3, each two samples", "QTwo", "1;2;3", QueueInARow(kQueueTwo, {1, 2, 3})},
    // The bus never changes from a value to itself: a queue that repeats one never fires.
    {"queue 1;2;2;3 (2 twice in a row)",
     "QHit",
     "1;2;2;3",
     nullptr,
     true,
     {"2 之后紧接着是 2", "2 and right after it 2"}},
};

struct QueueAnalyzer {
    Analyzer analyzer;
    uint64_t ticksPerSample;  // one sample at the analyzer's rate when the document opens
    bool offers = true;       // its trigger page offers the data queue
};

// The QX4124 and the QXK4164 read one sample with one value a step: they cannot tell a bus that
// goes straight from one value to the next, and do not offer the queue.
const QueueAnalyzer kQueueAnalyzers[] = {
    {kAnalyzers[0], 1},         // QX5532, 200 MHz
    {kAnalyzers[1], 2},         // QX4632, 100 MHz
    {kAnalyzers[2], 2, false},  // QX4124, 100 MHz
    {kAnalyzers[4], 2, false},  // QXK4164
};

class QueuePath : public ::testing::TestWithParam<QueueAnalyzer> {};

TEST_P(QueuePath, DataQueueFiresOnlyWhereItsValuesComeInARowOrIsRefusedAtOk)
{
    const QueueAnalyzer& param = GetParam();
    AnalyzerRig rig(param.analyzer, QueueTraffic(param.ticksPerSample),
                    {{"QHit", kQueueHit},
                     {"QTwo", kQueueTwo},
                     {"QMiss", kQueueMiss},
                     {"QLong", kQueueLong},
                     {"QLongMiss", kQueueLongMiss}});
    ASSERT_TRUE(rig.Open());
    if (!param.offers) {
        rig.SetUpTrigger([](CSetupSheet& sheet) {
            EXPECT_FALSE(ChooseItem(sheet.TriggerPage(), kDataQueueItem)) << "offers the queue it cannot take";
            EXPECT_TRUE(ChooseItem(sheet.TriggerPage(), kDataItem)) << "the Data trigger is still offered";
        });
        return;
    }
    ASSERT_EQ(double(param.ticksPerSample) * rig.doc->RunState().sampleRate.load(), 2e8)
        << "the traffic's one-sample values are not one sample at the analyzer's rate";
    for (const QueueCase& c : kQueueCases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = rig.h.dialogs.Boxes().size();
        const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
            CTriggerRootDlg& page = sheet.TriggerPage();
            ASSERT_TRUE(ChooseItem(page, kDataQueueItem));
            Choose(page.SimplePage(), IDC_SELECT1, c.bus);
            page.SimplePage().SetDlgItemText(IDC_TEXT12, c.values.c_str());
            sheet.PressButton(PSBTN_OK);
        });
        const auto shown = rig.h.dialogs.Boxes();
        std::string outcome;
        EXPECT_FALSE(c.refused && result == IDOK) << "taken, though no step program follows it";
        if (result != IDOK) {
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_TRUE(InTheProgramsLanguage(shown.back().text, param.analyzer.english))
                << shown.back().text.GetString();
            if (c.reason.first) {
                EXPECT_NE(shown.back().text.Find(param.analyzer.english ? c.reason.second : c.reason.first), -1)
                    << "not refused for its own reason: " << shown.back().text.GetString();
            }
            outcome = std::string("refused at OK: ") + shown.back().text.GetString();
        } else {
            const AnalyzerRig::Run run = rig.RunOnce(c.event ? kRunQuietlyMs : kNoEventMs);
            if (run == AnalyzerRig::Run::Fired) {
                const long t = long(rig.doc->SampleSource().GetTriggerPos());
                const std::optional<long> offset = c.event ? c.event(rig.Captured(), t) : std::nullopt;
                EXPECT_TRUE(offset.has_value()) << "fired where the queue's values did not come in a row, at " << t;
                outcome = offset ? "fired, event at T" + std::string(*offset >= 0 ? "+" : "") + std::to_string(*offset)
                                 : "FIRED on a near miss";
            } else {
                EXPECT_EQ(run, AnalyzerRig::Run::NoTrigger);
                EXPECT_FALSE(c.event) << "did not fire on the queue in a row";
                outcome = run == AnalyzerRig::Run::NoTrigger ? "armed, did not fire" : "run failed";
            }
        }
        std::printf("%s | %s | %s\n", param.analyzer.model, c.name, outcome.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Analyzers, QueuePath, ::testing::ValuesIn(kQueueAnalyzers),
                         [](const ::testing::TestParamInfo<QueueAnalyzer>& info) {
                             return std::string(info.param.analyzer.model);
                         });

// ---- the second generation's START, whatever the master's data hold time ------------------------

namespace start_hold {

std::vector<Analyzer> SecondGeneration()
{
    std::vector<Analyzer> analyzers;
    for (const Analyzer& analyzer : kAnalyzers)
        if (std::string(analyzer.library) == "libQXK8322A.so" || std::string(analyzer.library) == "libQX8351.so")
            analyzers.push_back(analyzer);
    return analyzers;
}

// A 400 kHz bus: a quarter of a bit is 625 ns.
constexpr uint64_t kQuarterTicks = 125;

// The rate as the sampling page offers it. The highest of the full-width capture; the lowest at
// which SCL's high half of a bit (two quarters) is still sampled at every phase, where a quarter
// of hold lies within one sample or none, as a hold of 0 does.
struct Rate {
    const char* value;  // in MHz
    double hz;
};
const Rate kRates[] = {{"200", 2e8}, {"25", 2.5e7}, {"1", 1e6}};

uint64_t TicksPerSample(const Rate& rate) { return uint64_t(vynsim::kTicksPerSecond / rate.hz + 0.5); }

const char* HoldName(vynsim::I2cHold hold) { return hold == vynsim::I2cHold::None ? "hold 0" : "hold 1/4 bit"; }

// The master writes the address byte and two data bytes, each acknowledged, again and again.
vynsim::SignalGenerator Transfer(uint8_t address, vynsim::I2cHold hold)
{
    vynsim::SignalGenerator g;
    g.AddTrack(vynsim::I2cTrack(kScl, {address, 0x12, 0x34}, kQuarterTicks, hold));
    return g;
}

// Levels of SCL and SDA (bit 0 SCL, bit 1 SDA) for a number of ticks each, repeated.
vynsim::SignalGenerator Lines(const std::vector<std::pair<uint32_t, uint64_t>>& runs)
{
    vynsim::Track track{{}, 1, kScl};
    for (const auto& [levels, ticks] : runs)
        track.pattern.insert(track.pattern.end(), size_t(ticks), levels);
    vynsim::SignalGenerator g;
    g.AddTrack(std::move(track));
    return g;
}

constexpr uint32_t kBothHigh = 3, kSclHigh = 1, kSdaHigh = 2, kBothLow = 0;

// Traffic that comes as near a START as it can without holding one: SCL high and SDA low follow
// both lines high, but only through a sample with SCL low.
struct NearMiss {
    const char* name;
    std::function<vynsim::SignalGenerator(uint64_t sampleTicks)> traffic;
};
const NearMiss kNearMisses[] = {
    {"SDA falls while SCL is low",
     [](uint64_t) {
         const uint64_t q = kQuarterTicks;
         return Lines(
             {{kBothHigh, 8 * q}, {kSdaHigh, q}, {kBothLow, q}, {kSclHigh, 2 * q}, {kBothLow, q}, {kSdaHigh, q}});
     }},
    {"SCL low for one sample as SDA falls",
     [](uint64_t sampleTicks) {
         const uint64_t q = kQuarterTicks;
         return Lines({{kBothHigh, 8 * q}, {kBothLow, sampleTicks}, {kSclHigh, 2 * q}, {kBothLow, q}, {kSdaHigh, q}});
     }},
};

const TriggerCase& Trigger(const char* name)
{
    for (const TriggerCase& trigger : kTriggers)
        if (std::string(trigger.name) == name) return trigger;
    throw std::invalid_argument(name);
}

const char* const kStartPages[] = {"I2C START", "SMBus START", "PMBus START"};

class StartAtAnyHold : public ::testing::TestWithParam<std::tuple<Analyzer, Rate>> {
protected:
    // The trigger set on its page and confirmed, then one run; "fires" or "doesn't".
    std::string Run(AnalyzerRig& rig, const TriggerCase& trigger, bool fires)
    {
        const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
            EXPECT_TRUE(trigger.set(rig, sheet.TriggerPage()));
            sheet.PressButton(PSBTN_OK);
        });
        EXPECT_EQ(result, IDOK);
        if (result != IDOK) return "refused";
        const AnalyzerRig::Run run = rig.RunOnce(fires ? kRunQuietlyMs : kNoEventMs);
        const auto model = std::static_pointer_cast<vynsim::CGen2Model>(rig.model);
        EXPECT_DOUBLE_EQ(model->LastCapture().rate, std::get<1>(GetParam()).hz);
        if (!fires) {
            EXPECT_EQ(run, AnalyzerRig::Run::NoTrigger);
            return run == AnalyzerRig::Run::NoTrigger ? "doesn't" : "FIRES";
        }
        EXPECT_EQ(run, AnalyzerRig::Run::Fired);
        if (run != AnalyzerRig::Run::Fired) return "DOESN'T";
        const Samples s = rig.Captured();
        const long t = long(rig.doc->SampleSource().GetTriggerPos());
        const std::optional<long> offset = trigger.event(s, t);
        EXPECT_TRUE(offset.has_value()) << "no event at the trigger position " << t;
        return offset ? "fires, event at T" + std::string(*offset >= 0 ? "+" : "") + std::to_string(*offset)
                      : "FIRES ELSEWHERE";
    }
};

TEST_P(StartAtAnyHold, FiresAtTheStartWithAndWithoutHoldAndNotOnANearMiss)
{
    // Named, not bound: clang before 16 cannot capture a structured binding in the lambda below.
    const auto& analyzer = std::get<0>(GetParam());
    const auto& rate = std::get<1>(GetParam());
    AnalyzerRig rig(analyzer);
    ASSERT_TRUE(rig.Open());
    const auto model = std::static_pointer_cast<vynsim::CGen2Model>(rig.model);
    // The rate chosen on the sampling page, as the user does.
    ASSERT_EQ(rig.SetUpTrigger([&](CSetupSheet& sheet) {
        sheet.SetActivePage(kSetupSamplePage);
        CWnd* page = sheet.SamplePage().DriverWindow();
        ASSERT_NE(page, nullptr);
        Choose(*page, gen2::IDC_UNIT, " MHz");
        Choose(*page, gen2::IDC_RATE, rate.value);
        sheet.PressButton(PSBTN_OK);
    }),
              IDOK);
    // The three START pages build one text: I2C's takes every hold and address, the other two the
    // case that used to miss (no hold, an address with its top bit set). The address trigger
    // carries on from where the START ends, at both holds.
    for (vynsim::I2cHold hold : {vynsim::I2cHold::None, vynsim::I2cHold::QuarterBit}) {
        for (uint8_t address : {uint8_t(0xA0), uint8_t(0x20)}) {
            model->SetSignal(Transfer(address, hold));
            std::vector<std::pair<const char*, bool>> pages = {{kStartPages[0], true}};
            if (hold == vynsim::I2cHold::None && address == 0xA0)
                for (const char* page : {kStartPages[1], kStartPages[2]})
                    pages.emplace_back(page, true);
            pages.emplace_back("SMBus address 0x50", address == 0xA0);  // 0x50 is 0xA0 with the write bit
            for (const auto& [page, fires] : pages) {
                SCOPED_TRACE(std::string(page) + ", " + HoldName(hold) + ", address " + std::to_string(address));
                const std::string outcome = Run(rig, Trigger(page), fires);
                std::printf("%s | %s MHz | %s | 0x%02X | %s | %s\n", analyzer.model, rate.value, HoldName(hold),
                            address, page, outcome.c_str());
            }
        }
    }
    for (const NearMiss& miss : kNearMisses) {
        model->SetSignal(miss.traffic(TicksPerSample(rate)));
        for (const char* page : kStartPages) {
            SCOPED_TRACE(std::string(page) + ", near miss: " + miss.name);
            const std::string outcome = Run(rig, Trigger(page), false);
            std::printf("%s | %s MHz | near miss: %s | %s | %s\n", analyzer.model, rate.value, miss.name, page,
                        outcome.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gen2, StartAtAnyHold,
                         ::testing::Combine(::testing::ValuesIn(SecondGeneration()), ::testing::ValuesIn(kRates)),
                         [](const ::testing::TestParamInfo<std::tuple<Analyzer, Rate>>& info) {
                             return std::string(std::get<0>(info.param).model) + "_" + std::get<1>(info.param).value +
                                    "MHz";
                         });

}  // namespace start_hold

// ---- the SPI page's frame trigger, ticked and unticked ----------------------------------------------

namespace spi_frame {

// The traffic's frames hold the words 0x9F, 0x00, 0x55 on MOSI.
struct FrameCase {
    const char* name;
    const char* word;
    const char* frameWord;  // as typed, counted from 1; null: never ticked
    bool untick;            // ticked with the word, then unticked again
    const char* tframe;     // what the command carries, where the analyzer takes the command
    int firesAt;            // the frame's word (from 0) the run fires on; -1: none holds the word there
    bool laterWord;         // asks for a word after the first, which trigger steps cannot find
};

const FrameCase kFrameCases[] = {
    {"ticked, word 1 = 0x9F", "0x9F", "1", false, "TFRAME(0);", 0, false},
    {"ticked, word 2 = 0x00", "0x00", "2", false, "TFRAME(1);", 1, true},
    {"ticked, word 3 = 0x55 (the frame's last)", "0x55", "3", false, "TFRAME(2);", 2, true},
    {"ticked, word 3 = 0x9F (the first word's value)", "0x9F", "3", false, "TFRAME(2);", -1, true},
    {"unticked after word 3, 0x9F", "0x9F", "3", true, "TFRAME(0);", 0, false},
    {"unticked after word 3, 0x55 (only the third word)", "0x55", "3", true, "TFRAME(0);", -1, false},
};

class SpiFrameTrigger : public ::testing::TestWithParam<Analyzer> {};

// With VYN_PICTURE_DIR naming a folder (under a real display), the sheet as the frame trigger on
// the third word leaves it, in the analyzer's language, to be looked at.
void SavePicture(CSetupSheet& sheet, const Analyzer& analyzer, const FrameCase& c)
{
    const char* folder = std::getenv("VYN_PICTURE_DIR");
    if (!folder || !*folder || &c != &kFrameCases[2]) return;
    const std::string path = std::string(folder) + "/spi-frame-" + analyzer.model + ".png";
    sheet.ShowWindow(SW_SHOW);
    sheet.UpdateWindow();
    EXPECT_TRUE(vyn::testkit::RenderToPng(sheet, path.c_str())) << path;
}

TEST_P(SpiFrameTrigger, TheBoxOffComparesTheFirstWordAndTheWordsCountFromOne)
{
    const Analyzer& analyzer = GetParam();
    AnalyzerRig rig(analyzer);
    ASSERT_TRUE(rig.Open());
    const bool takesText = rig.doc->RunState().GetDeviceInfo().Flags & kDeviceFlagTrigString;
    bool takesSteps = true;
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = rig.h.dialogs.Boxes().size();
        const auto set = SpiPage(c.word, c.frameWord, c.untick);
        bool offered = true;
        const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
            offered = set(rig, sheet.TriggerPage());
            if (!offered) return;
            SavePicture(sheet, analyzer, c);
            sheet.PressButton(PSBTN_OK);
        });
        if (!offered) {
            // The analyzer's trigger tree holds no plug-in triggers.
            EXPECT_EQ(result, IDCANCEL);
            std::printf("%s | SPI %s | not offered\n", analyzer.model, c.name);
            continue;
        }
        // An analyzer that cannot take the first word's steps (too many for it) refuses every case.
        if (&c == &kFrameCases[0]) takesSteps = takesText || result == IDOK;
        std::string outcome;
        if (!takesSteps || (!takesText && c.laterWord)) {
            // Refused at OK with the reason (the frame trigger's, for a later word), in the
            // program's language.
            EXPECT_EQ(result, IDCANCEL);
            const auto shown = rig.h.dialogs.Boxes();
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_TRUE(InTheProgramsLanguage(shown.back().text, analyzer.english)) << shown.back().text.GetString();
            if (c.laterWord) {
                EXPECT_GT(shown.back().text.Find('\n'), 0) << "the frame trigger's own reason follows";
            }
            outcome = std::string("refused at OK: ") + shown.back().text.GetString();
        } else {
            ASSERT_EQ(result, IDOK);
            if (takesText) {
                EXPECT_NE(std::string(rig.doc->TriggerText()).find(c.tframe), std::string::npos)
                    << rig.doc->TriggerText();
            }
            const AnalyzerRig::Run run = rig.RunOnce(c.firesAt >= 0 ? kRunQuietlyMs : kNoEventMs);
            if (c.firesAt < 0) {
                EXPECT_EQ(run, AnalyzerRig::Run::NoTrigger);
                outcome = run == AnalyzerRig::Run::NoTrigger ? "doesn't fire" : "FIRES";
            } else {
                ASSERT_EQ(run, AnalyzerRig::Run::Fired);
                const Samples s = rig.Captured();
                const long t = long(rig.doc->SampleSource().GetTriggerPos());
                const unsigned value = unsigned(std::stoul(c.word, nullptr, 16));
                const std::optional<long> offset = SpiWord(c.firesAt, value)(s, t);
                EXPECT_TRUE(offset.has_value()) << "not word " << c.firesAt + 1 << " at the trigger position " << t;
                outcome = offset ? "fires on word " + std::to_string(c.firesAt + 1) : "FIRES ELSEWHERE";
            }
            if (takesText) outcome += std::string(", command ") + c.tframe;
        }
        std::printf("%s | SPI %s | %s\n", analyzer.model, c.name, outcome.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Analyzers, SpiFrameTrigger, ::testing::ValuesIn(kAnalyzers),
                         [](const ::testing::TestParamInfo<Analyzer>& info) { return std::string(info.param.model); });

}  // namespace spi_frame

// ---- trigger text checked at OK on the analyzers that take text -------------------------------

// A program whose condition the trigger language does not have, and the DigRF plug-in's serial-word
// command, which no analyzer's compiler takes (only the SPI form is decoded by the drivers).
constexpr char kProgramWithError[] =
    "bus T = 0x10000;\r\nStep0 : if( T goes sideways ){goto trigger;} else {goto self;}\r\n";
constexpr char kDigRfCommand[] = "//PLUG/DigRF/CLK(4096);DATA(8192);CS(2048);LEN(7);MOD(0);TDATA(65);TFRAME(0);\r\n";

struct TextCase {
    const char* name;
    const char* typed;  // typed into the trigger-text dialog; null: the DigRF page confirmed on the sheet
    bool taken;
};

const TextCase kTextCases[] = {
    {"a typed program with an error", kProgramWithError, false},
    {"the DigRF command, typed", kDigRfCommand, false},
    {"the DigRF command from its page on the sheet", nullptr, false},
    {"a typed program without error (Toggle goes high)", kToggleText, true},
};

// The analyzers that take trigger text, each in both languages.
const Analyzer kTextAnalyzers[] = {
    {"QXK8322A", "libQXK8322A.so", "QXK8321", true},
    {"QXK8322A", "libQXK8322A.so", "QXK8321", false},
    {"QX8351", "libQX8351.so", "QXK8321", true},
    {"QX8351", "libQX8351.so", "QXK8321", false},
};

class TriggerTextAtOk : public ::testing::TestWithParam<Analyzer> {};

TEST_P(TriggerTextAtOk, ATextTheCompilerRejectsIsRefusedAtOkWithItsReason)
{
    const Analyzer& analyzer = GetParam();
    AnalyzerRig rig(analyzer, vynsim::SignalGenerator::Default(), {}, {"DigRF"});
    ASSERT_TRUE(rig.Open());
    for (const TextCase& test : kTextCases) {
        SCOPED_TRACE(test.name);
        const CString before = rig.doc->TriggerText();
        const size_t boxes = rig.h.dialogs.Boxes().size();
        bool taken = false;
        if (test.typed) {
            rig.TypeTriggerText(test.typed, &taken);
        } else {
            const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
                ASSERT_TRUE(ChooseItem(sheet.TriggerPage(), PlugInItem(*rig.plugHost, "DigRF")));
                sheet.PressButton(PSBTN_OK);
            });
            taken = result == IDOK;
        }
        EXPECT_EQ(taken, test.taken);
        const auto shown = rig.h.dialogs.Boxes();
        if (!test.taken) {
            // One box with the reason in the program's language, the compiler's own words quoted;
            // the document keeps the trigger it had, and nothing runs.
            ASSERT_EQ(shown.size(), boxes + 1);
            const CString why = shown.back().text;
            EXPECT_TRUE(InTheProgramsLanguage(why, analyzer.english)) << why.GetString();
            EXPECT_NE(why.Find("Trigger.exe (simulator stand-in)"), -1) << why.GetString();
            EXPECT_EQ(CString(rig.doc->TriggerText()), before);
            std::printf("%s | %s | %s | refused at OK: %s\n", analyzer.model, analyzer.english ? "English" : "Chinese",
                        test.name, why.GetString());
            continue;
        }
        EXPECT_EQ(shown.size(), boxes) << shown.back().text.GetString();
        EXPECT_STREQ(rig.doc->TriggerText(), test.typed);
        // The trigger page shows the typed text as the trigger Run uses, and its OK keeps it.
        int chosen = -1;
        CString view;
        const INT_PTR result = rig.SetUpTrigger([&](CSetupSheet& sheet) {
            CTriggerRootDlg& page = sheet.TriggerPage();
            chosen = int(page.Tree()->GetItemData(page.Tree()->GetSelectedItem()));
            if (CWnd* hosted = page.Container().Hosted()) view = vyn::testkit::GetText(*hosted, IDC_TRIGGER_TEXT);
            sheet.PressButton(PSBTN_OK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(chosen, kTriggerTextItem);
        EXPECT_NE(view.Find("T goes high"), -1) << view.GetString();
        EXPECT_STREQ(rig.doc->TriggerText(), test.typed);
        ASSERT_EQ(rig.RunOnce(kRunQuietlyMs), AnalyzerRig::Run::Fired);
        EXPECT_EQ(rig.h.dialogs.Boxes().size(), boxes);
        const long t = long(rig.doc->SampleSource().GetTriggerPos());
        EXPECT_TRUE(kToggleRise(rig.Captured(), t).has_value()) << "no event at the trigger position " << t;
        std::printf("%s | %s | %s | taken, fired\n", analyzer.model, analyzer.english ? "English" : "Chinese",
                    test.name);
        // Another item chosen on the page and confirmed is the trigger from then on.
        EXPECT_EQ(rig.SetUpTrigger([&](CSetupSheet& sheet) {
            ASSERT_TRUE(ChooseItem(sheet.TriggerPage(), kImmediatelyItem));
            sheet.PressButton(PSBTN_OK);
        }),
                  IDOK);
        EXPECT_STREQ(rig.doc->TriggerText(), kImmediateTriggerText);
        EXPECT_EQ(rig.doc->m_triggerTypeSelection, kImmediatelyItem);
    }
}

// An outside compiler put in the program folder in place of the stand-in: a shell script.
void InstallCompiler(AnalyzerRig& rig, const char* script)
{
    const fs::path path = fs::path(rig.h.install.Folder()) / "Trigger.exe";
    fs::remove(path);
    std::ofstream(path) << script;
    fs::permissions(path, fs::perms::owner_all);
}

// It reads the text, writes 8 bytes and dies of a signal; the other never ends.
constexpr char kDyingCompiler[] = "#!/bin/sh\ncat >/dev/null\nprintf 12345678\nkill -SEGV $$\n";
constexpr char kHangingCompiler[] = "#!/bin/sh\ncat >/dev/null\nexec sleep 600\n";

// What a compiler wrote before it died is no program: the text is refused at OK with the reason,
// and Run, whose trigger goes through the same compiler, says why and loads nothing.
TEST_P(TriggerTextAtOk, ACompilerThatDiesIsRefusedAtOkAndAtRunAndNothingIsLoaded)
{
    const Analyzer& analyzer = GetParam();
    AnalyzerRig rig(analyzer);
    ASSERT_TRUE(rig.Open());
    const auto& sim = *std::static_pointer_cast<vynsim::CGen2Model>(rig.model);
    const std::vector<uint8_t> loaded = sim.TriggerProgram();  // by the opening run
    InstallCompiler(rig, kDyingCompiler);
    const CString before = rig.doc->TriggerText();
    const char* reason = analyzer.english ? "The trigger compiler died of signal 11 (SIGSEGV)"
                                          : "触发编译器因信号 11 (SIGSEGV) 异常终止";
    const size_t boxes = rig.h.dialogs.Boxes().size();
    bool taken = true;
    rig.TypeTriggerText(kToggleText, &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(CString(rig.doc->TriggerText()), before);
    EXPECT_EQ(rig.RunOnce(kRunQuietlyMs), AnalyzerRig::Run::Failed);
    const auto shown = rig.h.dialogs.Boxes();
    ASSERT_EQ(shown.size(), boxes + 2);
    for (const auto& box : {shown[boxes], shown[boxes + 1]}) {  // at OK, at Run
        EXPECT_EQ(box.text.Find(reason), 0) << box.text.GetString();
        EXPECT_TRUE(InTheProgramsLanguage(box.text, analyzer.english)) << box.text.GetString();
    }
    EXPECT_EQ(sim.TriggerProgram(), loaded);
}

INSTANTIATE_TEST_SUITE_P(TextAnalyzers, TriggerTextAtOk, ::testing::ValuesIn(kTextAnalyzers),
                         [](const ::testing::TestParamInfo<Analyzer>& info) {
                             return std::string(info.param.model) + (info.param.english ? "English" : "Chinese");
                         });

// A compiler that never ends is stopped at its time-out (the drivers' own, 10 s: this runs once) and
// the text refused with the reason; meanwhile the program keeps serving its windows and a box says
// that the check runs. With VYN_DIALOG_PICTURES the box is saved there as trigger-checking.png.
TEST(TriggerCompilerThatHangs, IsRefusedAtItsTimeOutWhileTheUserSeesTheCheckRun)
{
    const Analyzer& analyzer = kTextAnalyzers[0];  // QXK8322A, in English
    AnalyzerRig rig(analyzer);
    ASSERT_TRUE(rig.Open());
    InstallCompiler(rig, kHangingCompiler);
    const size_t boxes = rig.h.dialogs.Boxes().size();
    CString seen;
    std::atomic<bool> looked{false};
    std::thread look([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Served by the UI thread while the check runs, or only after it, when no box shows any more.
        vyn::ui::RunOnUiThread([&] {
            CWnd* box = ShownTriggerCheckBox();
            if (!box || !box->IsWindowVisible()) return;
            seen = vyn::testkit::GetText(*box, IDC_TRIGGER_CHECKING_TEXT);
            if (const char* folder = std::getenv("VYN_DIALOG_PICTURES"))
                vyn::testkit::RenderToPng(*box, (std::string(folder) + "/trigger-checking.png").c_str());
        });
        looked = true;
    });
    const auto start = std::chrono::steady_clock::now();
    bool taken = true;
    rig.TypeTriggerText(kToggleText, &taken);
    const auto took = std::chrono::steady_clock::now() - start;
    vyn::ui::WaitServingSends([&] { return looked.load(); }, kRunQuietlyMs);
    look.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(seen, "The trigger compiler is checking the trigger. Please wait…");
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(40));
    const auto shown = rig.h.dialogs.Boxes();
    ASSERT_EQ(shown.size(), boxes + 1);
    EXPECT_EQ(shown.back().text, "The trigger compiler did not finish within 10 s and was stopped.");
    EXPECT_EQ(ShownTriggerCheckBox(), nullptr);
}

}  // namespace
