#include "HartPlug.h"

#include "platform/core/Paths.h"

using namespace hart_ids;

namespace {

const PlugDescriptor kHartDescriptor{
    "HART",
    "1.00",
    {"HART协议分析", "HART Bus Analysis"},
    {"HART协议是基于UART协议传输的，UART串行传输协议是一种编码规则，其传输方式是根据波特率决定的。",
     "The Serial UART Bus analysis plug_in can decode the acquired data based on "
     "standard Serial UART Bus specification."
     "It allows user to specify the baud rates,data length,stop bit length,and parity."},
    {10},  // views of fewer than 10 samples show no items
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
constexpr int kFieldLabelWidth = 30;  // pixels from which a field shows its name and value
constexpr int kPremLabelWidth = 20;

BOOL CheckRate(const void* record, int language, CString* why)
{
    *why = HartSettingsProblem(*static_cast<const CHartSettings*>(record), language);
    return why->IsEmpty();
}

}  // namespace

CString CHartSettings::DefaultCsvPath() { return vyn::DefaultDocumentPath("E:\\Uart.csv"); }

const CSettingsFields& CHartSettings::Fields()
{
    using S = CHartSettings;
    static const CSettingsFields fields =
        CSettingsFields(
            "hart", kHartSettingsVersion, 1,
            {
                BusField("rxdBus", &S::rxdBus),
                BusField("txdBus", &S::txdBus),
                BoolField("rxdUsed", &S::rxdUsed),
                IntField("rxdPosition", &S::rxdPosition, 0, kMaxRowPosition),
                TextField("rxdName", &S::rxdName),
                BoolField("txdUsed", &S::txdUsed),
                IntField("txdPosition", &S::txdPosition, 0, kMaxRowPosition),
                TextField("txdName", &S::txdName),
                IntField("baudRate", &S::baudRate, INT_MIN, INT_MAX),  // refused when decoding if not positive
                IntField("dataBits", &S::dataBits, 1, kHartMaxDataBits),
                IntField("stopBits", &S::stopBits, 1, 2),
                ChoiceField("parity", &S::parity, {"none", "even", "odd", "mark", "space"}),
                BoolField("invert", &S::invert),
                ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}),
                BoolField("saveCsv", &S::saveCsv),
                TextField("csvPath", &S::csvPath),
                ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                ColourField("startColour", &S::startColour),
                ColourField("parityColour", &S::parityColour),
                ColourField("stopColour", &S::stopColour),
                ColourField("rxdColour", &S::rxdColour),
                ColourField("txdColour", &S::txdColour),
                ColourField("premColour", &S::premColour),
                ColourField("delmColour", &S::delmColour),
                ColourField("addrColour", &S::addrColour),
                ColourField("cmdColour", &S::cmdColour),
                ColourField("bcntColour", &S::bcntColour),
                ColourField("statusColour", &S::statusColour),
                ColourField("dataColour", &S::dataColour),
                ColourField("chkColour", &S::chkColour),
                ColourField("stxColour", &S::stxColour),
                ColourField("ackColour", &S::ackColour),
                ColourField("backColour", &S::backColour),
                IntField("triggerLine", &S::triggerLine, -1, 1),
                ChoiceField("triggerKind", &S::triggerKind, {"startBit", "data"}),
                TextField("triggerText", &S::triggerText),
                IntField("triggerPrecision", &S::triggerPrecision, 0, 6),
                BoolField("onlySaveData", &S::onlySaveData).Since(2),
                BoolField("showInDetail", &S::showInDetail).Unarchived(),
            })
            .NewerLoadAsCurrent();
    return fields;
}

const SetupForm& CHartSettings::Form()
{
    static const SetupForm form{
        {"HART设置", "HART Setup"},
        {
            GroupRow({"总线设置", "Bus Setup"}),
            NumberRow({"UART波特率", "Baud Rate"}, kBaudRate, "baudRate", 1, 0),
            NumberRow({"数据位", "Data Length"}, kDataBits, "dataBits", 5, 16),
            Beside(NumberRow({"停止位", "Stop Bit"}, kStopBits, "stopBits", 1, 2)),
            ChoiceRow({"校验位", "Parity Mode"}, kParity, "parity",
                      {SameText("None"), SameText("Even"), SameText("Odd"), SameText("Mark"), SameText("Space")}),
            Beside(ChoiceRow({"传输方式", "TransMode"}, kBitOrder, "bitOrder", {SameText("LSB"), SameText("MSB")})),
            CheckRow({"取反", "Reverse"}, kInvert, "invert"),
            GroupRow({"RXD总线", "RXD Signal"}),
            UartLineRow({kRxdUsed, kRxdBus, kRxdName, kRxdPosition, kRxdColour},
                        {"rxdUsed", "rxdBus", "rxdName", "rxdPosition", "rxdColour"}),
            GroupRow({"TXD总线", "TXD Signal"}),
            UartLineRow({kTxdUsed, kTxdBus, kTxdName, kTxdPosition, kTxdColour},
                        {"txdUsed", "txdBus", "txdName", "txdPosition", "txdColour"}),
            GroupRow({"颜色设置", "Color Setup"}),
            ColoursRow({SameText("开始位"), SameText("校验位"), SameText("停止位")},
                       {kStartColour, kParityColour, kStopColour}, {"startColour", "parityColour", "stopColour"}),
            ColoursRow({{"序文", "PREM"}, {"起始", "DELM"}, {"地址", "ADDR"}, {"命令号", "COMM"}},
                       {kPremColour, kDelmColour, kAddrColour, kCmdColour},
                       {"premColour", "delmColour", "addrColour", "cmdColour"}),
            ColoursRow({{"字节", "BCNT"}, {"状态", "STATU"}, {"数据", "DATA"}, {"校验和", "CHK"}},
                       {kBcntColour, kStatusColour, kDataColour, kChkColour},
                       {"bcntColour", "statusColour", "dataColour", "chkColour"}),
            ColoursRow({{"发送帧", "SEND"}, {"应答帧", "RESPOND"}, {"突发帧", "PROPUPTION"}},
                       {kStxColour, kAckColour, kBackColour}, {"stxColour", "ackColour", "backColour"}),
            GroupRow({"其他设置", "Other Setup"}),
            CheckRow({"详细显示各字段", "Show In Detail"}, kShowInDetail, "showInDetail"),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
            CsvRow({"保存为CSV文件", "Save As CSV File"}, {kSaveCsv, kCsvPath, kBrowse}, {"saveCsv", "csvPath"}),
            CheckRow({"只保存数据", "Only Save Data"}, kOnlySaveData, "onlySaveData"),
        },
        {
            {SameText("RXD"), "rxdBus", 1, "rxdUsed"},
            {SameText("TXD"), "txdBus", 1, "txdUsed"},
        },
        CheckRate,
    };
    return form;
}

