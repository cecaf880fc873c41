/*
 * Turns the decoder's timeline of CAN items into a drawn row and labels, and declares the settings
 * record with its dialogs. Decode fills the decoder's frames, GetRows offers a row when there are
 * enough items, and DrawRow hands the timeline to the framed-row drawing, which calls DrawItem and
 * follows the index it returns. ParameterLabel turns raw values into text for it. Item type
 * numbers tie these parts together: they index the name and scale tables, and the range tests in
 * DrawItem depend on their order. While a settings dialog is open, a file-wide pointer lets the
 * colour dialogs reach the plug-in's own record.
 */
#include "BusxferPlug.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "CanBusSettings.h"
#include "framework/SetupDialog.h"

#include "platform/core/Paths.h"
#include "platform/core/Time.h"
#include "platform/ui/Services.h"

using namespace busxfer_ids;

namespace {

const PlugDescriptor kBusxferDescriptor{
    "Busxfer",
    "1.0",
    {"BMS与非车载充电机通信协议", "BMS and off-board charger communication protocol"},
    {"基于CAN的传输协议，对逻辑分析仪采集回来的数据按照电源管理系统与非车载充电机之间的通信协议解析",
     "This Plug_in can decode acquired data base on standard CAN bus Specifications"},
    {10},  // views of fewer than 10 samples show no items
    PlugTiming::kMeasuresTime,
};

constexpr int kErrorLabelWidth = 2;
// Compared with the size of the whole timeline, in which idle fillers count as items too. A lone
// error frame between two idle stretches makes three items, so it is decoded but gives no row.
constexpr size_t kMinShownItems = 4;
// Characters in a VIN label, one timeline item each. The VIN message carries one more byte, which
// the decoder stores as a DATA item and DrawItem draws apart from the label.
constexpr int kVinCharacters = 7;
// Added to the year byte through the scale table: a byte of 39 shows as 2024.
constexpr int kFirstYear = 1985;
// A frame narrower than 6 pixels is drawn without its fields, one such frame a pixel.
constexpr FramedRowLayout kBusxferFrames{IsBusxferFieldItem, 6, FramedRowLayout::NarrowFrames::OnePerPixel};

// The texts of the item types 1..56 (the date items 31..33 have none).
const char* const kItemNames[kBxLastParameter + 1] = {
    "",
    "SOF",
    "SRR",
    "IDE",
    "RTR",
    "R1",
    "R0",
    "ACK",
    "END",
    "RESERVE",
    "ID_Basic",
    "ID_Extend",
    "ID",
    "优先权",
    "DP",
    "PF高6位",
    "PF低2位",
    "PS",
    "SA",
    "DLC",
    "DATA",
    "CRC",
    "充电次数",
    "电池ID",
    "电池组串联数",
    "充电插头编号",
    "充电机编号",
    "电池生产厂商",
    "协议版本",
    "VIN",
    "电池类型",
    "",
    "",
    "",
    "放电时间",
    "估计充满时间",
    "累计充电时间",
    "电池组最高温度",
    "电池组最低温度",
    "输出能量",
    "电池组额定容量",
    "输出电量",
    "放电电流",
    "充电电流",
    "电流需求",
    "电流测量值",
    "电流输出值",
    "最低充电电压",
    "最高充电电压",
    "电压需求",
    "电压测量值",
    "电压输出值",
    "电池单体最高电压",
    "电池单体最低电压",
    "当前SOC",
    "终了SOC",
    "初始SOC",
};

// How a scaled parameter (31..56) turns its unsigned value into the shown one: v * scale + offset.
struct Scale {
    const char* unit;
    double scale;
    // Added after scaling, so it is in the shown unit and not in raw counts. A raw current of
    // 0x2134 is 8500, and 8500 * 0.1 - 800 gives 50 A; a raw temperature of 75 gives 75 - 50 = 25
    // ℃.
    double offset;
};
// Indexed by item type minus kBxDay, so the 26 rows must stay in type order from 31 to 56. A row
// put in the wrong place compiles, but shifts the unit and scale of the types after it. The first
// three rows belong to the date items, whose names are empty, so their labels begin with the
// colon, as in ":15日".
const Scale kScales[kBxLastParameter - kBxDay + 1] = {
    {"日", 1, 0},     {"月", 1, 0},     {"年", 1, kFirstYear}, {"s", 1, 0},      {"min", 1, 0},   {"min", 1, 0},
    {"℃", 1, -50},    {"℃", 1, -50},    {"kWh", 0.1, 0},       {"Ah", 0.1, 0},   {"Ah", 0.1, 0},  {"A", 2, 0},
    {"A", 0.1, -800}, {"A", 0.1, -800}, {"A", 0.1, -800},      {"A", 0.1, -800}, {"V", 0.1, 0},   {"V", 0.1, 0},
    {"V", 0.1, 0},    {"V", 0.1, 0},    {"V", 0.1, 0},         {"V", 0.001, 0},  {"V", 0.001, 0}, {"%", 1, 0},
    {"%", 1, 0},      {"%", 1, 0},
};

// Shared by the drawing item m_batteryType and by ParameterLabel, so a code added here reaches
// both. The codes are not contiguous (1 to 7, then 255), which is why they are searched for and
// not used as an index.
const std::vector<EnumEntry> kBatteryTypes = {
    {1, "铅酸电池"},   {2, "镍氢电池"},     {3, "磷酸铁锂电池"},       {4, "锰酸锂电池"},
    {5, "钴酸锂电池"}, {6, "三元材料电池"}, {7, "聚合物理锂离子电池"}, {255, "其他电池"},
};

// The message colours in message order.
int CBusxferSettings::*const kMessageColourFields[kBxMessageCount] = {
    &CBusxferSettings::brmColour,    &CBusxferSettings::crmColour,  &CBusxferSettings::vinColour,
    &CBusxferSettings::cmtcColour,   &CBusxferSettings::bcrmColour, &CBusxferSettings::ccrmColour,
    &CBusxferSettings::bclrColour,   &CBusxferSettings::bcsColour,  &CBusxferSettings::ccsColour,
    &CBusxferSettings::bacmColour,   &CBusxferSettings::cacmColour, &CBusxferSettings::bcsEndColour,
    &CBusxferSettings::ccsEndColour, &CBusxferSettings::bemColour,  &CBusxferSettings::cemColour,
};
// Runs parallel to kMessageColourFields: entry i of both must mean the same colour. The
// declaration pairs them by index, the item styles look colours up by these names, and drawing
// goes through the member pointers. An order that differed would show one colour in the dialog and
// another in the row.
const char* const kMessageColourNames[kBxMessageCount] = {
    "brmColour", "crmColour",  "vinColour",  "cmtcColour",   "bcrmColour",   "ccrmColour", "bclrColour", "bcsColour",
    "ccsColour", "bacmColour", "cacmColour", "bcsEndColour", "ccsEndColour", "bemColour",  "cemColour",
};
// Names the fields EditColours copies back after OK. A colour button added to the frame colour
// form must have its field listed here or among the message names, otherwise its edit is dropped
// with the temporary record.
const char* const kFrameColourNames[] = {"dataFrameColour",    "remoteFrameColour", "activeErrorColour",
                                         "passiveErrorColour", "overloadColour",    "busFreeColour"};
const char* const kSectionColourNames[] = {"otherFieldColour", "sofColour", "idColour",  "dlcColour",
                                           "dataColour",       "crcColour", "ackColour", "eofColour"};

// The record of the plug-in whose settings dialog is open (dialogs are modal, one at a time).
CBusxferSettings* g_liveSettings = nullptr;

// Runs a colour dialog on the settings dialog's record; OK keeps the colours it edited, in that
// record and in the plug-in's own, so they stay even when the settings dialog is then cancelled.
void EditColours(CWnd* dialog, void* record, int language, const SetupForm& form, UINT chineseTemplate,
                 const std::vector<const char*>& names)
{
    auto& settings = *static_cast<CBusxferSettings*>(record);
    // The dialog works on a copy, so cancelling it leaves both real records untouched.
    CBusxferSettings edited = settings;
    CFormSetupDlg colours(form, CBusxferSettings::Fields(), &edited, nullptr, language,
                          static_cast<UINT>(PlugDialogResource(static_cast<int>(chineseTemplate), language)), dialog);
    if (colours.DoModal() != IDOK) return;
    const CSettingsFields& fields = CBusxferSettings::Fields();
    // Copies just the named colours, not the whole record. The settings dialog may hold other
    // edits that are not confirmed yet, and writing those to the plug-in's own record would make
    // them survive a Cancel. Each name must be a declared numeric field, because the result of
    // Find is used directly.
    for (const char* name : names) {
        const int colour = *fields.Find(name)->number(&edited);
        *fields.Find(name)->number(&settings) = colour;
        // The settings dialog edits a record of its own that Cancel discards; this second write is
        // what makes the colour outlive that.
        if (g_liveSettings != nullptr) *fields.Find(name)->number(g_liveSettings) = colour;
    }
}

void EditFrameColours(CWnd* dialog, void* record, int language)
{
    std::vector<const char*> names(std::begin(kFrameColourNames), std::end(kFrameColourNames));
    // This dialog holds the six frame type colours and the fifteen message colours, so both name
    // lists are needed for the copy back.
    names.insert(names.end(), std::begin(kMessageColourNames), std::end(kMessageColourNames));
    EditColours(dialog, record, language, BusxferFrameColoursForm(), kFrameColoursDialog, names);
}

void EditSectionColours(CWnd* dialog, void* record, int language)
{
    EditColours(dialog, record, language, BusxferSectionColoursForm(), kSectionColoursDialog,
                {std::begin(kSectionColourNames), std::end(kSectionColourNames)});
}

}  // namespace

