/*
 * Ties the PMBus rules to the shared two-wire plug-in. The base class reads the frames and passes
 * each to CheckFrame, which accepts it as one transaction of the chosen protocol or refuses it.
 * The looks registered in the constructor then label and colour the accepted bytes, and
 * TimelineCsv turns them into text. One settings record feeds all of these steps and the setup
 * dialog.
 */
#include "PMBusPlug.h"

#include "platform/core/Paths.h"

namespace {

const PlugDescriptor kPMBusDescriptor{
    "PMBus",
    "1.2",
    {"PMBus总线分析", "PMBus BUS analyzer"},
    {"基于PMBus1.2传输协议，对逻辑分析仪采集回来的数据按照PMBus协议进行解码",
     "This Plug_in can decode acquired data base on standard PMBus1.2 Specifications"},
    {10},  // views of fewer than 10 samples show no items
};

}  // namespace

CPMBusSettings::CPMBusSettings()
{
    rowName = "PMBus";
    exportPath = vyn::DefaultDocumentPath(kPMBusDefaultExport);
}

const CSettingsFields& CPMBusSettings::Fields()
{
    using S = CPMBusSettings;
    // The list is built once, on first use. A field marked Since(n) is absent from records older
    // than version n, so a new field needs a raised version and its own mark. The names of
    // protocolType stand in the order of the PMBusProtocol values, from "block" for 0 to "others"
    // for 5. frameColour is left out because it is not stored.
    static const CSettingsFields fields =
        CSettingsFields(
            "pmbus", kPMBusSettingsVersion, 1,
            JoinFields({
                IicBusAndColourFields<S>(),
                {BoolField<S>("addressClass", &S::addressClass), BoolField<S>("rwClass", &S::rwClass)},
                IicTriggerFields<S>(),
                {BoolField<S>("noPec", &S::noPec),
                 ChoiceField<S>("protocolType", &S::protocolType,
                                {"block", "block-process-call", "extended-byte", "process-call", "word", "others"})},
                IicLabelColourFields<S>(),
                {IicAddressModeField<S>().Since(2), BoolField<S>("dataOnlyCsv", &S::dataOnlyCsv).Since(3),
                 ColourField<S>("extendCmdColour", &S::extendCmdColour).Since(4)},
            }))
            .NewerLoadAsCurrent();
    return fields;
}

CPMBusSetupDlg::CPMBusSetupDlg(const PlugCaptureInfo* info, CPMBusSettings* settings, int language, UINT templateId,
                               CWnd* parent)
    : CIICSetupDlg(IICDialogKind::kPmbus, info, settings,
                   {nullptr, &settings->protocolType, &settings->extendCmdColour, kPMBusDefaultExport,
                    [settings, language](const PlugBusArray* buses, CString* why) {
                        // The settings pointer is captured, not the record, so the record must
                        // outlive the dialog.
                        return CheckBusRoles(CPMBusSettings::Form(), CPMBusSettings::Fields(), settings, buses,
                                             language, why);
                    }},
                   language, templateId, parent)
{}

// The settings belong to the base class, which is built before m_band, so their address can be
// used here.
CPMBusPlug::CPMBusPlug() : CIICPlug(kPMBusDescriptor), m_band(ColourOf(&m_settings.frameColour))
{
    AddCoreLooks();
    CPMBusSettings& s = m_settings;
    m_looks.AddField(kIicCommand, "CMD", &s.cmdColour, 0);
    m_looks.AddField(kIicExtendCommand, "Extend CMD", &s.extendCmdColour, 0);
    m_looks.AddField(kIicDataLength, "Data length", &s.dataLengthColour, 8);
    m_looks.AddField(kIicPec, "PEC", &s.pecColour, 0);
    m_looks.AddField(kIicWordHigh, "WORDH", &s.wordHighColour, 8);
    m_looks.AddField(kIicWordLow, "WORDL", &s.wordLowColour, 8);
    ApplySettings();
}

void CPMBusPlug::RegisterResources(HINSTANCE module)
{
    RegisterIicSetupTemplates(module, IICDialogKind::kPmbus);
    RegisterIicTriggerTemplates(module);
}

bool CPMBusPlug::CheckFrame(const ResultTimeline& frame, std::vector<ResultItem>& published)
{
    // The setting is a negative: noPec 0 means each frame must carry a PEC byte.
    return ParsePmbusTransaction(frame, published, m_settings.protocolType, m_settings.noPec == 0);
}

CString CPMBusPlug::TimelineCsv(const ResultTimeline& timeline) const
{
    if (m_settings.dataOnlyCsv) return IicDataOnlyCsv(timeline, Context().sampleRate, m_settings.displayFormat);
    return PmbusCsv(timeline, Context().sampleRate, m_settings.displayFormat);
}

VYN_PLUG_ENTRY(CPMBusPlug)
