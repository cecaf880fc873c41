/*
 * Ties the OpenTherm decoder to the plug-in's setup form, drawing, CSV export and UART trigger.
 * OpenThermSettingsProblem judges the settings record by the same rules for the form, the decoder
 * and the trigger. Decoding leaves one timeline of items per line; DrawRow and CsvText only read
 * those timelines, with ItemStyles deciding how an item type looks. The two trigger builders check
 * the record first, then derive triggerParity from the parity index and the language, and only
 * then ask the trigger page to build.
 */
#include "OpenThermPlug.h"

#include "SerialWords.h"
#include "UartSettingsFields.h"
#include "framework/TimeText.h"
#include "platform/core/Paths.h"

using namespace opentherm_ids;

namespace {

const PlugDescriptor kOpenThermDescriptor{
    "OPEN_THERM",
    "1.00",
    {"OpenTherm总线分析", "OpenTherm Bus Analysis"},
    {"基于OpenTherm串行传输协议。对逻辑分析仪采集回来的数据根据OpenTherm串行协议对数据进行分析解码。",
     "The Serial OpenTherm Bus analysis plug_in can decode the acquired data based on "
     "standard Serial OpenTherm Bus specification."
     "It allows user to specify the baud rates,data length,stop bit length,and parity."},
    {10},  // views of fewer than 10 samples show no items
    PlugTiming::kMeasuresTime,
};

// The form's check hook, handed over in Declared(). The record arrives untyped and must be a
// COpenThermSettings. Its captureRate was filled in by ShowSetup; at 0 the bit-time test is
// skipped and only the baud rate and data length are judged.
BOOL CheckRecord(const void* record, int language, CString* why)
{
    const auto& s = *static_cast<const COpenThermSettings*>(record);
    *why = OpenThermSettingsProblem(s, s.captureRate, language);
    return why->IsEmpty();
}

// The entries are matched by position, so their order must follow UartTriggerFields. They point
// into the record itself, which therefore has to outlive whatever uses them. The parity entry is
// triggerParity, not parity, because the form's index means different things in different
// languages.
UartTriggerFields TriggerFields(COpenThermSettings* s)
{
    return {&s->triggerLine,  &s->triggerKind,   &s->triggerText, &s->triggerPrecision, &s->triggerValue,
            &s->triggerRatio, &s->rxdUsed,       &s->txdUsed,     &s->baudRate,         &s->dataBits,
            &s->stopBits,     &s->triggerParity, &s->invert};
}

// The values are those of COpenThermDecoder::ParityValue, which gives 1 when the count of ones
// fits the chosen even or odd check. ItemStyles keeps the list's address, hence the static.
const std::vector<EnumEntry>& ParityCheckNames()
{
    static const std::vector<EnumEntry> names{{0, "Error"}, {1, "Right"}};
    return names;
}

// "READ-ACK:0x4": the message type's name and its value in hexadecimal, whatever the display format.
const std::vector<EnumEntry>& MsgTypeLabels()
{
    // Three message-type bits give 0 to 7, so eight entries cover each value a frame can carry.
    // The list is built on the first call and then stays put, as ItemStyles stores a pointer to
    // it.
    static const std::vector<EnumEntry> labels = [] {
        std::vector<EnumEntry> list;
        for (int value = 0; value < 8; ++value)
            list.push_back({value, MsgTypeName(value) + ":" + FormatHexValue(value, 3)});
        return list;
    }();
    return labels;
}

// "Data-ID : 0x03", always in hexadecimal.
const std::vector<EnumEntry>& DataIdLabels()
{
    // Eight data-id bits give 0 to 255, so each id has its label ready and none is formatted while
    // drawing.
    static const std::vector<EnumEntry> labels = [] {
        std::vector<EnumEntry> list;
        for (int value = 0; value < 256; ++value)
            list.push_back({value, "Data-ID : " + FormatHexValue(value, 8)});
        return list;
    }();
    return labels;
}

// Each language lists its own parity choices; the index stored is the entry's place in that list.
void FillParityList(const PlugCaptureInfo*, int language, const std::function<CComboBox&(UINT id)>& combo)
{
    static const char* const chinese[] = {"Even", "Odd"};
    static const char* const english[] = {"None", "Even", "Odd", "Mark", "Space"};
    if (language == kPlugLanguageChinese)
        for (const char* entry : chinese)
            combo(kParity).AddString(entry);
    else
        for (const char* entry : english)
            combo(kParity).AddString(entry);
}

}  // namespace