// Supplies the initial savePath of every new record. Since the path is not archived, loading a
// document leaves the path already in the record alone.
CString CBusxferSettings::DefaultSavePath() { return vyn::DefaultDocumentPath("Busxfer.xls"); }

// The index is not checked and must lie in 0..14. DrawItem gets it by subtracting kBxFirstMessage
// from the item type: type 72 gives 14, the CEM colour.
int CBusxferSettings::MessageColour(int index) const { return this->*kMessageColourFields[index]; }

// Builds the declaration once, on the first call, and returns the same object from then on. The
// rows follow the order of the dialog, while the number given to Stored sets a field's place in
// the archived record. Controls can therefore be moved freely, but renumbering a field changes the
// layout and makes existing documents load wrongly.
const DeclaredSettings& CBusxferSettings::Declared()
{
    using S = CBusxferSettings;
    static const DeclaredSettings declared =
        DeclaredSettings(
            "busxfer", kBusxferSettingsVersion, 1,
            Joined<DeclaredRow>({
                {GroupRow({"总线设置", "Bus"})},
                CanLineRows<S>({kFrequency, kBus, kRowName, kPosition, kInvert}, kBusxferMaxBusFrequency, 37),
                {
                    GroupRow({"显示", "Display"}),
                    Edits(DisplayFormatRow({kHex, kDecimal, kChar}, nullptr, {"显示格式", "Display"},
                                           {{"十六进制", "hex"}, {"十进制", "dec"}, {"字符", "char"}}),
                          {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "char"}))}),
                    Edits(CheckRow({"详细显示控制位", "Show Detail"}, kDrawDetail, nullptr),
                          {Stored(5, BoolField("drawDetail", &S::drawDetail))}),
                    ButtonRow({"帧颜色设置", "FrameColor"}, kFrameColours, EditFrameColours),
                    ButtonRow({"段颜色设置", "SectionColor"}, kSectionColours, EditSectionColours),
                    GroupRow({"保存文件", "Save File"}),
                    Edits(WithBrowseText(CsvRow({"使用", "Use"}, {kSaveToFile, kSavePath, kBrowse, kAppendOnRepeat}, {},
                                                "xls", {"重复采集时保存", "Save File Repeat"}),
                                         {"浏览", "Broswer"}),
                          {Stored(39, BoolField("saveToFile", &S::saveToFile).Unarchived()),
                           Stored(41, TextField("savePath", &S::savePath).Unarchived()),
                           Stored(40, BoolField("appendOnRepeat", &S::appendOnRepeat).Unarchived())}),
                },
            }),
            // The colours the two colour dialogs edit, then fields kept for the record's layout.
            [] {
                // These fields have no control in the settings dialog itself but still take their
                // places in the record. The numbers run from 6 to 38 without 37, which goes to
                // CanLineRows with the bus rows above.
                std::vector<Setting> unshown{
                    Stored(6, ColourField("dataFrameColour", &S::dataFrameColour)),
                    Stored(7, ColourField("remoteFrameColour", &S::remoteFrameColour)),
                    Stored(8, ColourField("activeErrorColour", &S::activeErrorColour)),
                    Stored(9, ColourField("passiveErrorColour", &S::passiveErrorColour)),
                    Stored(10, ColourField("overloadColour", &S::overloadColour)),
                    Stored(11, ColourField("busFreeColour", &S::busFreeColour)),
                    Stored(12, ColourField("otherFieldColour", &S::otherFieldColour)),
                    Stored(13, ColourField("sofColour", &S::sofColour)),
                    Stored(14, ColourField("idColour", &S::idColour)),
                    Stored(15, ColourField("dlcColour", &S::dlcColour)),
                    Stored(16, ColourField("dataColour", &S::dataColour)),
                    Stored(17, ColourField("crcColour", &S::crcColour)),
                    Stored(18, ColourField("ackColour", &S::ackColour)),
                    Stored(19, ColourField("eofColour", &S::eofColour)),
                };
                // Message colours take the places 20 to 34, one for each index, so kBxMessageCount
                // cannot grow without running into the field stored at 35.
                for (int i = 0; i < kBxMessageCount; ++i)
                    unshown.push_back(Stored(20 + i, ColourField(kMessageColourNames[i], kMessageColourFields[i])));
                // The last three keep their places so that documents already stored still line up,
                // even where the value has no other use. Their integer range is unlimited, so no
                // stored number is rejected.
                unshown.push_back(Stored(35, IntField("spareColour", &S::spareColour, INT_MIN, INT_MAX)));
                unshown.push_back(Stored(36, TextField("triggerIdText", &S::triggerIdText)));
                unshown.push_back(Stored(38, IntField("reserved", &S::reserved, INT_MIN, INT_MAX)));
                return unshown;
            }(),
            SetupForm{
                {"Busxfer设置", "Busxfer Setup"},
                {},
                {{{"数据总线", "data bus"}, "busIndex", 1}},
                CheckCanLineFrequency<S>,
                nullptr,
                {{kFrequency, {"请输入数据总线的波特率", "please input baundrate"}},
                 {kBus, {"请选择数据总线", "please select data bus"}},
                 {kRowName, {"请输入虚拟总线的名称", "please input virtual bus name"}},
                 {kPosition, {"请选择虚拟总线的显示位置", "please select showplace of the virtual bus"}},
                 {kHex, {"请选择分析后数据显示类型", "please select data show type"}},
                 {kDecimal, {"请选择分析后数据显示类型", "please select data show type"}},
                 {kChar, {"请选择分析后数据显示类型", "please select data show type"}}},
            })
            .NewerLoadAsCurrent();  // every later version reads with the same layout
    return declared;
}

