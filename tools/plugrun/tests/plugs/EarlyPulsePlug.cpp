// A small plug-in on the 8051 build of the older framework: a modal settings dialog, the tables
// in the plug-in object, and an analyzer that turns each high pulse of "ch0" into a filled item.
#include "PulseTemplates.h"
#include "framework-old/EarlyAnalyzer.h"
#include "platform/ui/CDialog.h"

namespace {

class PulseAnalyzer : public CEarlyBusAnalyzer {
public:
    using CEarlyBusAnalyzer::CEarlyBusAnalyzer;
    // Walks the row's signal from change to change, collects the pulses in a local row and hands
    // that row over in one call at the end.
    BOOL DecodeAll() override
    {
        TextItemRow row;
        const LONGLONG end = CaptureEnd();
        LONGLONG pos = 0;
        // A signal that is high at sample 0 has no rise to report, so its pulse is opened here; -1
        // stands for "no pulse open".
        LONGLONG start = Source()->GetSample(0).test(FirstChannel()) ? 0 : -1;
        while (true) {
            const LONGLONG before = pos;
            const bool high = (Source()->NextChange(&pos, RowMask()) & RowMask()).any();
            // A position that did not move means there are no more changes. Without this test the
            // loop would never end.
            if (pos == before) break;
            if (high)
                start = pos;
            else if (start >= 0)
                row.push_back({start, pos, "P", 1}), start = -1;
        }
        // Closes a pulse that is still high after the last change. High at 0, down at 5, up at 9
        // with the end at 20 gives the items 0 to 5 and 9 to 20.
        if (start >= 0) row.push_back({start, end, "P", 1});
        return AddResultRow(row, kFilledRowMode);
    }

private:
    size_t FirstChannel() const
    {
        size_t c = 0;
        // Stopping one short of the size keeps the result a valid index even when the mask is
        // empty.
        while (c + 1 < ChannelMask::size() && !RowMask().test(c))
            ++c;
        return c;
    }
};

class PulsePlug : public C8051PlugBase {
public:
    PulsePlug()
    {
        OutputRowInfo row;
        row.Name = "Pulses";
        row.BusName = "ch0";
        row.Position = 1;
        row.Colour = 0x0000FF;
        m_tables.OutputRows.push_back(row);
    }
    BOOL ShowSetup(const PlugCaptureInfo* info) override
    {
        CResourceScope scope(AfxGetInstanceHandle());
        m_tables.SetCaptureInfo(info);
        m_tables.RebuildSignalList();
        CDialog dialog(m_language == kPlugLanguageChinese ? 1001 : 1002, nullptr);
        return dialog.DoModal() == IDOK;
    }

protected:
    CEarlyBusAnalyzer& Analyzer() override { return m_analyzer; }
    BOOL SerializeTables(CArchive&, int) override { return TRUE; }
    BOOL SerializeSettings(CArchive&, int) override { return TRUE; }

private:
    AnalyzerTables m_tables;
    // Takes the address of m_tables, so it stays declared after it: members are built in the order
    // of declaration.
    PulseAnalyzer m_analyzer{&m_tables};
};

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    RegisterOkDialog(1001);
    RegisterOkDialog(1002);
    return new PulsePlug;
}
