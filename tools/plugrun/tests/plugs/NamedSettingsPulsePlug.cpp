// A small plug-in that names its settings fields and lists its items for tools: each high pulse of
// channel 0 at least `minWidth` samples wide becomes an item `label` whose value is its width. Its
// Draw draws nothing, so whatever plugrun prints of it comes from the list.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlugToolAccess.h"
#include "PulseTemplates.h"
#include "framework/CaptureAccess.h"
#include "framework/PlugBaseRevisions.h"
#include "framework/PlugRows.h"

namespace {

// The refusal text in VynSetPlugSetting spells this range out as 1..1000, so a new bound has to be
// changed there as well.
constexpr int kMinWidthLow = 1, kMinWidthHigh = 1000;

struct PulseSettings {
    int minWidth = 1;
    std::string label = "P";
    // Leaves the archive untouched and still reports success, so loading restores neither field.
    BOOL Serialize(CArchive&) { return TRUE; }
};

class PulseSetupDlg : public CDialog {
public:
    PulseSetupDlg(const PlugCaptureInfo*, PulseSettings*, int, UINT id, CWnd* parent) : CDialog(id, parent) {}
};

class PulseTriggerDlg : public CPlugTriggerDlg {
public:
    PulseTriggerDlg(PulseSettings*, UINT id, CWnd* parent) : CPlugTriggerDlg(id, parent) {}
};

struct Pulse {
    LONGLONG start, end;
};

class PulsePlug : public COlderPlugBase<PulseSettings, PulseSetupDlg, PulseTriggerDlg> {
public:
    PulseSettings& Settings() { return m_settings; }
    const std::vector<Pulse>& Pulses() const { return m_pulses; }
    BOOL ApplySettings() override { return TRUE; }
    // Decode uses the source without testing it, so it may run only after this has answered TRUE.
    BOOL CheckBuses() override { return StoredSampleSource() != nullptr; }
    BOOL Decode() override
    {
        m_pulses.clear();
        ISampleSource* source = StoredSampleSource();
        ChannelMask ch0;
        ch0.set(0);
        // A channel that starts high has its pulse opened at sample 0; -1 means that no rise has
        // been seen yet.
        LONGLONG pos = 0, start = source->GetSample(0).test(0) ? 0 : -1;
        // Starting `before` at -1 lets the first pass in. The loop ends at the break below, when
        // NextChange leaves `pos` where it was.
        for (LONGLONG before = -1; pos != before;) {
            before = pos;
            const bool high = source->NextChange(&pos, ch0).test(0);
            if (pos == before) break;
            // A rise only notes the start; the pulse is stored at its fall, once its width is
            // known. With minWidth 3, a pulse from 10 to 12 is dropped and one from 10 to 13 is
            // kept.
            if (high)
                start = pos;
            else if (start >= 0 && pos - start >= m_settings.minWidth)
                m_pulses.push_back({start, pos});
        }
        return TRUE;
    }
    BOOL GetRows(PlugRowList* rows) override { return AddRow(rows, 1, "Pulses"); }
    int Draw(CDC*, int, int, int, int, LONGLONG, LONGLONG) override { return 1; }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int GetName(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetDescription(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetVersion(char* text) override { return CopyText(text, kPlugTextSize, "1.0"), 1; }
    int GetId(char* text) override { return CopyText(text, kPlugTextSize, "PULSE"), 1; }

private:
    std::vector<Pulse> m_pulses;
};

// Returns the full length of the answer even when less was written, so a caller can tell that its
// buffer was too small. Ten characters into a capacity of 4 write three and the terminator, and
// return 10. A capacity of 0 leaves `text` alone.
int Answer(char* text, int capacity, const std::string& answer)
{
    if (capacity > 0) std::snprintf(text, static_cast<size_t>(capacity), "%s", answer.c_str());
    return static_cast<int>(answer.size());
}

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(kPlugSetupDialog);
    RegisterOkDialog(kPlugSetupDialog + 1);
    RegisterEmptyTriggerTemplates(AfxGetInstanceHandle());
    return new PulsePlug;
}

// Gives one line per field: name, type and current value, parted by tabs. The cast is unchecked,
// so `plug` must come from this library's CreatePlug.
VYN_EXPORT int VynListPlugSettings(ILogicPlug* plug, char* text, int capacity)
{
    const PulseSettings& s = static_cast<PulsePlug*>(plug)->Settings();
    return Answer(text, capacity,
                  "minWidth\tint " + std::to_string(kMinWidthLow) + ".." + std::to_string(kMinWidthHigh) + "\t" +
                      std::to_string(s.minWidth) + "\nlabel\ttext\t" + s.label + "\n");
}

// Answers 1 when the value was stored. Otherwise it answers 0, puts the reason in `why` and leaves
// the settings as they were.
VYN_EXPORT int VynSetPlugSetting(ILogicPlug* plug, const char* field, const char* value, char* why, int capacity)
{
    PulseSettings& s = static_cast<PulsePlug*>(plug)->Settings();
    const std::string name = field;
    if (name == "label") return s.label = value, 1;
    if (name != "minWidth") return Answer(why, capacity, "no field " + name + "; the fields are minWidth, label"), 0;
    char* stop = nullptr;
    const long width = std::strtol(value, &stop, 10);
    // For "12x" strtol stops at the x, which is refused. A number too large for a long comes back
    // as the largest long and fails the range test.
    if (*value == '\0' || *stop != '\0' || width < kMinWidthLow || width > kMinWidthHigh)
        return Answer(why, capacity, "minWidth takes a whole number of 1..1000"), 0;
    s.minWidth = static_cast<int>(width);
    return 1;
}

VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)
{
    auto* pulses = static_cast<PulsePlug*>(plug);
    // The label is read here, so a new one shows at once, while minWidth was applied in Decode and
    // a new value needs another Decode.
    for (const Pulse& p : pulses->Pulses())
        sink(context, 0, 1, static_cast<int>(p.end - p.start), p.start, p.end, pulses->Settings().label.c_str());
    return static_cast<LONGLONG>(pulses->Pulses().size());
}
