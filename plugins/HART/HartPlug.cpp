/*
 * Joins the HART decoder to the plug-in kit: it declares the settings with their form, draws the
 * decoded rows, writes the CSV text and hands trigger requests to the trigger page. The decoder
 * leaves two timelines for each line, frames and fields, and a plain list of character values.
 * Drawing reads the timelines, the CSV text reads the list, and neither changes them. Colours,
 * display format and the choice of lines come from m_settings at the time of the call. The trigger
 * methods use the same bus readers as the decoder, so both work on the same channels.
 */
#include "HartPlug.h"

#include "UartSettingsFields.h"
#include "platform/core/Paths.h"

using namespace hart_ids;

namespace {

// Texts shown to the user come in pairs, Chinese first and English second, here and in the form's
// rows below.
const PlugDescriptor kHartDescriptor{
    "HART",
    "1.00",
    {"HART协议分析", "HART Bus Analysis"},
    {"HART协议是基于UART协议传输的，UART串行传输协议是一种编码规则，其传输方式是根据波特率决定的。",
     "The Serial UART Bus analysis plug_in can decode the acquired data based on "
     "standard Serial UART Bus specification."
     "It allows user to specify the baud rates,data length,stop bit length,and parity."},
    {10},  // views of fewer than 10 samples show no items
    PlugTiming::kMeasuresTime,
};

constexpr int kFieldLabelWidth = 30;  // pixels from which a field shows its name and value
// The preamble item shows its name without a value, so its label fits a narrower box than the
// other fields need.
constexpr int kPremLabelWidth = 20;

}  // namespace

CString CHartSettings::DefaultCsvPath() { return vyn::DefaultDocumentPath("E:\\Uart.csv"); }