// Turns the form's list index into the trigger's parity. The language is needed because the same
// index names different entries: 0 is Even in the Chinese list but None in the English one. In
// Chinese, 1 becomes kUartParityOdd; in English, 1 is passed on as it is.
int OpenThermTriggerParity(int parityIndex, int language)
{
    if (language != kPlugLanguageChinese) return parityIndex;
    if (parityIndex == 0) return kUartParityEven;
    if (parityIndex == 1) return kUartParityOdd;
    return parityIndex;  // an index the Chinese list does not offer keeps the trigger's own reading
}

CString COpenThermSettings::DefaultCsvPath() { return vyn::DefaultDocumentPath("E:\\OpenTherm.csv"); }

// Returns the first problem found as text in the given language, or an empty string when the
// record can be used. A refused baud rate returns before the division by it further down. A sample
// rate of 0 or less means unknown and skips the bit-time test. At 1,000,000 samples per second,
// 512000 baud gives about 1.95 samples a bit and passes, while 2,000,000 baud gives 0.5 and is
// refused.
CString OpenThermSettingsProblem(const COpenThermSettings& s, double sampleRate, int language)
{
    CString why = BaudRateProblem(s.baudRate, language);
    if (!why.IsEmpty()) return why;
    const bool chinese = language == kPlugLanguageChinese;
    if (s.dataBits < 1 || s.dataBits > kOpenThermMaxDataBits) {
        why.Format(chinese ? "数据位%d无效：须在1到%d之间。" : "%d data bits: a frame holds 1 to %d.", s.dataBits,
                   kOpenThermMaxDataBits);
    } else if (sampleRate > 0 && sampleRate / s.baudRate < 1) {
        why.Format(chinese ? "波特率%d高于采样率%.0f：一位不足一个采样点。"
                           : "A baud rate of %d at %.0f samples per second makes a bit shorter than one sample.",
                   s.baudRate, sampleRate);
    }
    return why;
}

const DeclaredSettings& COpenThermSettings::Declared()
{
    using S = COpenThermSettings;
    // Built once, in three parts: the form's rows with the settings they edit, the settings that
    // have no row here, and the form's own hooks. The colour names such as "startColour", and
    // "dataBits", are repeated as strings in ItemStyles, so a renamed field must change in both
    // places.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "OPEN_THERM", kOpenThermSettingsVersion, 1,
            Joined<DeclaredRow>({
                {
                    GroupRow({"总线设置", "Bus/Signal Property"}),
                    Edits(ListNumberRow({"OpenTherm波特率", "OpenTherm Rate"}, kBaudRate, nullptr,
                                        {SameText("2000"), SameText("5000"), SameText("512000")}),
                          {UartBaudRate<S>()}),
                    // Any count: refused when decoding if a frame cannot hold it.
                    Edits(NumberRow({"数据位", "Data Length"}, kDataBits, nullptr, 5, 16),
                          {Stored(9, IntField("dataBits", &S::dataBits, INT_MIN, INT_MAX))}),
                    Edits(ChoiceRow({"校验位", "Parity Mode"}, kParity, nullptr, {}),  // FillParityList
                          {Stored(11, ChoiceField("parity", &S::parity, {"even", "odd", "none", "mark", "space"}))}),
                    UartBitOrderRow<S>(kBitOrder, false),
                },
                UartLineRows<S>({kRxdUsed, kRxdBus, kRxdName, kRxdPosition, kRxdColour},
                                {kTxdUsed, kTxdBus, kTxdName, kTxdPosition, kTxdColour}, 23, 24),
                {
                    GroupRow({"颜色设置", "Color Setup"}),
                    Edits(
                        ColoursRow({{"开始位", "Start"}, {"校验位", "Parity"}, {"类型位", "Type"}, {"保留位", "Spare"}},
                                   {kStartColour, kParityColour, kMsgTypeColour, kSpareColour}, {}),
                        {Stored(17, ColourField("startColour", &S::startColour)),
                         Stored(18, ColourField("parityColour", &S::parityColour)),
                         Stored(19, ColourField("msgTypeColour", &S::msgTypeColour)),
                         Stored(20, ColourField("spareColour", &S::spareColour))}),
                    Edits(ColoursRow({{"ID位", "ID"}, {"停止位", "Stop"}}, {kDataIdColour, kStopColour}, {}),
                          {Stored(21, ColourField("dataIdColour", &S::dataIdColour)),
                           Stored(22, ColourField("stopColour", &S::stopColour))}),
                },
                UartOtherRows<S>({"详细显示", "Show In Detail"},
                                 {kShowInDetail, kHex, kDecimal, kAscii, kSaveCsv, kCsvPath, kBrowse, kOnlySaveData},
                                 29, 30),
            }),
            // The stop bits and the inversion are the trigger's alone.
            Joined<Setting>(
                {{UartStopBits<S>(), UartInvert<S>()}, UartTriggerSettings<S>(25, kUartPrecisionChoices - 1)}),
            SetupForm{{"OpenTherm设置", "OpenTherm Setup"}, {}, UartBusRoles(), CheckRecord, FillParityList})
            .NewerLoadAsCurrent();
    return declared;
}