// The rows group the messages by charging stage, in message order. The row with an empty caption
// continues the charge stage with BACM and CACM. BCS and CCS appear twice on purpose: indexes 7
// and 8 colour them during charging, 11 and 12 at its end, each with a field of its own. Control
// ids do not follow message order (index 3 is 4045, index 11 is 4043), so buttons must be taken
// from kMessageColours and not computed.
const SetupForm& BusxferFrameColoursForm()
{
    static const SetupForm form{
        {"帧颜色设置", "Frame Color Setup"},
        {
            GroupRow({"类型帧颜色设置", "FrameType Color Setup"}),
            ColoursRow({{"数据帧", "Data"}, {"远程帧", "Remote"}, {"主错帧", "ActiveError"}},
                       {kDataFrameColour, kRemoteFrameColour, kActiveErrorColour},
                       {"dataFrameColour", "remoteFrameColour", "activeErrorColour"}),
            ColoursRow({{"被错帧", "PassiveError"}, {"过载帧", "OverLoad"}, {"空闲帧", "BusFree"}},
                       {kPassiveErrorColour, kOverloadColour, kBusFreeColour},
                       {"passiveErrorColour", "overloadColour", "busFreeColour"}),
            GroupRow({"报文帧颜色设置", "Message Color Setup"}),
            ColoursRow({"握手阶段", "Handshake"}, {kMessageColours[0], kMessageColours[1], kMessageColours[2]},
                       {"brmColour", "crmColour", "vinColour"}, {SameText("BRM"), SameText("CRM"), SameText("VIN")}),
            ColoursRow({"配置阶段", "Config"}, {kMessageColours[3], kMessageColours[4], kMessageColours[5]},
                       {"cmtcColour", "bcrmColour", "ccrmColour"},
                       {SameText("CMTC"), SameText("BCRM"), SameText("CCRM")}),
            ColoursRow({"充电阶段", "Charge"}, {kMessageColours[6], kMessageColours[7], kMessageColours[8]},
                       {"bclrColour", "bcsColour", "ccsColour"}, {SameText("BCLR"), SameText("BCS"), SameText("CCS")}),
            ColoursRow({"", ""}, {kMessageColours[9], kMessageColours[10]}, {"bacmColour", "cacmColour"},
                       {SameText("BACM"), SameText("CACM")}),
            ColoursRow({"充电结束阶段", "Finish Charge"}, {kMessageColours[11], kMessageColours[12]},
                       {"bcsEndColour", "ccsEndColour"}, {SameText("BCS"), SameText("CCS")}),
            ColoursRow({"错误报文", "Error"}, {kMessageColours[13], kMessageColours[14]}, {"bemColour", "cemColour"},
                       {SameText("BEM"), SameText("CEM")}),
        },
        {},
    };
    return form;
}

