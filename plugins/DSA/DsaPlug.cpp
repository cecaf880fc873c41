#include "DsaPlug.h"

#include "AckLabelItem.h"

using namespace dsa_ids;

namespace {

const PlugDescriptor kDsaDescriptor{
    "DSABus",
    "1.0",
    SameText("DSA"),
    {"基于DSA传输协议，对逻辑分析仪采集回来的数据按照DSA协议进行解码",
     "This Plug_in can decode acquired data base on standard DSA bus Specifications"},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // the row goes before or after the DATA bus
constexpr LONGLONG kNarrowestView = 10;                 // samples; a narrower view shows no items

SetupRow FormatRow()
{
    SetupRow row = DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat");
    row.label = {"显示方式", "Displaying Format"};
    row.items = {{"十六进制", "Hex"}, {"十进制", "Decimal"}, {"字符", "ASCII"}};
    return row;
}

}  // namespace

const CSettingsFields& CDSASettings::Fields()
{
    using S = CDSASettings;
    static const CSettingsFields fields(
        "dsa", kDsaSettingsVersion, kDsaSettingsVersion,
        {
            BusField("dataBus", &S::dataBus),
            BusField("stbBus", &S::stbBus),
            BusField("ackBus", &S::ackBus),
            IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
            TextField("rowName", &S::rowName),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
            ColourField("startColour", &S::startColour),
            ColourField("cmdColour", &S::cmdColour),
            ColourField("dataColour", &S::dataColour),
            ColourField("ackColour", &S::ackColour),
            IntField("reserved1", &S::reserved1, INT_MIN, INT_MAX),
            IntField("reserved2", &S::reserved2, INT_MIN, INT_MAX),
            IntField("reserved3", &S::reserved3, INT_MIN, INT_MAX),
            TextField("reservedText", &S::reservedText),
        });
    return fields;
}

const SetupForm& CDSASettings::Form()
{
    static const SetupForm form{
        {"DSA设置", "DSASetup"},
        {
            GroupRow({"总线设置", "Bus Property"}),
            BusRow(SameText("STB"), kStb, "stbBus"),
            BusRow(SameText("DATA"), kData, "dataBus"),
            BusRow(SameText("ACK"), kAck, "ackBus"),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            TextRow({"总线名称", "Result Name"}, kName, "rowName"),
            PositionRow({"显示位置", "Location"}, kPosition, "rowPosition", {"dataBus"},
                        {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}}),
            FormatRow(),
            GroupRow({"颜色设置", "Color Setup"}),
            ColoursRow({kStartColour, kCmdColour, kDataColour, kAckColour},
                       {"startColour", "cmdColour", "dataColour", "ackColour"},
                       {{"开始位", "START"}, {"指令", "CMD"}, {"数据", "DATA"}, {"应答位", "ACK"}}),
        },
        {{SameText("STB"), "stbBus", 1}, {SameText("DATA"), "dataBus", 1}, {SameText("ACK"), "ackBus", 1}},
        nullptr,
        nullptr,
        {{kData, {"请选择数据信号总线", ""}},
         {kName, {"请输入虚拟总线的名称", ""}},
         {kPosition, {"请选择虚拟总线的显示位置", ""}},
         {kHex, {"请选择分析后数据显示类型", ""}},
         {kDecimal, {"请选择分析后数据显示类型", ""}},
         {kAscii, {"请选择分析后数据显示类型", ""}}},
    };
    return form;
}

CDSAPlug::CDSAPlug() : CKitPlug(kDsaDescriptor) { ApplySettings(); }

int CDSAPlug::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    if (last - first < kNarrowestView) return 0;
    return CKitPlug::Draw(dc, width, height, top, row, first, last);
}

std::vector<KitOutput> CDSAPlug::Outputs() const
{
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CDsaDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kDsaStart, ItemShape::Text, SameText("START"), nullptr, 8, "startColour"},
        {kDsaCommand, ItemShape::NameValue, SameText("CMD"), nullptr, 8, "cmdColour"},
        {kDsaData, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour"},
        {kDsaAck, ItemShape::Enum, {}, nullptr, 8, "ackColour", &AckLabelNames()},
    };
    return styles;
}

VYN_PLUG_ENTRY(CDSAPlug)
