/*
 * Turns the decoder's timeline of CAN items into a settings form, one drawn row and a CSV text.
 * The timeline is flat: an item for a whole frame is followed by items for its fields, so the CSV
 * export and the compact view both rebuild a frame by carrying state from item to item, and both
 * depend on the fields coming in bus order. The settings steer the output: displayFormat sets how
 * values are written, drawDetail picks the full or compact view, and the item styles find their
 * colours by the names the settings are declared under.
 */
#include "CanPlug.h"

#include <ctime>

#include "CanBusSettings.h"
#include "framework/TimeText.h"
#include "platform/core/Paths.h"

using namespace can_ids;

namespace {

const PlugDescriptor kCanDescriptor{
    "CANBus",
    "2.22",
    SameText("CAN"),
    {"基于CAN传输协议，对逻辑分析仪采集回来的数据按照CAN协议进行解码。支持CAN2.0A和CAN2.0B版本，并向下兼容。",
     "This Plug_in can decode acquired data base on standard CAN bus Specifications.Support V2.0A and V2.0B,and has "
     "downward compatibility."},
    {10},  // views of fewer than 10 samples show no items
    PlugTiming::kMeasuresTime,
};

// Given to DrawLabelledItem in place of kLabelMinWidth for error and overload items.
constexpr int kCompactLabelWidth = 2;
// Shared by GetRows and DrawRow, so that a timeline too short to be offered as a row is not
// painted either; the two must keep the same limit.
constexpr size_t kMinShownItems = 4;

// A frame narrower than 6 pixels is drawn without its fields; of the fields narrower than a pixel
// one a pixel is drawn.
constexpr FramedRowLayout kCanFrames{IsCanFieldItem, 6, FramedRowLayout::NarrowFrames::Each, true};

}  // namespace

CString CCanSettings::DefaultSavePath() { return vyn::DefaultDocumentPath("CAN.csv"); }