// Control ids, captions and field names are matched by position within each row. The ids do not
// follow the screen order: ACK is 4018 and the end field beside it 4017, so keep the constants in
// step with the captions.
const SetupForm& BusxferSectionColoursForm()
{
    static const SetupForm form{
        {"段颜色设置", "Section Color Setup"},
        {
            ColoursRow({{"其他段", "OTHER"}, {"起始段", "SOF"}, {"ID段", "ID"}, {"DLC段", "DLC"}},
                       {kOtherFieldColour, kSofColour, kIdColour, kDlcColour},
                       {"otherFieldColour", "sofColour", "idColour", "dlcColour"}),
            ColoursRow({{"数据段", "DATA"}, {"校验段", "CRC"}, {"ACK段", "ACK"}, {"结束段", "EOF"}},
                       {kDataColour, kCrcColour, kAckColour, kEofColour},
                       {"dataColour", "crcColour", "ackColour", "eofColour"}),
        },
        {},
    };
    return form;
}

// The enum item keeps a pointer to m_dataColour and not a colour, so it sees later changes of that
// member. DrawRow must refresh the member before drawing.
CBusxferPlug::CBusxferPlug() : CKitPlug(kBusxferDescriptor), m_batteryType(&m_dataColour, kBatteryTypes)
{
    ApplySettings();
}

