// A small plug-in on an earlier current-framework revision (the seventeen-slot base with
// VYN_SEVENTEEN_SLOT, also without a trigger page with VYN_NO_TRIGGER_PAGE as the CAN plug-in is
// built, else the older base): each high pulse of channel 0 becomes an item "P".
#include <vector>

#include "PulseTemplates.h"
#include "framework/CaptureAccess.h"
#include "framework/ItemDrawing.h"
#include "framework/NoTriggerPage.h"
#include "framework/PlugBaseRevisions.h"
#include "framework/PlugRows.h"

namespace {

struct PulseSettings {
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

class PulsePlug : public Base {
public:
    BOOL ApplySettings() override { return TRUE; }
    BOOL CheckBuses() override { return StoredSampleSource() != nullptr; }
    BOOL Decode() override
    {
        m_pulses.clear();
        ISampleSource* source = StoredSampleSource();
        ChannelMask ch0;
        ch0.set(0);
        const LONGLONG end = GetCaptureEnd();
        LONGLONG pos = 0;
        LONGLONG start = source->GetSample(0).test(0) ? 0 : -1;
        while (true) {
            const LONGLONG before = pos;
            const bool high = source->NextChange(&pos, ch0).test(0);
            if (pos == before) break;
            if (high)
                start = pos;
            else if (start >= 0)
                m_pulses.push_back({start, pos});
        }
        if (start >= 0 && (m_pulses.empty() || m_pulses.back().first != start)) m_pulses.push_back({start, end});
        return TRUE;
    }
    BOOL GetRows(PlugRowList* rows) override { return AddRow(rows, 1, "Pulses"); }
    int Draw(CDC* dc, int width, int height, int top, int, LONGLONG first, LONGLONG last) override
    {
        SetDrawContext(dc, width, height, top, first, last, kFormatHex);
        for (const auto& [start, end] : m_pulses)
            DrawTextItem(start, end, "P", 0x0000FF);
        return 1;
    }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int GetName(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetDescription(char* text) override { return CopyText(text, kPlugTextSize, "Pulses"), 1; }
    int GetVersion(char* text) override { return CopyText(text, kPlugTextSize, "1.0"), 1; }
    int GetId(char* text) override { return CopyText(text, kPlugTextSize, "PULSE"), 1; }
#ifdef VYN_SEVENTEEN_SLOT
    int GetTrigger(char* buffer) override
    {
        return AnswerTextTrigger(buffer, [](CString* text) {
            *text = "pulse_0 : if( ch0 == 1 ) {goto trigger;} else {goto pulse_0;}";
            return TRUE;
        });
    }
#endif

private:
    std::vector<std::pair<LONGLONG, LONGLONG>> m_pulses;
};

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(kPlugSetupDialog);
    RegisterOkDialog(kPlugSetupDialog + 1);
    RegisterEmptyTriggerTemplates(AfxGetInstanceHandle());
    return new PulsePlug;
}
