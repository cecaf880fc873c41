/*
 * Describes the DSA plug-in to the kit through tables instead of dialog, archive or drawing code.
 * One table ties dialog controls to settings fields and to their places in the stored record;
 * another ties the kinds of decoded items to shapes, labels and colour fields. Outputs then hands
 * the decoder's items on as a single row. Field names given as strings link the tables, so a
 * renamed field must change in both.
 */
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
    {10},  // views of fewer than 10 samples show no items
};

// Before bus n is position n and after it n + 1, so the limit is one above the highest bus index.
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // the row goes before or after the DATA bus

SetupRow FormatRow()
{
    SetupRow row = DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr);
    row.label = {"显示方式", "Displaying Format"};
    // Same order as the control ids above and the names in Declared's ChoiceField; the default
    // displayFormat 0 is Hex.
    row.items = {{"十六进制", "Hex"}, {"十进制", "Decimal"}, {"字符", "ASCII"}};
    return row;
}

}  // namespace

const DeclaredSettings& CDSASettings::Declared()
{
    using S = CDSASettings;
    // Built once, on the first call. The number in Stored is the field's place in the record, not
    // in the dialog: STB is shown first but stored second, after DATA. Renumbering would break
    // documents already saved.
    static const DeclaredSettings declared(
        "dsa", kDsaSettingsVersion, kDsaSettingsVersion,
        {
            GroupRow({"总线设置", "Bus Property"}),
            Edits(BusRow(SameText("STB"), kStb, nullptr), {Stored(1, BusField("stbBus", &S::stbBus))}),
            Edits(BusRow(SameText("DATA"), kData, nullptr), {Stored(0, BusField("dataBus", &S::dataBus))}),
            Edits(BusRow(SameText("ACK"), kAck, nullptr), {Stored(2, BusField("ackBus", &S::ackBus))}),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            Edits(TextRow({"总线名称", "Result Name"}, kName, nullptr), {Stored(4, TextField("rowName", &S::rowName))}),
            Edits(PositionRow({"显示位置", "Location"}, kPosition, nullptr, {"dataBus"},
                              {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}}),
                  {Stored(3, IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition))}),
            Edits(FormatRow(),
                  {Stored(5, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
            GroupRow({"颜色设置", "Color Setup"}),
            Edits(ColoursRow({kStartColour, kCmdColour, kDataColour, kAckColour}, {},
                             {{"开始位", "START"}, {"指令", "CMD"}, {"数据", "DATA"}, {"应答位", "ACK"}}),
                  {Stored(6, ColourField("startColour", &S::startColour)),
                   Stored(7, ColourField("cmdColour", &S::cmdColour)),
                   Stored(8, ColourField("dataColour", &S::dataColour)),
                   Stored(9, ColourField("ackColour", &S::ackColour))}),
        },
        {
            Stored(10, IntField("reserved1", &S::reserved1, INT_MIN, INT_MAX)),
            Stored(11, IntField("reserved2", &S::reserved2, INT_MIN, INT_MAX)),
            Stored(12, IntField("reserved3", &S::reserved3, INT_MIN, INT_MAX)),
            Stored(13, TextField("reservedText", &S::reservedText)),
        },
        SetupForm{
            {"DSA设置", "DSASetup"},
            {},
            {{SameText("STB"), "stbBus", 1}, {SameText("DATA"), "dataBus", 1}, {SameText("ACK"), "ackBus", 1}},
            nullptr,
            nullptr,
            {{kData, {"请选择数据信号总线", ""}},
             {kName, {"请输入虚拟总线的名称", ""}},
             {kPosition, {"请选择虚拟总线的显示位置", ""}},
             {kHex, {"请选择分析后数据显示类型", ""}},
             {kDecimal, {"请选择分析后数据显示类型", ""}},
             {kAscii, {"请选择分析后数据显示类型", ""}}},
        });
    return declared;
}

CDSAPlug::CDSAPlug() : CKitPlug(kDsaDescriptor) { ApplySettings(); }

std::vector<KitOutput> CDSAPlug::Outputs() const
{
    // Points at the decoder's own items, so the result must not outlive the plug-in.
    return {{true, m_settings.rowPosition, m_settings.rowName, 0, &m_decoder.items}};
}

const std::vector<ItemStyle>& CDsaDecoder::ItemStyles()
{
    // CMD and DATA are drawn with their value, as in CMD:0xA5; the acknowledge looks its value up
    // in AckLabelNames, where 1 gives NACK.
    static const std::vector<ItemStyle> styles{
        {kDsaStart, ItemShape::Text, SameText("START"), nullptr, 8, "startColour"},
        {kDsaCommand, ItemShape::NameValue, SameText("CMD"), nullptr, 8, "cmdColour"},
        {kDsaData, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour"},
        {kDsaAck, ItemShape::Enum, {}, nullptr, 8, "ackColour", &AckLabelNames()},
    };
    return styles;
}

VYN_PLUG_ENTRY(CDSAPlug)