// Registers the two colour forms besides what the kit registers. Each form goes with the dialog id
// under which EditColours later opens it, so the pairs here and in EditFrameColours and
// EditSectionColours must agree.
void CBusxferPlug::RegisterResources(HINSTANCE module)
{
    CKitPlug::RegisterResources(module);
    RegisterSetupForm(module, kFrameColoursDialog, BusxferFrameColoursForm(), CBusxferSettings::Fields());
    RegisterSetupForm(module, kSectionColoursDialog, BusxferSectionColoursForm(), CBusxferSettings::Fields());
}

BOOL CBusxferPlug::ShowSetup(const PlugCaptureInfo* info)
{
    // Set before the modal dialog runs, because the colour buttons are handled inside that call,
    // and cleared after it so that the pointer cannot outlive this plug-in's record.
    g_liveSettings = &GetSettings();
    const BOOL confirmed = CKitPlug::ShowSetup(info);
    g_liveSettings = nullptr;
    return confirmed;
}

// The clock covers the decoder alone. A decode that fails, for instance with a bus frequency of 0,
// returns before the message box. After a success the box is modal, so the caller goes on only
// when it is closed. The number is in milliseconds, and the tick count moves in steps of several
// milliseconds, so a short capture may show 0.
BOOL CBusxferPlug::Decode()
{
    const ULONGLONG started = GetTickCount64();
    if (!m_decoder.Decode(m_settings, Context())) return FALSE;
    CString elapsed;
    elapsed.Format("%llu", static_cast<unsigned long long>(GetTickCount64() - started));
    MessageBox(nullptr, elapsed, "解码时间", MB_OK);
    return TRUE;
}

