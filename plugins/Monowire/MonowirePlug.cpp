/*
 * Supplies the 1-Wire specifics to a shared XML protocol engine: the packet description, the
 * timing set and the decode options, each derived on request from the settings record. The same
 * record, together with the data line, timing tables and sample rate of the engine's last decode,
 * feeds the two trigger builders, so a trigger needs a decode first. A builder's refusal is kept
 * as a message in the plug-in's language. The CSV export walks the engine's decoded items and
 * writes them as text.
 */
#include "MonowirePlug.h"

#include "MonowireDocuments.h"
#include "framework/KitRows.h"
#include "framework/TimeText.h"
#include "framework/TriggerForm.h"

namespace {

const PlugDescriptor kMonowireDescriptor{
    "1-Wire",
    "3.50",
    {"1-WIRE总线分析", "1-WIRE Bus Analysis"},
    {"基于1-WIRE单总线的解码插件",
     "1-Wire Bus Analysis plug-in can find out the time sequences in 1-wire transmissions data, such as reset "
     "sequence, read/write sequence and etc, also support the standard and high speed bus mode."},
};

const XmlProtocolRules kOneWireRules{};  // glitch rules, partial packets kept, -1 repeats up to 1000

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus

}  // namespace

// The order of words in each choice list must match the numbers used elsewhere: "custom" is at
// index 2, as is kMonowireCustom, and "write0" is at index 2, as is kMonowireTriggerWrite0. The
// table is built once, on the first call.
const CSettingsFields& CMonowireSettings::Fields()
{
    using S = CMonowireSettings;
    static const CSettingsFields fields =
        CSettingsFields(
            "monowire", kMonowireSettingsVersion, 1,
            {
                BusField("busIndex", &S::busIndex),
                IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
                TextField("rowName", &S::rowName),
                ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}),
                IntField("dataWidth", &S::dataWidth, 1, kMonowireMaxDataWidth),
                ChoiceField("speed", &S::speed, {"standard", "high", "custom"}),
                BoolField("romCommands", &S::romCommands),
                ChoiceField("triggerKind", &S::triggerKind, {"reset", "write1", "write0", "read1", "read0"}),
                BoolField("response", &S::response),
                BoolField("saveCsv", &S::saveCsv).Since(2),
                TextField("csvPath", &S::csvPath).Since(2),
                TextField("customTiming", &S::customTiming).Since(3),
                TextField("spare", &S::spare).Since(3),
            })
            .NewerLoadAsCurrent();
    return fields;
}

// ApplySettings runs in this constructor's body, where virtual calls already reach this class's
// overrides; from the base constructor they would not.
CMonowirePlug::CMonowirePlug() : CXmlProtocolPlug(kMonowireDescriptor, kOneWireRules) { ApplySettings(); }

void CMonowirePlug::RegisterResources(HINSTANCE module)
{
    CMonowireSetupDlg::RegisterTemplates(module);
    CMonowireTriggerDlg::RegisterTemplates(module);
}

CString CMonowirePlug::DescriptionText() const
{
    return m_settings.romCommands ? MonowirePacketWithRom() : MonowirePacketWithoutRom();
}

// A speed other than high or custom falls back to the standard set. The custom text is returned as
// stored, even when it is empty.
CString CMonowirePlug::TimingText() const
{
    switch (m_settings.speed) {
    case kMonowireHighSpeed: return MonowireHighSpeedTiming();
    case kMonowireCustom: return m_settings.customTiming;
    default: return MonowireStandardTiming();
    }
}

XmlDecodeOptions CMonowirePlug::DecodeOptions() const { return {m_settings.dataWidth, m_settings.bitOrder}; }

// The result holds references to the settings, data line and timing tables, and copies just the
// rate, so use it at once and don't keep it across a new decode.
MonowireTriggerSource CMonowirePlug::TriggerSource() const
{
    return {m_settings, Engine().data, Engine().Timing(), Context().sampleRate};
}

// On a refusal *text is left untouched.
BOOL CMonowirePlug::BuildTriggerProgram(CString* text)
{
    CString why;
    if (BuildMonowireTriggerProgram(TriggerSource(), text, &why)) return TRUE;
    RefuseTriggerTimed(why);
    return FALSE;
}

// The table must have room for 8 records of 116 bytes (928 bytes) for a reset, or 5 (580 bytes)
// for a bit.
int CMonowirePlug::BuildTriggerRecords(BYTE* table)
{
    CString why;
    const int count = BuildMonowireTriggerRecords(TriggerSource(), table, &why);
    if (count == 0) RefuseTriggerTimed(why);
    return count;
}

void CMonowirePlug::RefuseTriggerTimed(const CString& why)
{
    // The builder traced its reason, which names the timing that is missing in English; the
    // Chinese program says what to do about it.
    KeepTriggerRefusal(InLanguage(m_language,
                                  "1-Wire触发无法建立：请先用当前设置分析一次采集数据，"
                                  "使采样率和复位、响应脉冲的时序为已知。",
                                  why));
}

CString CMonowirePlug::CsvPath(const CString& path)
{
    const int length = path.GetLength();
    // The length test keeps Mid from getting a negative start. "run" becomes "run.csv", while
    // "run.csv" stays as it is.
    return length >= 4 && path.Mid(length - 4) == ".csv" ? path : path + ".csv";
}

CString CMonowirePlug::CsvText() const
{
    // One line per transaction's reset time and its command, one per data item; a reset whose
    // transaction has no command ends its line by itself.
    CString text = "Time,CMD,Data\r\n" + m_settings.rowName + "\r\n";
    const double rate = Context().sampleRate;
    // True while a reset's time stands on a line that has no line end yet. A command completes it
    // as "time,CMD"; data directly after the reset completes it as "time,,data", which leaves the
    // CMD column empty.
    bool lineOpen = false;
    for (const ResultItem& item : Engine().items) {
        const XmlFieldStyle* style = item.type == kIdleItemType ? nullptr : Engine().StyleOf(item.type);
        if (style == nullptr) continue;
        const CString value = FormatItemValue(item.value, m_settings.dataWidth);
        if (style->name == "Reset") {
            if (lineOpen) text += "\r\n";
            CString time;
            // Sample 50000 at 100 MHz gives 0.0005 s. Without a known rate, -1 is passed instead
            // of dividing by zero.
            FormatTime(rate > 0 ? static_cast<double>(item.start) / rate : -1, &time);
            text += time;
            lineOpen = true;
        } else if (style->name == "CMD") {
            text += "," + value + "\r\n";
            lineOpen = false;
        } else if (style->name == "DATA") {
            text += ",," + value + "\r\n";
            lineOpen = false;
        }
    }
    // A reset that is the last item written still gets its line end.
    if (lineOpen) text += "\r\n";
    return text;
}

void CMonowirePlug::WriteExport()
{
    CString why;
    if (WriteExportFile(CsvPath(m_settings.csvPath), CsvText(), &why)) return;
    VYN_TRACE("monowire", "CSV file %s", why.GetString());
    AfxMessageBox(kExportFailedBox, MB_OK | MB_ICONWARNING);
}

VYN_PLUG_ENTRY(CMonowirePlug)
