// A small plug-in on an earlier current-framework revision (the seventeen-slot base with
// VYN_SEVENTEEN_SLOT, also without a trigger page with VYN_NO_TRIGGER_PAGE as the CAN plug-in is
// built, else the older base): each high pulse of channel 0 becomes an item "P". With
// VYN_NAMED_SETTINGS it names its settings fields and lists its items for tools (pulses at least
// `minWidth` samples wide become items `label` valued by their width), and its Draw draws
// nothing, so whatever a tool prints of it comes from that list.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlugToolAccess.h"

#include "PulseTemplates.h"
#include "framework/ItemDrawing.h"
#include "framework/NoTriggerPage.h"
#include "framework/PlugBaseRevisions.h"
#include "framework/PlugRows.h"

namespace {

// Used both for the listed range and for the check of a new value. The text of the refusal holds
// its own copy of the numbers.
constexpr int kMinWidthLow = 1, kMinWidthHigh = 1000;

struct PulseSettings {
    int minWidth = kMinWidthLow;
    std::string label = "P";
    // Stores nothing but a version number, so minWidth and label keep their present values on
    // loading. `version` starts at 1, which makes storing succeed; on loading, a number other than
    // 1 is refused.
    BOOL Serialize(CArchive& ar)
    {
        int version = 1;
        if (ar.IsStoring())
            ar << version;
        else
            ar >> version;
        return version == 1;
    }
};

class PulseSetupDlg : public CDialog {
public:
    PulseSetupDlg(const PlugCaptureInfo*, PulseSettings*, int, UINT id, CWnd* parent) : CDialog(id, parent) {}
};

class PulseTriggerDlg : public CPlugTriggerDlg {
public:
    PulseTriggerDlg(PulseSettings*, UINT id, CWnd* parent) : CPlugTriggerDlg(id, parent) {}
};

#if defined(VYN_SEVENTEEN_SLOT) && defined(VYN_NO_TRIGGER_PAGE)
using Base = CNoTriggerPage<CSeventeenSlotPlugBase<PulseSettings, PulseSetupDlg, PulseTriggerDlg>>;
#elif defined(VYN_SEVENTEEN_SLOT)
using Base = CSeventeenSlotPlugBase<PulseSettings, PulseSetupDlg, PulseTriggerDlg>;
#else
using Base = COlderPlugBase<PulseSettings, PulseSetupDlg, PulseTriggerDlg>;
#endif

// Base is picked at build time from three choices. The overrides outside the #ifdef must fit each
// of them, since `override` turns a missing base method into a compile error.
class PulsePlug : public Base {
public:
    PulseSettings& Settings() { return m_settings; }
    // Hands out the stored list itself, not a copy: the next Decode empties and refills it.
    const std::vector<std::pair<LONGLONG, LONGLONG>>& Pulses() const { return m_pulses; }
    BOOL ApplySettings() override { return TRUE; }
    // Decode relies on this answer, as it calls the source without a null test.
    BOOL CheckBuses() override { return this->Context().source != nullptr; }
    BOOL Decode() override
    {
        // Decode may run again after a change of settings, so the earlier pulses are dropped
        // first.
        m_pulses.clear();
        ISampleSource* source = this->Context().source;
        ChannelMask ch0;
        ch0.set(0);
        const LONGLONG end = this->Context().end;
        LONGLONG pos = 0;
        // NextChange reports changes only, so a channel already high at sample 0 needs its start
        // set by hand. -1 stands for no start so far.
        LONGLONG start = source->GetSample(0).test(0) ? 0 : -1;
        while (true) {
            const LONGLONG before = pos;
            const bool high = source->NextChange(&pos, ch0).test(0);
            // No movement means that no change is left; `pos` is also what NextChange continues
            // from, so it must not be altered between calls.
            if (pos == before) break;
            // The width is known only at the fall, so the rise just records where the pulse began.
            // A rise at 10 and a fall at 13 give width 3, which a minWidth of 3 still accepts.
            if (high)
                start = pos;
            else if (start >= 0 && pos - start >= m_settings.minWidth)
                m_pulses.push_back({start, pos});
        }
        if (start >= 0 && (m_pulses.empty() || m_pulses.back().first != start)) m_pulses.push_back({start, end});
        return TRUE;
    }
    BOOL GetRows(PlugRowList* rows) override { return AddRow(rows, 1, "Pulses"); }
    int Draw(CDC* dc, int width, int height, int top, int, LONGLONG first, LONGLONG last) override
    {
#ifndef VYN_NAMED_SETTINGS
        // The visible range goes into the context and isn't tested here: each stored pulse is
        // passed to DrawTextItem, whether or not it lies between `first` and `last`.
        const DrawContext view = MakeDrawContext({dc, width, height, top, first, last}, kFormatHex);
        for (const auto& [start, end] : m_pulses)
            DrawTextItem(view, start, end, m_settings.label.c_str(), 0x0000FF);
#else
        (void)dc, (void)width, (void)height, (void)top, (void)first, (void)last;
#endif
        return 1;
    }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int GetName(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetDescription(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetVersion(char* text) override { return CopyText(text, kPlugTextSize, "1.0"), 1; }
    int GetId(char* text) override { return CopyText(text, kPlugTextSize, "PULSE"), 1; }
#ifdef VYN_SEVENTEEN_SLOT
    // The lambda supplies the text, and AnswerTextTrigger deals with `buffer`. The text has one
    // state that loops to itself until ch0 is 1 and then goes to the trigger.
    int GetTrigger(char* buffer) override
    {
        return AnswerTextTrigger(buffer, [](CString* text) {
            *text = "pulse_0 : if( ch0 == 1 ) {goto trigger;} else {goto pulse_0;}";
            return TRUE;
        });
    }
#endif

private:
    // First is the sample where the pulse begins, second the position where it ends, so the width
    // is their plain difference.
    std::vector<std::pair<LONGLONG, LONGLONG>> m_pulses;
};

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    // Lives until the function returns, so the registrations below all happen inside it.
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(kPlugSetupDialog);
    RegisterOkDialog(kPlugSetupDialog + 1);
    RegisterEmptyTriggerTemplates(AfxGetInstanceHandle());
    // The new object goes out as a raw pointer and nothing here keeps hold of it, so releasing it
    // is up to the receiver.
    return new PulsePlug;
}

#ifdef VYN_NAMED_SETTINGS
namespace {
// The result counts the whole answer without its terminator, not what fitted: a result of
// `capacity` or more means the text was cut.
int Answer(char* text, int capacity, const std::string& answer)
{
    if (capacity > 0) std::snprintf(text, static_cast<size_t>(capacity), "%s", answer.c_str());
    return static_cast<int>(answer.size());
}
}  // namespace

// With the defaults the fields read minWidth, "int 1..1000", 1 and then label, "text", P. The
// label is inserted as it is, so a tab or line break in it would upset the columns.
VYN_EXPORT int VynListPlugSettings(ILogicPlug* plug, char* text, int capacity)
{
    const PulseSettings& s = static_cast<PulsePlug*>(plug)->Settings();
    return Answer(text, capacity,
                  "minWidth\tint " + std::to_string(kMinWidthLow) + ".." + std::to_string(kMinWidthHigh) + "\t" +
                      std::to_string(s.minWidth) + "\nlabel\ttext\t" + s.label + "\n");
}

// The comma expressions throw away the length that Answer returns, so a refusal is 0 however long
// its reason is.
VYN_EXPORT int VynSetPlugSetting(ILogicPlug* plug, const char* field, const char* value, char* why, int capacity)
{
    PulseSettings& s = static_cast<PulsePlug*>(plug)->Settings();
    const std::string name = field;
    if (name == "label") return s.label = value, 1;
    if (name != "minWidth") return Answer(why, capacity, "no field " + name + "; the fields are minWidth, label"), 0;
    char* stop = nullptr;
    const long width = std::strtol(value, &stop, 10);
    // Trailing characters leave `stop` short of the end, and a value beyond a long is clamped by
    // strtol and so lands outside the range. Nothing is stored before this test has passed.
    if (*value == '\0' || *stop != '\0' || width < kMinWidthLow || width > kMinWidthHigh)
        return Answer(why, capacity, "minWidth takes a whole number of 1..1000"), 0;
    s.minWidth = static_cast<int>(width);
    return 1;
}

VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)
{
    auto* pulses = static_cast<PulsePlug*>(plug);
    // Reports what the last Decode stored under the present label; each item's value is its width
    // in samples, so a pulse from 10 to 13 is sent with 3.
    for (const auto& [start, end] : pulses->Pulses())
        sink(context, 0, 1, static_cast<int>(end - start), start, end, pulses->Settings().label.c_str());
    return static_cast<LONGLONG>(pulses->Pulses().size());
}
#endif