// Ties each dialog control to its record field and its setting. The three format buttons and the
// three choice names must stay in the same order, because displayFormat holds the position: 0 hex,
// 1 decimal, 2 ascii. The numbers given to Stored do not follow the order of the rows (savePath
// has 26 and stands before appendOnRepeat with 25), so moving a row is no reason to renumber it.
// triggerKind, triggerIdText and reserved have no control and are listed after the rows; the two
// integers accept the full int range, so no value of theirs is out of range on loading.
const DeclaredSettings& CCanSettings::Declared()
{
    using S = CCanSettings;
    // Built on the first call and kept until the program ends, which lets Fields() and Form() hand
    // out references into it.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "can", kCanSettingsVersion, 1,
            Joined<DeclaredRow>({
                {GroupRow({"CAN总线设置", "CAN Bus"})},
                CanLineRows<S>({kFrequency, kBus, kRowName, kPosition, kInvert}, kCanMaxBusFrequency, 22),
                {
                    GroupRow({"显示", "Display"}),
                    Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                          {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
                    Edits(CheckRow({"详细显示控制位", "Draw in detail"}, kDrawDetail, nullptr),
                          {Stored(5, BoolField("drawDetail", &S::drawDetail))}),
                    Edits(
                        ColoursRow({{"数据帧", "Data frame"},
                                    {"远程帧", "Remote frame"},
                                    {"主动错误", "Active error"},
                                    {"被动错误", "Passive error"}},
                                   {kDataFrameColour, kRemoteFrameColour, kActiveErrorColour, kPassiveErrorColour}, {}),
                        {Stored(6, ColourField("dataFrameColour", &S::dataFrameColour)),
                         Stored(7, ColourField("remoteFrameColour", &S::remoteFrameColour)),
                         Stored(8, ColourField("activeErrorColour", &S::activeErrorColour)),
                         Stored(9, ColourField("passiveErrorColour", &S::passiveErrorColour))}),
                    Edits(ColoursRow({{"过载帧", "Overload"},
                                      {"总线空闲", "Bus free"},
                                      {"控制位", "Control bits"},
                                      SameText("SOF")},
                                     {kOverloadColour, kBusFreeColour, kControlBitColour, kSofColour}, {}),
                          {Stored(10, ColourField("overloadColour", &S::overloadColour)),
                           Stored(11, ColourField("busFreeColour", &S::busFreeColour)),
                           Stored(12, ColourField("controlBitColour", &S::controlBitColour)),
                           Stored(13, ColourField("sofColour", &S::sofColour))}),
                    Edits(ColoursRow({SameText("ID"), SameText("DLC"), SameText("DATA"), SameText("CRC")},
                                     {kIdColour, kDlcColour, kDataColour, kCrcColour}, {}),
                          {Stored(14, ColourField("idColour", &S::idColour)),
                           Stored(15, ColourField("dlcColour", &S::dlcColour)),
                           Stored(16, ColourField("dataColour", &S::dataColour)),
                           Stored(17, ColourField("crcColour", &S::crcColour))}),
                    Edits(ColoursRow({SameText("ACK"), SameText("EOF")}, {kAckColour, kEofColour}, {}),
                          {Stored(18, ColourField("ackColour", &S::ackColour)),
                           Stored(19, ColourField("eofColour", &S::eofColour))}),
                    // The export's settings are the session's: never stored with the record.
                    Edits(CsvRow({"使用", "Use"}, {kSaveCsv, kCsvPath, kBrowse, kAppend}, {}, "csv",
                                 {"重复采集时保存", "save to file when sampling repetitively"}),
                          {Stored(24, BoolField("saveToFile", &S::saveToFile).Unarchived()),
                           Stored(26, TextField("savePath", &S::savePath).Unarchived()),
                           Stored(25, BoolField("appendOnRepeat", &S::appendOnRepeat).Unarchived())}),
                },
            }),
            {
                Stored(20, IntField("triggerKind", &S::triggerKind, INT_MIN, INT_MAX)),
                Stored(21, TextField("triggerIdText", &S::triggerIdText)),
                Stored(23, IntField("reserved", &S::reserved, INT_MIN, INT_MAX)),
            },
            SetupForm{
                {"CAN设置", "CANSetup"},
                {},
                {{{"CAN总线", "CAN bus"}, "busIndex", 1}},
                CheckCanLineFrequency<S>,
                nullptr,
                {
                    {kFrequency, {kit_tips::kClockBus, kit_tips::kTyped}},
                    {kBus, SameText(kit_tips::kDataBus)},
                    {kRowName, {kit_tips::kRowName, kit_tips::kTyped}},
                    {kPosition, SameText(kit_tips::kRowPosition)},
                    {kHex, {kit_tips::kDisplayFormat, ""}},
                    {kDecimal, {kit_tips::kDisplayFormat, ""}},
                    {kAscii, {kit_tips::kDisplayFormat, ""}},
                },
            })
            .NewerLoadAsCurrent();
    return declared;
}

CCanPlug::CCanPlug() : CKitPlug(kCanDescriptor) { ApplySettings(); }

// Turns a short timeline away before the base class is asked, so on FALSE the caller's list has
// not been touched here.
BOOL CCanPlug::GetRows(PlugRowList* rows)
{
    if (m_decoder.frames.Size() < kMinShownItems) {
        VYN_TRACE("can", "no CAN frame found in %lld samples", static_cast<long long>(Context().end));
        return FALSE;
    }
    return CKitPlug::GetRows(rows);
}

