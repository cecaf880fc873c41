// plugrun: loads a protocol plug-in, gives it a capture and prints what it decoded. `plugrun
// --help` gives the usage, `plugrun X.plu --signal-help` the signals X reads; the settings a signal
// generator's options imply are applied before the command line's own.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Captures.h"
#include "DocumentModule.h"
#include "ItemListing.h"
#include "PlugHost.h"
#include "SignalGenerators.h"
#include "framework/SampleRate.h"
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

namespace {

constexpr LONGLONG kMaxSamples = LONGLONG{1} << 40;
constexpr size_t kOutputBuffer = 1 << 20;
constexpr const char* kPlugFolder = "Plug";  // the program's plug-ins, in the folder of its executable

struct Options {
    std::string plugin, wvx, raw, writeRaw;
    double rate = 0;
    LONGLONG channels = 0, sim = 0;
    const SignalGenerator* generator = nullptr;
    std::string generatorValue;
    GeneratorArguments generatorOptions;
    std::vector<std::string> generatorOptionNames;
    std::vector<std::string> buses;
    std::vector<ControlSetting> setup;
    std::vector<std::pair<std::string, std::string>> set;
    bool quiet = false, time = false, items = false, listSettings = false, help = false, signalHelp = false;
};

int Fail(const std::string& why)
{
    std::fprintf(stderr, "plugrun: %s\n", why.c_str());
    return 1;
}

int Usage(const std::string& why)
{
    std::fprintf(stderr, "plugrun: %s\n(plugrun --help gives the usage)\n", why.c_str());
    return 2;
}

void PrintUsage(std::FILE* out)
{
    std::fputs(
        "usage: plugrun PLUGIN.plu CAPTURE [--bus NAME=c,c,...]... [--set FIELD=VALUE]... [--setup ID=VALUE]...\n"
        "               [--items | --quiet] [--time] [--write-raw FILE]\n"
        "       plugrun PLUGIN.plu --list-settings [--set FIELD=VALUE]...\n"
        "       plugrun [PLUGIN.plu] --signal-help\n"
        "PLUGIN.plu is a plug-in's file; a name without a folder is looked for in the current folder, then\n"
        "in the program's plug-in folder Plug/ beside plugrun.\n"
        "CAPTURE, one of:\n"
        "  --wvx FILE                         a capture document, with its buses, rate and the settings it\n"
        "                                     keeps for the plug-in (its analyzer's driver from the program\n"
        "                                     folder)\n"
        "  --raw FILE --rate HZ --channels N  raw samples of ceil(N/8) little-endian bytes, channel k = bit k\n"
        "                                     (sigrok's \"binary\" format; compressed files are refused)\n"
        "  --sim SAMPLES                      the simulated analyzers' traffic (32 channels, 200 MHz)\n"
        "  --SIGNAL VALUE [OPTION]...         a synthesised signal of one protocol, SIGNAL one of:\n",
        out);
    const std::string indent = "     ";
    std::string line = indent;
    for (const SignalGenerator* generator : SignalGenerators()) {
        if (line.size() + 1 + std::strlen(generator->name) > 100) {
            std::fprintf(out, "%s\n", line.c_str());
            line = indent;
        }
        line += std::string(" ") + generator->name;
    }
    std::fprintf(out, "%s\n", line.c_str());
    std::fputs(
        "  (--signal-help tells its VALUE and options); it is at --rate HZ (1 MHz), and its options also\n"
        "  set the plug-in's matching settings (a bit rate as the samples a bit at that rate give it) unless\n"
        "  --set or --setup sets them.\n"
        "Options:\n"
        "  --bus NAME=c,c,...   a bus of these channels (repeat for each; replaces the one bus per channel\n"
        "                       \"ch0\", \"ch1\", ... that a capture other than a document gets)\n"
        "  --set FIELD=VALUE    a settings field by name (--list-settings lists them)\n"
        "  --setup ID=VALUE     a settings dialog control by id: ID=text, ID=#n (list item n), ID=click\n"
        "  --list-settings      print the settings fields: name<TAB>kind<TAB>value\n"
        "  --signal-help        print the VALUE and options of the signals the plug-in reads (of every\n"
        "                       signal without a plug-in)\n"
        "  --items              print every decoded item as TSV (see below) instead of the default lines\n"
        "  --quiet              print only the rows\n"
        "  --time               print the seconds of loading, decoding and writing and the memory held after\n"
        "                       each on standard error\n"
        "  --write-raw FILE     also write a generated or simulated capture as raw samples\n"
        "Output: the rows as \"row N: NAME at POSITION\", then per item \"START-END ROW: TEXT\"; with --items\n"
        "  a header line, then per item ROW<TAB>TYPE<TAB>VALUE<TAB>START<TAB>END<TAB>TEXT (row by name; tabs,\n"
        "  line breaks and backslashes in TEXT as \\t, \\n, \\\\). Errors go to standard error with a non-zero\n"
        "  exit: 2 for the command line, 1 for what failed while running.\n",
        out);
}

// Each signal with its VALUE, what it is and its options.
void PrintSignals(const std::vector<const SignalGenerator*>& generators)
{
    for (const SignalGenerator* generator : generators) {
        std::printf("--%s %s\n    %s%s\n", generator->name, generator->argument, generator->help,
                    generator->options.empty() ? "" : "; options:");
        for (const GeneratorOption& option : generator->options) {
            const std::string name =
                std::string("--") + option.name + (option.argument ? std::string(" ") + option.argument : "");
            std::printf("      %-16s %s\n", name.c_str(), option.help);
        }
    }
    std::puts(
        "A generated signal is at --rate HZ (1 MHz); its options also set the plug-in's matching\n"
        "settings (a bit rate as the samples a bit at that rate give it) unless --set or --setup sets them.\n"
        "Numbers are decimal, or hexadecimal with 0x, where the signal does not say hexadecimal.");
}

// The file's name without its folder and its last extension: "SPI" of "Plug/SPI.plu".
std::string PlugName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.rfind('.'));
}

