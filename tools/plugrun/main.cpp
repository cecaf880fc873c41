// plugrun: loads a protocol plug-in, gives it a capture and prints what it decoded.
//
//   plugrun PLUGIN.plu CAPTURE [--setup ID=VALUE]... [--quiet] [--time]
//   CAPTURE: --wvx FILE                            a capture document, its buses and rate
//                                                  (its analyzer's driver from the program folder)
//            --raw FILE --rate HZ --channels N     raw little-endian samples (sigrok "binary")
//            --sim SAMPLES                         the simulated analyzers' traffic (200 MHz)
//            --spi MOSI:MISO,... [--mode M] [--bits N] [--lsb] [--half N] [--per-frame N]
//                                                  clocked words on CS 0, CLK 1, MOSI 2, MISO 3
//            --uart TEXT [--bit-samples N]         8N1 frames on channel 0
//            --edges P1,P2,...                     channel 0 toggles at the positions
// --write-raw FILE also writes a capture other than a document as raw samples (for a peer
// decoder to read).
// Prints the rows, then "<start>-<end> <row>: <text>" per decoded item.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Captures.h"
#include "DocumentCapture.h"
#include "PlugHost.h"
#include "SignalSynth.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

namespace {

struct Options {
    std::string plugin, wvx, raw, spi, uart, edges, writeRaw;
    double rate = 0;
    int channels = 0;
    LONGLONG sim = 0;
    SerialTiming timing;
    LONGLONG bitSamples = 16;
    std::vector<ControlSetting> setup;
    bool quiet = false, time = false;
};

int Usage(const char* why)
{
    std::fprintf(
        stderr,
        "plugrun: %s\nusage: plugrun PLUGIN.plu (--wvx FILE | --raw FILE --rate HZ --channels N | --sim SAMPLES |"
        " --spi WORDS | --uart TEXT | --edges POSITIONS) [--setup ID=VALUE]... [--write-raw FILE] [--quiet]"
        " [--time]\n",
        why);
    return 2;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* why)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--wvx")
            o->wvx = next();
        else if (a == "--raw")
            o->raw = next();
        else if (a == "--rate")
            o->rate = std::atof(next().c_str());
        else if (a == "--channels")
            o->channels = std::atoi(next().c_str());
        else if (a == "--sim")
            o->sim = std::atoll(next().c_str());
        else if (a == "--spi")
            o->spi = next();
        else if (a == "--mode")
            o->timing.mode = std::atoi(next().c_str());
        else if (a == "--bits")
            o->timing.bits = std::atoi(next().c_str());
        else if (a == "--lsb")
            o->timing.msbFirst = false;
        else if (a == "--half")
            o->timing.halfPeriod = std::atoll(next().c_str());
        else if (a == "--per-frame")
            o->timing.wordsPerFrame = std::atoi(next().c_str());
        else if (a == "--uart")
            o->uart = next();
        else if (a == "--bit-samples")
            o->bitSamples = std::atoll(next().c_str());
        else if (a == "--edges")
            o->edges = next();
        else if (a == "--write-raw")
            o->writeRaw = next();
        else if (a == "--quiet")
            o->quiet = true;
        else if (a == "--time")
            o->time = true;
        else if (a == "--setup") {
            ControlSetting s;
            if (!ParseControlSetting(next(), &s)) return *why = "--setup wants ID=VALUE", false;
            o->setup.push_back(s);
        } else if (o->plugin.empty() && a.rfind("--", 0) != 0)
            o->plugin = a;
        else
            return *why = "unknown argument " + a, false;
    }
    if (o->plugin.empty()) return *why = "no plug-in given", false;
    if (!o->wvx.empty() && !o->writeRaw.empty()) return *why = "--write-raw cannot rewrite a document", false;
    return true;
}

std::vector<LONGLONG> Numbers(const std::string& list)
{
    std::vector<LONGLONG> numbers;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        numbers.push_back(std::strtoll(item.c_str(), nullptr, 0));
    return numbers;
}