// Gives each item type its shape, label, value width in bits and colour. The colour is the name of
// a settings field as declared in Declared(), so renaming a field there means renaming it here
// too. DrawItem uses the width only for the NameValue shape; an extended identifier is split over
// two entries, 11 and 18 bits, 29 together.
const std::vector<ItemStyle>& CCanDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kCanSofItem, ItemShape::Text, SameText("SOF"), nullptr, 1, "sofColour"},
        {kCanIdItem, ItemShape::NameValue, SameText("ID_Basic"), nullptr, 11, "idColour"},
        {kCanSrrItem, ItemShape::Text, SameText("SRR"), nullptr, 1, "controlBitColour"},
        {kCanIdeItem, ItemShape::Text, SameText("IDE"), nullptr, 1, "controlBitColour"},
        {kCanIdExtensionItem, ItemShape::NameValue, SameText("ID_Extend"), nullptr, 18, "idColour"},
        {kCanRtrItem, ItemShape::Text, SameText("RTR"), nullptr, 1, "controlBitColour"},
        {kCanR1Item, ItemShape::Text, SameText("R1"), nullptr, 1, "controlBitColour"},
        {kCanR0Item, ItemShape::Text, SameText("R0"), nullptr, 1, "controlBitColour"},
        {kCanDlcItem, ItemShape::NameValue, SameText("DLC"), nullptr, 4, "dlcColour"},
        {kCanDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour"},
        {kCanCrcItem, ItemShape::NameValue, SameText("CRC"), nullptr, 15, "crcColour"},
        {kCanAckItem, ItemShape::Text, SameText("ACK"), nullptr, 1, "ackColour"},
        {kCanEofItem, ItemShape::Text, SameText("EOF"), nullptr, 7, "eofColour"},
        {kCanDataFrameItem, ItemShape::Box, {}, nullptr, 0, "dataFrameColour"},
        {kCanRemoteFrameItem, ItemShape::Box, {}, nullptr, 0, "remoteFrameColour"},
        {kCanActiveErrorItem, ItemShape::Text, SameText("Error_Active"), nullptr, 0, "activeErrorColour"},
        {kCanPassiveErrorItem, ItemShape::Text, SameText("Error_Passive"), nullptr, 0, "passiveErrorColour"},
        {kCanOverloadItem, ItemShape::Text, SameText("OverLoad"), nullptr, 0, "overloadColour"},
    };
    return styles;
}

// Makes one pass over the items, building the current frame's row in `line`. A row moves to `text`
// only when the next frame, error or overload item arrives, so the first move adds an empty string
// and the last row is added at the return.
CString CCanPlug::CsvText() const
{
    const int format = m_settings.displayFormat;
    auto formatted = [format](int value) { return FormatItemValueAs(value, 0, format); };
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The header comes to 35 characters with a four-digit year, plus the terminating null.
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "\r\nData:,%Y-%m-%d,Time:,%H:%M:%S\r\n", &local);
    CString text = CString(stamp) + "Time,PacketType,ID,DataLen,Data\r\n";
    CString line, data;
    unsigned id = 0;
    for (const ResultItem& item : m_decoder.frames) {
        switch (item.type) {
        case kCanDataFrameItem:
        case kCanRemoteFrameItem:
        case kCanActiveErrorItem:
        case kCanPassiveErrorItem:
        case kCanOverloadItem: {
            // Indexed by distance from kCanDataFrameItem, so the five types must stay consecutive
            // and in this order. Error and overload rows end here because they have no field
            // columns; data and remote rows get their line end at the CRC.
            static const char* const kinds[] = {",Data", ",Remote", ",Error_A\r\n", ",Error_P\r\n", ",OverLoad\r\n"};
            text += line;
            // Divides as doubles to keep the fraction: sample 1500 at a rate of 1000000 gives
            // 0.0015.
            FormatTime(static_cast<double>(item.start) / Context().sampleRate, &line);
            line += kinds[item.type - kCanDataFrameItem];
            break;
        }
        // Cleared at the start of a frame rather than after the CRC, so bytes of a frame that
        // never reached its CRC do not run into the next one.
        case kCanSofItem: data.Empty(); break;
        case kCanIdItem: id = static_cast<unsigned>(item.value); break;
        // Puts the 18 extension bits under the 11 base bits: 0x6A and 0x3CDEF give 0x1ABCDEF.
        case kCanIdExtensionItem: id = (id << 18) + static_cast<unsigned>(item.value); break;
        // R0 follows the whole identifier in standard and extended frames alike, so this is the
        // first point where one case can write either kind.
        case kCanR0Item: line += "," + formatted(static_cast<int>(id)); break;
        // DataLen is the DLC's own value, not a count of the bytes gathered, so a remote frame can
        // show a length beside an empty data column.
        case kCanDlcItem: line += "," + formatted(item.value); break;
        case kCanDataItem: data += " " + formatted(item.value); break;
        case kCanCrcItem: line += "," + data + "\r\n"; break;
        default: break;
        }
    }
    return text + line;
}

