// A small plug-in on the older framework's facade: its modeless settings window holds an analyzer
// that turns each high pulse of the bus "ch0" into an item "P".
#include "PulseTemplates.h"
#include "framework-old/PlugFacade.h"

namespace {

class PulseAnalyzer : public CBusAnalyzer {
public:
    PulseAnalyzer()
    {
        OutputRowInfo row;
        row.Name = "Pulses";
        row.BusName = "ch0";
        row.Position = 1;
        row.Colour = 0x0000FF;
        AddOutputRow(row);
    }
    BOOL DecodeAll(const PlugCaptureInfo*) override
    {
        LONGLONG pos = 0;
        while (SeekHigh(RowMask(), &pos)) {
            const LONGLONG start = pos;
            SeekLow(RowMask(), &pos);
            AddItem(start, pos, "P", 1);
        }
        return CommitCurrentRow();
    }
};

class PulseSetupDlg : public COldSetupDlg {
public:
    CBusAnalyzer& Analyzer() override { return m_analyzer; }
    void SerializeSettings(CArchive&, int) override {}

private:
    PulseAnalyzer m_analyzer;
};

constexpr FacadeBuild kPulseBuild{2000, 5001, 0, 0, "1.0", "PULSE", FacadeBuild::kSettingsAlways};

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(kPulseBuild.setupChinese);
    RegisterOkDialog(kPulseBuild.setupEnglish);
    return new CPlugFacade(kPulseBuild, std::make_unique<PulseSetupDlg>(), nullptr);
}