// The file of the plug-in the command line names. A bare file name is looked for in the current
// folder, then in the program's plug-in folder beside plugrun, and nowhere else: given a bare name,
// the loader would search the library folders the environment names. Empty with the reason, which
// tells the files tried and where the plug-ins are, when there is no such file.
std::string PlugFile(const std::string& given, std::string* why)
{
    const std::string plugFolder = vyn::JoinPath(vyn::GetProgramFolder(), kPlugFolder).str();
    std::vector<std::string> tried = {given};
    if (given.find('/') == std::string::npos) tried = {"./" + given, plugFolder + "/" + given};
    for (const std::string& file : tried)
        if (vyn::PathExists(file.c_str())) return file;
    std::string files;
    for (const std::string& file : tried)
        files += (files.empty() ? "" : " nor ") + file;
    *why = "cannot open " + given + ": there is no " + files + " (the plug-ins are in " + plugFolder + ")";
    return "";
}

// --signal-help: the signals of the plug-in (loaded, so a wrong path says so), or every signal.
int SignalHelp(const std::string& plugin)
{
    if (plugin.empty()) return PrintSignals(SignalGenerators()), 0;
    CPlugHost host;
    if (!host.Load(plugin)) return Fail(host.Error());
    const std::vector<const SignalGenerator*> generators = GeneratorsDecodedBy(PlugName(plugin));
    if (generators.empty())
        return Fail(plugin + " reads no generated signal (plugrun --signal-help lists every signal)");
    PrintSignals(generators);
    return 0;
}

bool ParseNamedValue(const std::string& text, std::pair<std::string, std::string>* out)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    *out = {text.substr(0, equals), text.substr(equals + 1)};
    return true;
}

// A capture's rate: the whole text a number that the plug-in's float keeps above 0 and within
// what a decoder takes.
bool ParseRate(const std::string& text, double* value)
{
    char* stop = nullptr;
    *value = std::strtod(text.c_str(), &stop);
    return !text.empty() && *stop == '\0' && SampleRateProblem(*value, PlugTiming::kMeasuresTime).IsEmpty() &&
           static_cast<float>(*value) > 0;
}