CHartPlug::CHartPlug() : CKitPlug(kHartDescriptor) { ApplySettings(); }

void CHartPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CHartTriggerDlg::RegisterTemplates(module);
}

const std::vector<ItemStyle>& CHartDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kHartPrem, ItemShape::Text, SameText("PREM"), nullptr, 0, "premColour"},
        {kHartDelm, ItemShape::NameValue, SameText("DELM"), "dataBits", 8, "delmColour"},
        {kHartAddr, ItemShape::NameValue, SameText("ADDR"), "dataBits", 8, "addrColour"},
        {kHartCmd, ItemShape::NameValue, SameText("CMD"), "dataBits", 8, "cmdColour"},
        {kHartBcnt, ItemShape::NameValue, SameText("BCNT"), "dataBits", 8, "bcntColour"},
        {kHartStatus, ItemShape::NameValue, SameText("STATUS"), "dataBits", 8, "statusColour"},
        {kHartData, ItemShape::NameValue, SameText("DATA"), "dataBits", 8, "dataColour"},
        {kHartChk, ItemShape::NameValue, SameText("CHK"), "dataBits", 8, "chkColour"},
    };
    return styles;
}

int CHartPlug::DrawRow(const DrawArea& area, int row)
{
    const DrawContext view = MakeDrawContext(area, m_settings.displayFormat);
    // Row 0 is RXD while it is used; any other row is TXD.
    DrawHartRow(view, m_decoder.lines[row == 0 && m_settings.rxdUsed ? 0 : 1]);
    return 1;
}

void CHartPlug::DrawHartRow(const DrawContext& view, const HartLine& line)
{
    const COLORREF frameColours[] = {0, static_cast<COLORREF>(m_settings.stxColour),
                                     static_cast<COLORREF>(m_settings.ackColour),
                                     static_cast<COLORREF>(m_settings.backColour)};
    const ResultTimeline& frames = line.frames;
    if (!frames.IsEmpty()) {
        size_t i = frames.FindAt(view.first);
        if (i > 0) --i;
        for (const size_t to = frames.FindAt(view.last); i <= to && i < frames.Size(); ++i) {
            const ResultItem& f = frames[i];
            if (f.type != kIdleItemType && IsItemVisible(view, f.start, f.end))
                DrawFilledBox(view, f.start, f.end, frameColours[f.type]);
            if (f.end > view.last) break;
        }
    }
    const ResultTimeline& fields = line.fields;
    if (fields.IsEmpty()) return;
    const ItemTable table = Items();
    size_t i = fields.FindAt(view.first);
    if (i > 0) --i;
    for (const size_t to = fields.FindAt(view.last); i <= to && i < fields.Size(); ++i) {
        const ResultItem& item = fields[i];
        size_t index = 0;
        const ItemStyle* style = table.Find(item.type, &index);
        if (style == nullptr) {
            m_idle.Draw(view, item.start, item.end, 0, 0);
            continue;
        }
        if (!IsItemVisible(view, item.start, item.end)) continue;
        const COLORREF colour = static_cast<COLORREF>(table.colours[index]);
        DrawLabelledItem(view, item.start, item.end, colour, ItemLabel(item, table),
                         item.type == kHartPrem ? kPremLabelWidth : kFieldLabelWidth);
    }
}

CString CHartPlug::CsvText() const
{
    CString text = m_settings.onlySaveData ? "Time,Data\r\n" : "Time,Data,Parity,Stop\r\n";
    const bool used[] = {m_settings.rxdUsed != 0, m_settings.txdUsed != 0};
    const CString names[] = {m_settings.rxdName, m_settings.txdName};
    for (size_t k = 0; k < 2; ++k) {
        if (!used[k]) continue;
        text += names[k] + "\r\n";
        for (const ResultItem& item : m_decoder.lines[k].characters) {
            if (item.type != kHartCharItem) continue;
            text += "," + FormatItemValueAs(item.value, 0, m_settings.displayFormat);
            if (m_settings.onlySaveData) text += "\n";
        }
        if (k == 0) text += "\r\n";
    }
    return text;
}

CString CHartPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

BOOL CHartPlug::BuildTriggerProgram(CString* text)
{
    return GetTriggerDlg().BuildProgram(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "hart", text);
}

int CHartPlug::BuildTriggerRecords(BYTE* table)
{
    return GetTriggerDlg().BuildRecords(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "hart", table);
}

VYN_PLUG_ENTRY(CHartPlug)