COpenThermTriggerDlg::COpenThermTriggerDlg(COpenThermSettings* settings, UINT templateId, CWnd* parent)
    : CUartTriggerDlg(TriggerFields(settings), templateId, parent)
{}

void COpenThermTriggerDlg::RegisterTemplates(HINSTANCE module)
{
    CUartTriggerDlg::RegisterTemplates(module, {"OpenTherm触发设置", "OpenTherm Trigger Setup"});
}

COpenThermPlug::COpenThermPlug() : CKitPlug(kOpenThermDescriptor) { ApplySettings(); }

void COpenThermPlug::RegisterResources(HINSTANCE module)
{
    RegisterSetupForm(module, kPlugSetupDialog, COpenThermSettings::Form(), COpenThermSettings::Fields());
    COpenThermTriggerDlg::RegisterTemplates(module);
}

BOOL COpenThermPlug::ShowSetup(const PlugCaptureInfo* info)
{
    // Must be set before the base call, since CheckRecord reads the rate from the record. Without
    // capture information it becomes 0, which leaves the bit time unchecked.
    m_settings.captureRate = info != nullptr ? info->SampleRate : 0;  // the copy the dialog edits checks it
    return CKitPlug::ShowSetup(info);
}

const std::vector<ItemStyle>& COpenThermDecoder::ItemStyles()
{
    // One entry for each OpenThermItem value; DrawLine treats an item type missing from the table
    // as idle. The data value is the one entry that names no colour field, which leaves it to the
    // line's own colour.
    static const std::vector<ItemStyle> styles{
        {kOtStart, ItemShape::Text, SameText("START"), nullptr, 0, "startColour"},
        {kOtParity, ItemShape::Names, {}, nullptr, 0, "parityColour", &ParityCheckNames()},
        {kOtMsgType, ItemShape::Names, {}, nullptr, 3, "msgTypeColour", &MsgTypeLabels()},
        {kOtSpare, ItemShape::Text, SameText("SPARE"), nullptr, 0, "spareColour"},
        {kOtDataId, ItemShape::Names, {}, nullptr, 8, "dataIdColour", &DataIdLabels()},
        {kOtData, ItemShape::Value, {}, "dataBits", 8},
        {kOtStop, ItemShape::Text, SameText("END"), nullptr, 0, "stopColour"},
    };
    return styles;
}

int COpenThermPlug::DrawRow(const DrawArea& area, int row)
{
    // With RXD unused, row 0 fails the test below and shows lines[1], so TXD moves up to the first
    // row.
    const DrawContext view = MakeDrawContext(area, m_settings.displayFormat);
    // Row 0 is RXD while it is used; any other row is TXD.
    DrawLine(view, m_decoder.lines[row == 0 && m_settings.rxdUsed ? 0 : 1].items);
    return 1;
}

void COpenThermPlug::DrawLine(const DrawContext& view, const ResultTimeline& items)
{
    if (items.IsEmpty()) return;
    // The line is recognised by address, so the caller must pass the decoder's own timeline and
    // not a copy; a copy would be coloured as TXD.
    const bool rxd = &items == &m_decoder.lines[0].items;
    const ItemTable table = Items();
    // Starts one item before the one found at the left edge, so that an item reaching into the
    // view from further left is not missed. The test for 0 keeps the unsigned index from wrapping
    // round.
    size_t i = items.FindAt(view.first);
    if (i > 0) --i;
    // The item found at the right edge is included, and the size test stops the loop if that index
    // lies past the last item.
    for (const size_t to = items.FindAt(view.last); i <= to && i < items.Size(); ++i) {
        const ResultItem& item = items[i];
        size_t index = 0;
        // index is only meaningful when a style was found, so items without one must leave the
        // loop body before the colour lookup.
        if (table.Find(item.type, &index) == nullptr) {
            m_idle.Draw(view, item.start, item.end, 0, 0);
            continue;
        }
        if (!IsItemVisible(view, item.start, item.end)) continue;
        // A negative entry means the type has no colour of its own, and the line's RXD or TXD
        // colour is used instead.
        const int own = table.colours[index];
        const auto colour = static_cast<COLORREF>(own >= 0 ? own : rxd ? m_settings.rxdColour : m_settings.txdColour);
        // A field is a box of its colour with its label over it.
        DrawFilledBox(view, item.start, item.end, colour);
        DrawLabelledItem(view, item.start, item.end, colour, ItemLabel(item, table));
    }
}