// A generator's name or one of its options; false when `name` is neither.
bool ParseGeneratorArgument(const std::string& name, const std::string& next, bool hasNext, int* used, Options* o,
                            std::string* why)
{
    if (const SignalGenerator* generator = FindSignalGenerator(name)) {
        if (o->generator != nullptr) return *why = "one generated signal at a time", false;
        if (!hasNext) return *why = "--" + name + " wants " + generator->argument, false;
        o->generator = generator;
        o->generatorValue = next;
        *used = 1;
        return true;
    }
    const GeneratorOption* option = nullptr;
    if (GeneratorWithOption(name, &option) == nullptr) return *why = "unknown argument --" + name, false;
    if (option->argument != nullptr && !hasNext) return *why = "--" + name + " wants " + option->argument, false;
    o->generatorOptions.Set(name, option->argument != nullptr ? next : "");
    o->generatorOptionNames.push_back(name);
    *used = option->argument != nullptr ? 1 : 0;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* why)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasNext = i + 1 < argc;
        const std::string value = hasNext ? argv[i + 1] : "";
        auto wantsValue = [&](const char* what) {
            if (!hasNext) *why = a + " wants " + what;
            return hasNext;
        };
        std::pair<std::string, std::string> named;
        ControlSetting control;
        int used = 1;
        if (a == "--help" || a == "-h") {
            o->help = true, used = 0;
        } else if (a == "--signal-help") {
            o->signalHelp = true, used = 0;
        } else if (a == "--wvx" || a == "--raw" || a == "--write-raw") {
            if (!wantsValue("a file")) return false;
            (a == "--wvx" ? o->wvx : a == "--raw" ? o->raw : o->writeRaw) = value;
        } else if (a == "--rate") {
            if (!wantsValue("HZ") || !ParseRate(value, &o->rate)) {
                char most[32];
                std::snprintf(most, sizeof most, "%g", kMaxSampleRate);
                return *why = "--rate wants a positive rate in Hz, at most " + std::string(most) + ", not \"" + value +
                              "\"",
                       false;
            }
        } else if (a == "--channels") {
            if (!ParseInteger(value, 1, 256, &o->channels)) return *why = "--channels wants 1..256", false;
        } else if (a == "--sim") {
            if (!ParseInteger(value, 1, kMaxSamples, &o->sim)) return *why = "--sim wants a sample count", false;
        } else if (a == "--bus") {
            if (!wantsValue("NAME=c,c,...")) return false;
            o->buses.push_back(value);
        } else if (a == "--set") {
            if (!ParseNamedValue(value, &named)) return *why = "--set wants FIELD=VALUE", false;
            o->set.push_back(named);
        } else if (a == "--setup") {
            if (!ParseControlSetting(value, &control)) return *why = "--setup wants ID=VALUE (ID a number)", false;
            o->setup.push_back(control);
        } else if (a == "--list-settings" || a == "--items" || a == "--quiet" || a == "--time") {
            (a == "--list-settings" ? o->listSettings
             : a == "--items"       ? o->items
             : a == "--quiet"       ? o->quiet
                                    : o->time) = true;
            used = 0;
        } else if (a.rfind("--", 0) == 0) {
            if (!ParseGeneratorArgument(a.substr(2), value, hasNext, &used, o, why)) return false;
        } else if (o->plugin.empty()) {
            o->plugin = a, used = 0;
        } else {
            return *why = "unknown argument " + a, false;
        }
        i += used;
    }
    if (o->help || o->signalHelp) return true;
    if (o->plugin.empty()) return *why = "no plug-in given", false;
    // Several signals may share an option's name: it fits when the signal asked for has it.
    for (const std::string& name : o->generatorOptionNames) {
        std::string owners;
        bool fits = false;
        for (const SignalGenerator* generator : SignalGenerators()) {
            for (const GeneratorOption& option : generator->options) {
                if (name != option.name) continue;
                fits |= generator == o->generator;
                owners += (owners.empty() ? "" : " or ") + std::string(generator->name);
            }
        }
        if (!fits)
            return *why = "--" + name + " is an option of the " + owners + " signal, which was not asked for", false;
    }
    const int captures = !o->wvx.empty() + !o->raw.empty() + (o->sim > 0) + (o->generator != nullptr);
    if (captures > 1) return *why = "one capture at a time", false;
    if (captures == 0 && !o->listSettings) return *why = "no capture given", false;
    if (!o->raw.empty() && (o->rate <= 0 || o->channels < 1)) return *why = "--raw needs --rate and --channels", false;
    if (!o->writeRaw.empty() && o->sim == 0 && o->generator == nullptr)
        return *why = "--write-raw writes only a generated or simulated capture", false;
    if (!o->wvx.empty() && !o->buses.empty()) return *why = "a document brings its own buses", false;
    return true;
}

// Whether the user's locale (LC_ALL, else LC_MESSAGES, else LANG, as gettext looks) is Chinese.
bool UserReadsChinese()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return std::strncmp(value, "zh", 2) == 0;
    }
    return false;
}

// The plug-ins of a document other than the one run: plugrun runs one plug-in, and leaves the
// others' settings as the document holds them, installed or not.
void SayPlugsNotRun(const std::string& path, const std::vector<std::string>& ids)
{
    if (ids.empty()) return;
    std::string names;
    for (const std::string& id : ids)
        names += (names.empty() ? "" : ", ") + id;
    if (UserReadsChinese())
        std::fprintf(stderr,
                     "plugrun：%s 还保存了插件 %s 的设置；plugrun 只运行所给的插件，这些设置原样保留，不运行。\n",
                     path.c_str(), names.c_str());
    else
        std::fprintf(stderr,
                     "plugrun: %s also holds the settings of %s; plugrun runs only the plug-in given, "
                     "and keeps those settings as they are without running them\n",
                     path.c_str(), names.c_str());
}