// Ties the form's rows to the members of CHartSettings: a row names its controls, and the fields
// listed with it name the members they edit through pointers such as &S::parity. The parity
// choices on the form and the names stored for them stand in the same order, none, even, odd,
// mark, space, and have to stay in step. The colour fields' names matter beyond this table, as
// CHartDecoder::ItemStyles refers to them as strings.
const DeclaredSettings& CHartSettings::Declared()
{
    using S = CHartSettings;
    // Built on the first call and kept for the life of the module, so the reference returned stays
    // valid and later calls cost nothing.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "hart", kHartSettingsVersion, 1,
            Joined<DeclaredRow>({
                {
                    GroupRow({"总线设置", "Bus Setup"}),
                    Edits(NumberRow({"UART波特率", "Baud Rate"}, kBaudRate, nullptr, 1, 0), {UartBaudRate<S>()}),
                    Edits(NumberRow({"数据位", "Data Length"}, kDataBits, nullptr, 5, 16),
                          {Stored(9, IntField("dataBits", &S::dataBits, 1, kHartMaxDataBits))}),
                    Edits(Beside(NumberRow({"停止位", "Stop Bit"}, kStopBits, nullptr, 1, 2)), {UartStopBits<S>()}),
                    Edits(ChoiceRow({"校验位", "Parity Mode"}, kParity, nullptr,
                                    {SameText("None"), SameText("Even"), SameText("Odd"), SameText("Mark"),
                                     SameText("Space")}),
                          {Stored(11, ChoiceField("parity", &S::parity, {"none", "even", "odd", "mark", "space"}))}),
                    UartBitOrderRow<S>(kBitOrder, true),
                    Edits(CheckRow({"取反", "Reverse"}, kInvert, nullptr), {UartInvert<S>()}),
                },
                UartLineRows<S>({kRxdUsed, kRxdBus, kRxdName, kRxdPosition, kRxdColour},
                                {kTxdUsed, kTxdBus, kTxdName, kTxdPosition, kTxdColour}, 20, 21),
                {
                    GroupRow({"颜色设置", "Color Setup"}),
                    Edits(ColoursRow({SameText("开始位"), SameText("校验位"), SameText("停止位")},
                                     {kStartColour, kParityColour, kStopColour}, {}),
                          {Stored(17, ColourField("startColour", &S::startColour)),
                           Stored(18, ColourField("parityColour", &S::parityColour)),
                           Stored(19, ColourField("stopColour", &S::stopColour))}),
                    Edits(ColoursRow({{"序文", "PREM"}, {"起始", "DELM"}, {"地址", "ADDR"}, {"命令号", "COMM"}},
                                     {kPremColour, kDelmColour, kAddrColour, kCmdColour}, {}),
                          {Stored(22, ColourField("premColour", &S::premColour)),
                           Stored(23, ColourField("delmColour", &S::delmColour)),
                           Stored(24, ColourField("addrColour", &S::addrColour)),
                           Stored(25, ColourField("cmdColour", &S::cmdColour))}),
                    Edits(ColoursRow({{"字节", "BCNT"}, {"状态", "STATU"}, {"数据", "DATA"}, {"校验和", "CHK"}},
                                     {kBcntColour, kStatusColour, kDataColour, kChkColour}, {}),
                          {Stored(26, ColourField("bcntColour", &S::bcntColour)),
                           Stored(27, ColourField("statusColour", &S::statusColour)),
                           Stored(28, ColourField("dataColour", &S::dataColour)),
                           Stored(29, ColourField("chkColour", &S::chkColour))}),
                    Edits(ColoursRow({{"发送帧", "SEND"}, {"应答帧", "RESPOND"}, {"突发帧", "PROPUPTION"}},
                                     {kStxColour, kAckColour, kBackColour}, {}),
                          {Stored(30, ColourField("stxColour", &S::stxColour)),
                           Stored(31, ColourField("ackColour", &S::ackColour)),
                           Stored(32, ColourField("backColour", &S::backColour))}),
                },
                UartOtherRows<S>({"详细显示各字段", "Show In Detail"},
                                 {kShowInDetail, kHex, kDecimal, kAscii, kSaveCsv, kCsvPath, kBrowse, kOnlySaveData},
                                 37, 38),
            }),
            UartTriggerSettings<S>(33, 6), SetupForm{{"HART设置", "HART Setup"}, {}, UartBusRoles(), CheckBaudRate<S>})
            .NewerLoadAsCurrent();
    return declared;
}

CHartPlug::CHartPlug() : CKitPlug(kHartDescriptor) { ApplySettings(); }

void CHartPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    CHartTriggerDlg::RegisterTemplates(module);
}

const std::vector<ItemStyle>& CHartDecoder::ItemStyles()
{
    // One entry for each field type EmitFrame puts into a line's fields. The preambles are a
    // single item with the value 0, which means nothing, so they show as text alone while the
    // others show name and value. The last string has to match a colour field's name in
    // CHartSettings::Declared, a link the compiler can't check. Idle items have no entry here, and
    // DrawHartRow relies on that to tell them apart.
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
    // With RXD off and TXD on, row 0 shows lines[1]. With both on, row 0 shows lines[0] and row 1
    // shows lines[1].
    const DrawContext view = MakeDrawContext(area, m_settings.displayFormat);
    // Row 0 is RXD while it is used; any other row is TXD.
    DrawHartRow(view, m_decoder.lines[row == 0 && m_settings.rxdUsed ? 0 : 1]);
    return 1;
}