BOOL CBusxferPlug::GetRows(PlugRowList* rows)
{
    // Decoding may succeed without finding a frame; that case ends here with a trace and no row,
    // not as a decode error.
    if (m_decoder.frames.Size() < kMinShownItems) {
        VYN_TRACE("busxfer", "no CAN frame found in %lld samples", static_cast<long long>(Context().end));
        return FALSE;
    }
    return CKitPlug::GetRows(rows);
}

const std::vector<ItemStyle>& CBusxferDecoder::ItemStyles()
{
    // The list and export view of the items; the row itself is drawn by Draw below.
    static const std::vector<ItemStyle> styles = [] {
        std::vector<ItemStyle> list;
        // Covers types 1 to 56 in one pass: up to kBxReserve a bare name, above it a name with its
        // value. They carry no colour field, unlike the frame, message and error styles added
        // after the loop, which name the setting that colours them.
        for (int type = kBxSof; type <= kBxLastParameter; ++type) {
            const bool text = type <= kBxReserve;
            list.push_back(
                {type, text ? ItemShape::Text : ItemShape::NameValue, SameText(kItemNames[type]), nullptr, 0, nullptr});
        }
        list.push_back({kBxOtherFrame, ItemShape::Box, {}, nullptr, 0, "dataFrameColour"});
        for (int i = 0; i < kBxMessageCount; ++i)
            list.push_back({kBxFirstMessage + i, ItemShape::Box, {}, nullptr, 0, kMessageColourNames[i]});
        list.push_back({kBxRemoteFrame, ItemShape::Box, {}, nullptr, 0, "remoteFrameColour"});
        list.push_back({kBxActiveError, ItemShape::Text, SameText("Error_Active"), nullptr, 0, "activeErrorColour"});
        list.push_back({kBxPassiveError, ItemShape::Text, SameText("Error_Passive"), nullptr, 0, "passiveErrorColour"});
        list.push_back({kBxOverload, ItemShape::Text, SameText("OverLoad"), nullptr, 0, "overloadColour"});
        return list;
    }();
    return styles;
}

// For maker, protocol version and VIN, i must be the first item of its group, since the label
// reads on from there and does not look back. Passing the second maker byte would give a label
// that starts one character late and takes in the following item. DrawItem meets this by skipping
// the items a label has used.
CString CBusxferPlug::ParameterLabel(const ResultTimeline& items, size_t i) const
{
    const ResultItem& item = items[i];
    const CString name = kItemNames[item.type];
    // Scaled parameters are unsigned, so a value with its top bit set must not turn negative
    // before scaling.
    const unsigned v = static_cast<unsigned>(item.value);
    CString label;
    if (item.type == kBxMaker || item.type == kBxVin) {
        const size_t count = item.type == kBxMaker ? 2 : kVinCharacters;
        label = name + ":";
        // The second condition stops at the end of the timeline, so a cut-off group gives a
        // shorter label.
        for (size_t k = 0; k < count && i + k < items.Size(); ++k)
            label += FormatCharValue(items[i + k].value);
    } else if (item.type == kBxProtocolVersion) {
        // Major number from this item, minor from the next; values 1 and 1 give "1.1". If nothing
        // follows, the minor number is 0.
        label.Format("%s:%d.%d", name.GetString(), item.value, i + 1 < items.Size() ? items[i + 1].value : 0);
    } else if (item.type == kBxBatteryType) {
        // The plain number is the fallback; a matching table entry replaces it. Code 3 becomes
        // 磷酸铁锂电池, while a code missing from the table stays a number.
        label = name + ":" + FormatItemValue(item.value, 0);
        for (const EnumEntry& entry : kBatteryTypes)
            if (entry.value == item.value) label = name + ":" + entry.name;
    } else if (item.type >= kBxDay) {
        const Scale& s = kScales[item.type - kBxDay];
        // %g keeps six significant digits and drops trailing zeros, which hides the rounding left
        // by factors such as 0.1: 4000 * 0.1 prints as 400V.
        label.Format("%s:%g%s", name.GetString(), static_cast<double>(v) * s.scale + s.offset, s.unit);
    } else {
        label = name + ":" + FormatItemValue(item.value, 0);
    }
    return label;
}