// The program's messages while the document opens go to stderr, answered as the default would (the
// box's caption is the application's name, plugrun, which the prefix already says).
// The plug-in takes the settings the document keeps for it, as the program's plug-in does.
bool OpenDocument(const std::string& path, CDocumentModule& module, ILogicPlug& plug, std::string* why)
{
    if (!module.Load(why)) return false;
    vyn::ui::EnsureApplication();  // the program's document code runs where it always has one
    vyn::testkit::FakeDialogs boxes;
    IDocumentCapture& document = module.Capture();
    const bool opened = document.Open(path, why, &plug);
    for (const auto& box : boxes.Boxes())
        std::fprintf(stderr, "plugrun: %s\n", box.text.GetString());
    if (!opened) return false;
    SayPlugsNotRun(path, document.PlugsNotRun());
    if (!document.PlugSettingsRead()) {
        if (UserReadsChinese())
            std::fprintf(stderr, "plugrun：%s 没有保存此插件的设置；插件按其默认设置解码。\n", path.c_str());
        else
            std::fprintf(stderr, "plugrun: %s keeps no settings for this plug-in; it decodes with its defaults\n",
                         path.c_str());
    }
    return true;
}

// The buses of a capture other than a document.
bool Buses(const Options& o, int channels, PlugBusArray* buses, std::string* why)
{
    if (o.buses.empty()) return *buses = OneBusPerChannel(channels), true;
    for (const std::string& text : o.buses) {
        PlugBusEntry bus;
        if (!ParseBus(text, channels, &bus, why)) return false;
        buses->push_back(bus);
    }
    return true;
}

// Gives the host its capture (a generated one is made already).
bool GiveCapture(Options& o, CPlugHost& host, CDocumentModule& documents, GeneratedSignal* generated, std::string* why)
{
    if (!o.wvx.empty()) {
        if (!OpenDocument(o.wvx, documents, host.Plug(), why)) return false;
        IDocumentCapture& document = documents.Capture();
        host.SetCapture(document.Source(), document.End(), document.Buses(), document.SampleRate());
        return true;
    }
    PlugBusArray buses;
    if (!o.raw.empty()) {
        if (!Buses(o, static_cast<int>(o.channels), &buses, why)) return false;
        auto capture = LoadRawCapture(o.raw, static_cast<int>(o.channels), why);
        if (!capture) return false;
        host.SetCapture(std::move(capture), o.rate, std::move(buses));
        return true;
    }
    if (o.sim > 0) {
        generated->capture = SimulatedCapture(o.sim);
        generated->channels = 32;
        o.rate = kSimulatedRate;
    }
    if (!Buses(o, generated->channels, &buses, why)) return false;
    if (!o.writeRaw.empty() && !WriteRawCapture(*generated->capture, generated->channels, o.writeRaw, why))
        return false;
    host.SetCapture(std::move(generated->capture), o.rate, std::move(buses));
    return true;
}

// The generator's settings (those the command line leaves alone and the plug-in has); false with
// the reason, which is the signal's options': they made the value the plug-in refuses.
bool ApplyGeneratedSettings(const Options& o, const GeneratedSignal& generated, CPlugHost& host, std::string* why)
{
    if (!host.NamesSettings()) return true;
    for (const auto& [field, value] : generated.settings) {
        bool explicitlySet = false;
        for (const auto& given : o.set)
            explicitlySet = explicitlySet || given.first == field;
        const std::string signal = "the --" + std::string(o.generator->name) + " signal's setting ";
        if (!explicitlySet && host.HasSetting(field) && !host.SetSetting(field, value, signal))
            return *why = host.Error(), false;
    }
    return true;
}

// The command line's settings by name, then the dialog controls, the generator's (for a plug-in
// that names no settings) before the command line's; false with the reason.
bool ApplySettings(const Options& o, const GeneratedSignal& generated, CPlugHost& host, std::string* why)
{
    for (const auto& [field, value] : o.set)
        if (!host.SetSetting(field, value)) return *why = host.Error(), false;
    std::vector<ControlSetting> controls;
    if (!host.NamesSettings())
        for (const auto& [id, value] : generated.controls)
            controls.push_back({id, value});
    controls.insert(controls.end(), o.setup.begin(), o.setup.end());
    if (controls.empty() || host.Setup(controls)) return true;
    return *why = host.Error(), false;
}

