/*
 * Ties the shared two-wire plug-in base to SMBus: its identity texts, settings record, setup
 * dialog, added labels, frame check and CSV form. The settings record steers the rest: smbusDecode
 * picks in CheckFrame between publishing a frame as read and scanning it as a transaction, noPec
 * is turned round into the parser's withPec, and dataOnlyCsv picks the export. The constructor
 * registers the labels against colour fields of that same record before it applies the settings.
 */
#include "SMBusPlug.h"

#include "platform/core/Paths.h"

namespace {

// Text pairs hold Chinese first and English second; a new plug answers in Chinese until
// SetLanguage is called.
const PlugDescriptor kSMBusDescriptor{
    "SMBus",
    "2.61",
    {"IIC/SMBus总线分析", "IIC/SMBus BUS analyzer"},
    {"基于IIC和SMBus传输协议，对逻辑分析仪采集回来的数据按照IIC或SMBus协议进行解码",
     "This Plug_in can decode acquired data base on standard IIC or SM bus Specifications"},
    {10},  // views of fewer than 10 samples show no items
};

}  // namespace

CSMBusSettings::CSMBusSettings()
{
    rowName = "I2C";
    rwColour = 0xFF0000;
    exportPath = vyn::DefaultDocumentPath(kSMBusDefaultExport);
}

const CSettingsFields& CSMBusSettings::Fields()
{
    using S = CSMBusSettings;
    // Built once, on the first call. The order here is the order in the stored record, so a new
    // field goes at the end with its own Since and a higher kSMBusSettingsVersion; one put in
    // between would shift what older documents hold.
    static const CSettingsFields fields =
        CSettingsFields("smbus", kSMBusSettingsVersion, 1,
                        JoinFields({
                            IicBusAndColourFields<S>(),
                            {BoolField<S>("addressClass", &S::addressClass), BoolField<S>("rwClass", &S::rwClass),
                             BoolField<S>("smbusDecode", &S::smbusDecode)},
                            IicTriggerFields<S>(),
                            {BoolField<S>("noPec", &S::noPec)},
                            IicLabelColourFields<S>(),
                            {IicAddressModeField<S>().Since(2), BoolField<S>("dataOnlyCsv", &S::dataOnlyCsv).Since(3)},
                        }))
            .NewerLoadAsCurrent();
    return fields;
}

// The check callback keeps the settings pointer, not a copy, so the record must outlive the
// dialog.
CSMBusSetupDlg::CSMBusSetupDlg(const PlugCaptureInfo* info, CSMBusSettings* settings, int language, UINT templateId,
                               CWnd* parent)
    : CIICSetupDlg(IICDialogKind::kSmbus, info, settings,
                   {&settings->smbusDecode, nullptr, nullptr, kSMBusBrowseFallback,
                    [settings, language](const PlugBusArray* buses, CString* why) {
                        return CheckBusRoles(CSMBusSettings::Form(), CSMBusSettings::Fields(), settings, buses,
                                             language, why);
                    }},
                   language, templateId, parent)
{}

CSMBusPlug::CSMBusPlug() : CIICPlug(kSMBusDescriptor)
{
    AddCoreLooks();
    CSMBusSettings& s = m_settings;
    m_looks.AddField(kSmbusCommand, "CMD", &s.cmdColour, 0);
    m_looks.AddField(kSmbusDataLength, "Data length", &s.dataLengthColour, 8);
    m_looks.AddField(kSmbusPec, "PEC", &s.pecColour, 0);
    m_looks.AddField(kSmbusWordHigh, "WORDH", &s.wordHighColour, 8);
    m_looks.AddField(kSmbusWordLow, "WORDL", &s.wordLowColour, 8);
    ApplySettings();
}

void CSMBusPlug::RegisterResources(HINSTANCE module)
{
    RegisterIicSetupTemplates(module, IICDialogKind::kSmbus);
    RegisterIicTriggerTemplates(module);
}

bool CSMBusPlug::CheckFrame(const ResultTimeline& frame, std::vector<ResultItem>& published)
{
    if (!m_settings.smbusDecode) return PublishFrameAsRead(frame, published);
    return ParseSmbusTransaction(frame, published, m_settings.noPec == 0);
}

CString CSMBusPlug::TimelineCsv(const ResultTimeline& timeline) const
{
    if (m_settings.dataOnlyCsv) return IicDataOnlyCsv(timeline, Context().sampleRate, m_settings.displayFormat);
    return SmbusCsv(timeline, Context().sampleRate, m_settings.displayFormat);
}

VYN_PLUG_ENTRY(CSMBusPlug)