std::unique_ptr<CEdgeCapture> MakeCapture(Options& o, std::string* why)
{
    if (!o.raw.empty()) {
        if (o.rate <= 0 || o.channels < 1 || o.channels > 256)
            return *why = "--raw needs --rate and --channels 1..256", nullptr;
        return LoadRawCapture(o.raw, o.channels, why);
    }
    if (o.sim > 0) {
        o.rate = kSimulatedRate, o.channels = 32;
        return SimulatedCapture(o.sim);
    }
    if (o.rate <= 0) o.rate = 1e6;
    CSignalBuilder signal(4);
    LONGLONG end = 0;
    if (!o.spi.empty()) {
        std::vector<SerialWord> words;
        std::stringstream in(o.spi);
        for (std::string item; std::getline(in, item, ',');) {
            const size_t colon = item.find(':');
            words.push_back({static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 0)),
                             colon == std::string::npos
                                 ? 0u
                                 : static_cast<unsigned>(std::strtoul(item.c_str() + colon + 1, nullptr, 0))});
        }
        end = AddSerialWords(signal, {0, 1, 2, 3}, o.timing, words, 0);
    } else if (!o.uart.empty()) {
        end = AddUartFrames(signal, 0, std::vector<unsigned char>(o.uart.begin(), o.uart.end()), o.bitSamples, 0);
    } else if (!o.edges.empty()) {
        const std::vector<LONGLONG> positions = Numbers(o.edges);
        AddEdges(signal, 0, positions);
        end = positions.empty() ? 1 : positions.back() + 1;
    } else {
        return *why = "no capture given", nullptr;
    }
    o.channels = 4;
    return signal.Build(end);
}

// The program's messages while the document opens go to stderr, answered as the default would.
bool OpenDocument(const std::string& path, CDocumentCapture& document, std::string* why)
{
    vyn::testkit::FakeDialogs boxes;
    const bool opened = document.Open(path, why);
    for (const auto& box : boxes.Boxes())
        std::fprintf(stderr, "plugrun: %s: %s\n", box.caption.GetString(), box.text.GetString());
    return opened;
}

}  // namespace

// Caches that system libraries keep for the whole process are not leaks of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\n";
}

int main(int argc, char** argv)
{
    Options o;
    std::string why;
    if (!ParseOptions(argc, argv, &o, &why)) return Usage(why.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // dialogs are driven, never shown
    vyn::ui::EnsureApplication();
    CDocumentCapture document;  // outlives the plug-in that reads it
    CPlugHost host;
    if (!o.wvx.empty()) {
        if (!OpenDocument(o.wvx, document, &why)) return std::fprintf(stderr, "plugrun: %s\n", why.c_str()), 1;
        host.SetCapture(document.Source(), document.End(), document.Buses(), document.SampleRate());
    } else {
        auto capture = MakeCapture(o, &why);
        if (!capture) return Usage(why.c_str());
        if (!o.writeRaw.empty() && !WriteRawCapture(*capture, o.channels, o.writeRaw, &why)) return Usage(why.c_str());
        host.SetCapture(std::move(capture), o.rate, o.channels);
    }
    if (!host.Load(o.plugin)) return std::fprintf(stderr, "plugrun: %s\n", host.Error().c_str()), 1;
    if (!o.setup.empty() && !host.Setup(o.setup)) return std::fprintf(stderr, "plugrun: %s\n", host.Error().c_str()), 1;
    const auto start = std::chrono::steady_clock::now();
    const bool decoded = host.Analyze();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.time) std::fprintf(stderr, "analyze: %.6f s\n", seconds);
    if (!decoded) return std::fprintf(stderr, "plugrun: %s\n", host.Error().c_str()), 1;
    const PlugRowList& rows = host.Rows();
    for (int r = 0; r < rows.Count; ++r)
        std::printf("row %d: %s at %d\n", r, rows.Rows[r].Name, rows.Rows[r].Position);
    if (o.quiet) return 0;
    for (const DecodedItem& item : host.Items())
        std::printf("%lld-%lld %s: %s\n", static_cast<long long>(item.start), static_cast<long long>(item.end),
                    rows.Rows[item.row].Name, item.text.c_str());
    return 0;
}