// Draws in two passes over the same stretch of time: first a filled box for each frame in the
// colour of its kind, then the fields. The order matters, since boxes drawn second would cover the
// fields' labels.
void CHartPlug::DrawHartRow(const DrawContext& view, const HartLine& line)
{
    // Indexed by HartFrameKind, which starts at 1, so entry 0 only fills the place. A delimiter of
    // 0x86 gives kHartAck, which is 2, and so ackColour. A new frame kind needs an entry here too,
    // or the lookup below runs past the end.
    const COLORREF frameColours[] = {0, static_cast<COLORREF>(m_settings.stxColour),
                                     static_cast<COLORREF>(m_settings.ackColour),
                                     static_cast<COLORREF>(m_settings.backColour)};
    const ResultTimeline& frames = line.frames;
    if (!frames.IsEmpty()) {
        // The walk starts one item earlier than the one found, so that an item reaching into the
        // view from the left is not missed. The test for 0 matters because the index is unsigned
        // and would wrap round.
        size_t i = frames.FindAt(view.first);
        if (i > 0) --i;
        // The bound is inclusive so that the item at the right edge is drawn, and the size test
        // keeps the index valid should the position found lie behind the last item.
        for (const size_t to = frames.FindAt(view.last); i <= to && i < frames.Size(); ++i) {
            const ResultItem& f = frames[i];
            // Idle items are passed over before their type is used as an index, as frameColours
            // holds colours for frame kinds alone.
            if (f.type != kIdleItemType && IsItemVisible(view, f.start, f.end))
                DrawFilledBox(view, f.start, f.end, frameColours[f.type]);
            // Items are in order of time, so once one ends beyond the view nothing after it can
            // show.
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
        // A type without a style is taken for idle and drawn as the idle line. A field type added
        // to the decoder but not to ItemStyles would end up here and look like idle.
        if (style == nullptr) {
            m_idle.Draw(view, item.start, item.end, 0, 0);
            continue;
        }
        if (!IsItemVisible(view, item.start, item.end)) continue;
        // Find gives the position of the style along with the style itself, and the colours are
        // looked up by that same position.
        const COLORREF colour = static_cast<COLORREF>(table.colours[index]);
        DrawLabelledItem(view, item.start, item.end, colour, ItemLabel(item, table),
                         item.type == kHartPrem ? kPremLabelWidth : kFieldLabelWidth);
    }
}

// Builds the whole export in memory: a header, then for each line in use its name and its
// character values. It reads the results of the last decode, so a line on which nothing was read
// gives its name alone.
CString CHartPlug::CsvText() const
{
    CString text = m_settings.onlySaveData ? "Time,Data\r\n" : "Time,Data,Parity,Stop\r\n";
    const bool used[] = {m_settings.rxdUsed != 0, m_settings.txdUsed != 0};
    const CString names[] = {m_settings.rxdName, m_settings.txdName};
    // k picks the same line in used, names and the decoder's lines, so all three must keep the
    // order RXD, TXD.
    for (size_t k = 0; k < 2; ++k) {
        if (!used[k]) continue;
        text += names[k] + "\r\n";
        // These are the characters the decoder kept, whether or not they ended up in a valid
        // frame, since EmitCharacter adds them to the list before any frame is parsed.
        for (const int value : m_decoder.lines[k].characters) {
            // The leading comma leaves the Time column empty: the list holds values without their
            // positions.
            text += "," + FormatItemValueAs(value, 0, m_settings.displayFormat);
            if (m_settings.onlySaveData) text += "\n";
        }
        if (k == 0) text += "\r\n";
    }
    return text;
}

CString CHartPlug::ExportPath(const CString& path) { return WithCsvExtension(path); }

BOOL CHartPlug::BuildTriggerProgram(CString* text)
{
    CHartTriggerDlg& page = GetTriggerDlg();
    // Both readers are passed even when a line is off. On failure the page holds the reason, which
    // has to be fetched from the same page object that refused.
    if (page.BuildProgram(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "hart", text)) return TRUE;
    RefuseTrigger("hart", page.Reason());
    return FALSE;
}

int CHartPlug::BuildTriggerRecords(BYTE* table)
{
    CHartTriggerDlg& page = GetTriggerDlg();
    const int count = page.BuildRecords(m_decoder.lines[0].reader, m_decoder.lines[1].reader, "hart", table);
    // A count of 0 means that no trigger could be built. The reason is reported here, and the
    // caller still receives the 0.
    if (count == 0) RefuseTrigger("hart", page.Reason());
    return count;
}

VYN_PLUG_ENTRY(CHartPlug)