// Returns 1 when the row was drawn and 0 when there are too few items. The callback handles one
// item per call and returns the index of the next, which is why the compact view keeps its
// unfinished frame in members.
int CCanPlug::DrawRow(const DrawArea& area, int)
{
    const ResultTimeline& items = m_decoder.frames;
    if (items.Size() < kMinShownItems) return 0;
    const ItemTable table = Items();
    // Drops bytes left from an earlier paint, in case the first item drawn is not an SOF.
    m_compactData = "Data:";
    DrawFramedRow(MakeDrawContext(area, m_settings.displayFormat), items, kCanFrames,
                  [this, &items, &table](const DrawContext& view, size_t i) {
                      const ResultItem item = items[i];
                      if (IsCanFieldItem(item.type) && !m_settings.drawDetail)
                          DrawCompactField(view, item, table);
                      else
                          DrawItem(view, item, table);
                      return i + 1;
                  });
    return 1;
}

void CCanPlug::DrawItem(const DrawContext& view, const ResultItem& item, const ItemTable& table)
{
    size_t index = 0;
    const ItemStyle* style = table.Find(item.type, &index);
    // A type without a style is left undrawn; `index` is used only after this check, since it also
    // selects the colour.
    if (style == nullptr) return;
    const COLORREF colour = static_cast<COLORREF>(table.colours[index]);
    const CString name = style->name.For(table.language);
    switch (style->shape) {
    case ItemShape::Box: DrawBoxItem(view, item.start, item.end, colour); break;
    case ItemShape::NameValue:
        DrawNameValueItem(view, item.start, item.end, name, colour, item.value, style->bits);
        break;
    // The test below relies on the error and overload types being numbered from
    // kCanActiveErrorItem up.
    default:
        // Error and overload frames keep their names down to a few pixels.
        DrawLabelledItem(view, item.start, item.end, colour, name,
                         item.type >= kCanActiveErrorItem ? kCompactLabelWidth : kLabelMinWidth);
        break;
    }
}

// Must see a frame's items in order, since most cases only store what a later one draws. The
// identifier box runs from the ID to just before R0, covering the control bits between them; the
// DLC box starts at R0 and takes it in.
void CCanPlug::DrawCompactField(const DrawContext& view, const ResultItem& item, const ItemTable& table)
{
    const CCanSettings& s = m_settings;
    switch (item.type) {
    case kCanSofItem:
        m_compactData = "Data:";
        DrawItem(view, item, table);
        break;
    case kCanIdItem:
        m_compactId = item.value;
        m_compactIdStart = item.start;
        break;
    // The full 29 bits, at most 0x1FFFFFFF, still fit a signed 32-bit int.
    case kCanIdExtensionItem: m_compactId = (m_compactId << 18) + item.value; break;
    case kCanR0Item:
        m_compactR0Start = item.start;
        // The identifier may have 11 or 29 bits here, so no single style's width applies and 0 is
        // passed.
        DrawNameValueItem(view, m_compactIdStart, item.start - 1, "ID", static_cast<COLORREF>(s.idColour), m_compactId,
                          0);
        break;
    case kCanDlcItem:
        m_compactDlcEnd = item.end;
        DrawNameValueItem(view, m_compactR0Start, item.end, "DLC", static_cast<COLORREF>(s.dlcColour), item.value, 4);
        break;
    case kCanDataItem: m_compactData += " " + FormatItemValue(item.value, 8); break;
    case kCanCrcItem: {
        int x0 = 0, x1 = 0;
        // The data box fills the gap between the DLC and the CRC: with a DLC ending at 499 and a
        // CRC starting at 900 it spans 500 to 899. A gap with no width in pixels gets neither
        // outline nor label.
        if (TimeToPixel(view, m_compactDlcEnd + 1, item.start - 1, &x0, &x1) && x1 > x0) {
            DrawItemOutline(view, x0, x1, static_cast<COLORREF>(s.dataColour));
            DrawItemLabel(view, x0, x1, m_compactData);
        }
        DrawItem(view, item, table);
        break;
    }
    case kCanAckItem:
    case kCanEofItem: DrawItem(view, item, table); break;
    default: break;  // SRR, IDE, RTR and R1 are left out of the compact view
    }
}

VYN_PLUG_ENTRY(CCanPlug)