// Why a decode failed; for a generated signal of fewer values than the plug-in shows a row for,
// also what to give instead.
std::string DecodeFailure(const CPlugHost& host, const Options& o, const GeneratedSignal& generated)
{
    if (generated.tooFewForARow.empty()) return host.Error();
    return host.Error() + "\nplugrun: --" + o.generator->name + ": " + generated.tooFewForARow;
}

// A figure of the process's memory in MB from /proc/self/status ("VmRSS:", "VmHWM:"); -1 where
// the system does not tell it.
long MemoryMegabytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long kilobytes = -1;
    char line[256];
    const size_t length = std::strlen(field);
    while (kilobytes < 0 && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) kilobytes = std::strtol(line + length, nullptr, 10);
    std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

// A stage's seconds on the clock and of the processor (these two differ on a busy machine), and
// the memory the process holds at its end and at most so far: where a run's memory goes.
class CStageTime {
public:
    CStageTime() : m_wall(std::chrono::steady_clock::now()), m_processor(std::clock()) {}
    std::string Text() const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        const double processor = static_cast<double>(std::clock() - m_processor) / CLOCKS_PER_SEC;
        char text[128];
        std::snprintf(text, sizeof text, "%.3f s (processor %.3f s), resident %ld MB (peak %ld MB)", wall, processor,
                      MemoryMegabytes("VmRSS:"), MemoryMegabytes("VmHWM:"));
        return text;
    }

private:
    std::chrono::steady_clock::time_point m_wall;
    std::clock_t m_processor;
};

}  // namespace

// Caches that system libraries keep for the whole process are not leaks of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\n";
}

int main(int argc, char** argv)
{
    vyn::IgnoreFileSizeSignal();  // output or a capture file past `ulimit -f` fails as a full disk does
    // Dialogs are driven, never shown, and a plug-in's windows are made as soon as it loads (for
    // --signal-help too): no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Options o;
    std::string why;
    if (argc < 2) return PrintUsage(stderr), 2;
    if (!ParseOptions(argc, argv, &o, &why)) return Usage(why);
    if (o.help) return PrintUsage(stdout), 0;
    if (!o.plugin.empty() && (o.plugin = PlugFile(o.plugin, &why)).empty()) return Fail(why);
    if (o.signalHelp) return SignalHelp(o.plugin);
    // A generated signal is made first, at the rate given: what does not parse or fit in its value
    // or options is the command line's fault.
    if (o.rate <= 0) o.rate = kGeneratedSampleRate;
    o.generatorOptions.SetSampleRate(o.rate);
    GeneratedSignal generated;
    if (o.generator != nullptr && !o.generator->make(o.generatorValue, o.generatorOptions, &generated, &why))
        return Usage(why);
    static char output[kOutputBuffer];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    // The toolkit's application starts only when a dialog or window needs it (a settings dialog, a
    // document): loading it is a good part of a short run. The locale is set as it would set it.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    CDocumentModule documents;  // outlives the plug-in that reads its document
    CPlugHost host;
    if (!host.Load(o.plugin)) return Fail(host.Error());
    // Loading: the capture from its file, document or generator into what the plug-in reads.
    const CStageTime loading;
    const bool noCapture = o.wvx.empty() && o.raw.empty() && o.sim == 0 && o.generator == nullptr;
    if (!noCapture && !GiveCapture(o, host, documents, &generated, &why)) return Fail(why);
    const std::string loadTime = loading.Text();
    if (!ApplyGeneratedSettings(o, generated, host, &why)) return Usage(why);
    if (!ApplySettings(o, generated, host, &why)) return Fail(why);
    if (o.listSettings) {
        std::string lines;
        if (!host.ListSettings(&lines)) return Fail(host.Error());
        return std::fputs(lines.c_str(), stdout), 0;
    }
    const CStageTime decoding;
    if (!host.Analyze()) return Fail(DecodeFailure(host, o, generated));
    const std::string decodeTime = decoding.Text();
    if (host.RowItemCounts()) host.ReleaseCapture();
    const CStageTime writing;
    const PlugRowList& rows = host.Rows();
    if (!o.items)
        for (int r = 0; r < rows.Count; ++r)
            std::printf("row %d: %s at %d\n", r, rows.Rows[r].Name, rows.Rows[r].Position);
    if ((!o.quiet && !WriteItemListing(host, stdout, o.items)) || std::fflush(stdout) != 0)
        return Fail("cannot write the output");
    if (o.time)
        std::fprintf(stderr, "load: %s\ndecode: %s\nwrite: %s\n", loadTime.c_str(), decodeTime.c_str(),
                     writing.Text().c_str());
    return 0;
}
