#include "SetupSheetCommand.h"

#include "CaptureDocument.h"
#include "LanguageCommands.h"
#include "platform/ui/Services.h"

namespace {
constexpr int kPlugOtherLanguage = 1;  // a plug-in's texts in its other language

// The document forgets the sheet however the sheet ends.
class CSheetScope {
public:
    CSheetScope(CCaptureDocument& document, CSetupSheet& sheet) : m_document(document)
    {
        m_document.SetSetupSheet(&sheet);
    }
    ~CSheetScope()
    {
        m_document.PlugHost().DropUnused();
        m_document.SetSetupSheet(nullptr);
    }
    CSheetScope(const CSheetScope&) = delete;
    CSheetScope& operator=(const CSheetScope&) = delete;

private:
    CCaptureDocument& m_document;
};

void NamePlugsInProgramLanguage(CPlugHost& host)
{
    const int codePage = ProgramCodePage() == static_cast<int>(kBuiltInCodePage) ? static_cast<int>(kBuiltInCodePage)
                                                                                 : kPlugOtherLanguage;
    for (int i = 0; i < host.GetCount(); ++i)
        if (ILogicPlug* plug = host.GetEntry(i).Plug()) plug->SetLanguage(codePage);
}
}  // namespace

CSetupSheet::CSetupSheet(CWnd* parent, UINT selectPage) : CPropertySheet("Setup", parent, selectPage) {}

void CSetupSheet::SetUsableChannels(const ChannelMask& usable, int channelCount)
{
    m_usable = usable;
    m_channelCount = channelCount;
}

bool CSetupSheet::BusesChanged(const BusArray& before) const
{
    if (before.size() != m_buses.size()) return true;
    for (size_t i = 0; i < before.size(); ++i) {
        const BusDef& a = before[i];
        const BusDef& b = m_buses[i];
        if (a.Name != b.Name || a.Flag != b.Flag || !(a.Mask == b.Mask)) return true;
    }
    return false;
}

bool RunSetupSheet(CCaptureDocument& document, int page)
{
    DWORD caps = 0;
    document.Device()->VLI_GetTrigCaps(&caps);
    document.RunState().triggerCaps = caps;
    CSetupSheet sheet(AfxGetMainWnd(), static_cast<UINT>(page));
    CSheetScope scope(document, sheet);
    NamePlugsInProgramLanguage(document.PlugHost());
    document.RefreshSetupSheet(0);
    const BusArray before = document.Buses();
    if (sheet.DoModal() != IDOK) return false;
    document.Buses() = sheet.SheetBuses();
    float rate = 0;
    document.Device()->VLI_GetSampleRate(&rate);  // the driver's own page may have changed it
    document.RunState().sampleRate = rate;
    if (sheet.BusesChanged(before)) document.InsertPlugRows();
    return true;
}
