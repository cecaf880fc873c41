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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "PlugToolAccess.h"
#include "acquisition/tests/RecordingHost.h"
#include "acquisition/tests/ThreadHarness.h"
#include "commands/RunCommands.h"
#include "document/VynTraceDoc.h"
#include "document/tests/DocumentHarness.h"
#include "drivers/gen2/common/ProgressDialog.h"
#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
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

// The model on the simulated bus (the QXK4164's stays with the simulator library).
std::shared_ptr<void> AttachSimulated(const std::string& model)
{
    if (model == "QX7134") return vynsim::CQX7134Model::Attach();
    if (model == "QXK4164") return VynSimAttach("QXK4164") == 1 ? std::make_shared<int>(0) : nullptr;
    if (model == "QXK8322A") return vynsim::CGen2Model::Attach(vynsim::Gen2Board::QXK8322A);
    if (model == "QX8351") return vynsim::CGen2Model::Attach(vynsim::Gen2Board::QX8351);
    if (model == "QX4124") return vynsim::CQX4100Model::Attach("QX4124");
    auto qx5200 = vynsim::CQX5200Model::Attach(model.c_str());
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
                         std::vector<std::string> plugs = {"I2C", "SMBus", "PMBus", "SPI", "LIN"})
        : english(analyzer.english),
          model(AttachSimulated(analyzer.model)),
          h(std::vector<DeviceEntry>{{analyzer.model, analyzer.library}}),
          host(frame, [](CVynTraceDoc*) { return nullptr; }),
          thread(host, nullptr, &clock)
    {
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

// The SPI page: the word on MOSI, and the word of the frame when `frameWord` is not null.
std::function<bool(AnalyzerRig&, CTriggerRootDlg&)> SpiPage(const char* word, const char* frameWord)
{
    return [word, frameWord](AnalyzerRig& rig, CTriggerRootDlg& page) {
        if (!ChooseItem(page, PlugInItem(*rig.plugHost, "SPI"))) return false;
        CWnd* shown = page.Container().Hosted();
        EXPECT_NE(shown, nullptr);
        if (!shown) return false;
        vyn::testkit::Click(*shown, kSpiMosi);
        vyn::testkit::SetText(*shown, kSpiWord, word);
        if (frameWord) {
            vyn::testkit::Click(*shown, kSpiFrameTrigger);
            vyn::testkit::SetText(*shown, kSpiFrameNumber, frameWord);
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
    {"SPI frame word 2 = 0x55", SpiPage("0x55", "2"), SpiWord(2, 0x55), false, true},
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
    AnalyzerRig rig(analyzer, {"DigRF"});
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

INSTANTIATE_TEST_SUITE_P(TextAnalyzers, TriggerTextAtOk, ::testing::ValuesIn(kTextAnalyzers),
                         [](const ::testing::TestParamInfo<Analyzer>& info) {
                             return std::string(info.param.model) + (info.param.english ? "English" : "Chinese");
                         });

}  // namespace
