// A small plug-in on the older framework's facade: its modeless settings window holds an analyzer
// that turns each high pulse of the bus "ch0" into an item "P". With VYN_AD_REVISION it is built
// as the A/D plug-in is: on the A/D revision of the analyzer, decoding in an Analyze of its own.
#include "PulseTemplates.h"
#include "framework-old/PlugFacade.h"
#include "framework/PlugRows.h"

namespace {

constexpr int kPulseRowPosition = 1;
constexpr char kPulseRowName[] = "Pulses";

OutputRowInfo PulseRow()
{
    OutputRowInfo row;
    row.Name = kPulseRowName;
    row.BusName = "ch0";
    row.Position = kPulseRowPosition;
    row.Colour = 0x0000FF;
    return row;
}

// The current row gets an item "P" for each high pulse of `mask`.
template <class Analyzer>
BOOL DecodePulses(Analyzer& analyzer, const ChannelMask& mask)
{
    LONGLONG pos = 0;
    while (analyzer.SeekHigh(mask, &pos)) {
        const LONGLONG start = pos;
        analyzer.SeekLow(mask, &pos);
        analyzer.AddItem(start, pos, "P", 1);
    }
    return analyzer.CommitCurrentRow();
}

#ifdef VYN_AD_REVISION
class PulseAnalyzer : public CAdBusAnalyzer {
public:
    PulseAnalyzer() { AddOutputRow(PulseRow()); }
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source) override
    {
        if (!BeginAnalysis(info, out, source)) return FALSE;
        ClearResults();
        if (!ResolveOutputRows()) return FALSE;
        ClearCurrentRow();
        DecodePulses(*this, GetOutputRowMask(0));
        return AddRow(out, kPulseRowPosition, kPulseRowName);
    }
};
constexpr FacadeBuild kPulseBuild{1000, 1001, 0, 0, "1.0", "PULSE", FacadeBuild::kFlaggedRecords, 2};
#else
class PulseAnalyzer : public CBusAnalyzer {
public:
    PulseAnalyzer() { AddOutputRow(PulseRow()); }
    BOOL DecodeAll(const PlugCaptureInfo*) override { return DecodePulses(*this, RowMask()); }
};
constexpr FacadeBuild kPulseBuild{2000, 5001, 0, 0, "1.0", "PULSE", FacadeBuild::kSettingsAlways};
#endif

class PulseSetupDlg : public COldSetupDlg {
public:
    CBusAnalyzerBase& Analyzer() override { return m_analyzer; }
    void SerializeSettings(CArchive&, int) override {}

private:
    PulseAnalyzer m_analyzer;
};

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(kPulseBuild.setupChinese);
    RegisterOkDialog(kPulseBuild.setupEnglish);
    return new CPlugFacade(kPulseBuild, std::make_unique<PulseSetupDlg>(), nullptr);
}