// Text is appended item by item, so the columns of a detailed row depend on EmitFrame adding a
// frame's fields in the order they were received: the start bit opens the row and the stop bit
// ends it. In the brief form the parity, type, id and stop items add nothing, and the data value
// ends the row.
CString COpenThermPlug::CsvText() const
{
    const COpenThermSettings& s = m_settings;
    const bool brief = s.onlySaveData != 0;
    const double rate = Context().sampleRate;
    auto value = [&s](int v) { return FormatItemValueAs(v, 0, s.displayFormat).Trim(); };
    CString text = brief ? "Time,Data\r\n" : "Time,Parity,Msg-Type,Data-ID,Data,Stop\r\n";
    const bool used[] = {s.rxdUsed != 0, s.txdUsed != 0};
    const CString names[] = {s.rxdName, s.txdName};
    for (size_t k = 0; k < 2; ++k) {
        if (!used[k]) continue;
        text += names[k] + "\r\n";
        for (const ResultItem& item : m_decoder.lines[k].items) {
            // Stays empty when the sample rate is not positive, which also avoids dividing by
            // zero; the column then holds the start bit's value alone.
            CString time;
            switch (item.type) {
            case kOtStart:
                // The time and the start bit's value with nothing between them ("12.5ms0x1").
                if (rate > 0) FormatTime(static_cast<double>(item.start) / rate, &time);
                text += time + value(1);
                break;
            case kOtParity: text += brief ? "" : "," + value(item.value); break;
            case kOtMsgType: text += brief ? "" : "," + MsgTypeName(item.value); break;
            // Hexadecimal whatever the display format, unlike the parity and data columns, which
            // go through value().
            case kOtDataId: text += brief ? CString() : "," + FormatHexValue(item.value, 0); break;
            case kOtData: text += "," + value(item.value) + (brief ? "\n" : ""); break;
            case kOtStop: text += brief ? "" : ",Stop\n"; break;
            default: break;  // fillers and spare bits
            }
        }
        // A blank line parts RXD from TXD. An unused RXD has already left the loop body, so the
        // text then goes from the heading straight to TXD.
        if (k == 0) text += "\r\n";
    }
    return text;
}

// Tests the record against the current capture's rate, not the captureRate kept for the form. On
// refusal the reason goes to the trigger page and to RefuseTrigger, so a caller only has to return
// its own failure value.
bool COpenThermPlug::TriggerRefused()
{
    const CString why = OpenThermSettingsProblem(m_settings, Context().sampleRate, m_language);
    if (why.IsEmpty()) return false;
    GetTriggerDlg().ShowReason(why);
    RefuseTrigger("OPEN_THERM", why);
    return true;
}

BOOL COpenThermPlug::BuildTriggerProgram(CString* text)
{
    // Emptied before the check, so a refused record leaves no earlier program in the caller's
    // string.
    text->Empty();
    if (TriggerRefused()) return FALSE;
    // Derived afresh before each build, because the trigger's fields point at triggerParity and
    // would otherwise miss a change of parity or language.
    m_settings.triggerParity = OpenThermTriggerParity(m_settings.parity, m_language);
    COpenThermTriggerDlg& page = GetTriggerDlg();
    if (page.BuildProgram(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "OPEN_THERM", text)) return TRUE;
    RefuseTrigger("OPEN_THERM", page.Reason());
    return FALSE;
}

// Follows the same order as BuildTriggerProgram but fills a table of records. A result of 0 means
// failure, whether the record was refused or the page could build nothing; in the second case the
// page's reason is reported.
int COpenThermPlug::BuildTriggerRecords(BYTE* table)
{
    if (TriggerRefused()) return 0;
    m_settings.triggerParity = OpenThermTriggerParity(m_settings.parity, m_language);
    COpenThermTriggerDlg& page = GetTriggerDlg();
    const int count = page.BuildRecords(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "OPEN_THERM", table);
    if (count == 0) RefuseTrigger("OPEN_THERM", page.Reason());
    return count;
}

VYN_PLUG_ENTRY(COpenThermPlug)