int CBusxferPlug::DrawRow(const DrawArea& area, int)
{
    const ResultTimeline& items = m_decoder.frames;
    if (items.IsEmpty()) return 0;
    // Must come before the drawing call, because m_batteryType reads its colour through a pointer
    // to this member.
    m_dataColour = static_cast<COLORREF>(m_settings.dataColour);
    DrawFramedRow(MakeDrawContext(area, m_settings.displayFormat), items, kBusxferFrames,
                  [this](const DrawContext& view, size_t i) { return DrawItem(view, i); });
    return 1;
}

// The tests run in ascending type order and each relies on those before it having failed, so a new
// type number has to be fitted into the right range. Items that stand for several bytes move i
// forward, and the return value then skips what was already drawn. The reference item still means
// the first one.
size_t CBusxferPlug::DrawItem(const DrawContext& view, size_t i)
{
    const ResultTimeline& items = m_decoder.frames;
    const ResultItem& item = items[i];
    const CBusxferSettings& s = m_settings;
    const auto colour = [](int value) { return static_cast<COLORREF>(value); };
    const int type = item.type;
    if (type <= kBxReserve) {
        const int c = type == kBxSof   ? s.sofColour
                      : type == kBxAck ? s.ackColour
                      : type == kBxEnd ? s.eofColour
                                       : s.otherFieldColour;
        DrawTextItem(view, item.start, item.end, kItemNames[type], colour(c));
    } else if (type <= kBxChargerNumber) {
        const int c = type <= kBxSourceAddress ? s.idColour
                      : type == kBxDlc         ? s.dlcColour
                      : type == kBxCrc         ? s.crcColour
                                               : s.dataColour;
        DrawNameValueItem(view, item.start, item.end, kItemNames[type], colour(c), item.value, 0);
    } else if (type == kBxMaker || type == kBxProtocolVersion || type == kBxVin) {
        // Over this item and the bytes after it that it shows.
        const size_t covered = type == kBxVin ? kVinCharacters : 2;
        // Limited to the last item of the timeline. A VIN starting at index 20 covers 20 to 26;
        // with only 24 items it ends at 23.
        const size_t lastCovered = std::min(i + covered - 1, items.Size() - 1);
        DrawTextItem(view, item.start, items[lastCovered].end, ParameterLabel(items, i), colour(s.dataColour));
        i = lastCovered;
        // Continuing the example, the byte at 27 is drawn here and the call returns 28, the item
        // after the message's data.
        if (type == kBxVin && i + 1 < items.Size()) {  // the message's last byte
            ++i;
            DrawNameValueItem(view, items[i].start, items[i].end, "DATA", colour(s.dataColour), items[i].value, 0);
        }
    } else if (type == kBxBatteryType) {
        m_batteryType.Draw(view, item.start, item.end, item.value, 0);
    } else if (type <= kBxLastParameter) {
        DrawTextItem(view, item.start, item.end, ParameterLabel(items, i), colour(s.dataColour));
    } else if (type == kBxOtherFrame) {
        DrawBoxItem(view, item.start, item.end, colour(s.dataFrameColour));
    } else if (type <= kBxLastMessage) {
        DrawBoxItem(view, item.start, item.end, colour(s.MessageColour(type - kBxFirstMessage)));
    } else if (type == kBxRemoteFrame) {
        DrawBoxItem(view, item.start, item.end, colour(s.remoteFrameColour));
    } else {
        // Indexed by the distance from kBxActiveError, so the three types must be consecutive and
        // in this order. No other type may get this far, which is why idle fillers must not be
        // passed in.
        static const char* const names[] = {"Error_Active", "Error_Passive", "OverLoad"};
        const int c = type == kBxActiveError    ? s.activeErrorColour
                      : type == kBxPassiveError ? s.passiveErrorColour
                                                : s.overloadColour;
        DrawLabelledItem(view, item.start, item.end, colour(c), names[type - kBxActiveError], kErrorLabelWidth);
    }
    return i + 1;
}

VYN_PLUG_ENTRY(CBusxferPlug)
