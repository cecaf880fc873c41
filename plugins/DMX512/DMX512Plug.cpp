/*
 * Joins the DMX512 decoder to the plug-in kit: it declares the settings, refuses captures sampled
 * too slowly and hands the decoded timeline over as one row. A single table yields both the stored
 * record and the dialog form. The bus and polarity set there steer the decoder, whose items come
 * back through Outputs(), while ItemStyles() says how each item type looks. Styles refer to
 * colours by the field names in the table, so a colour renamed in one place must be renamed in the
 * other.
 */
#include "DMX512Plug.h"

#include "framework/DataBusEntries.h"

using namespace dmx512_ids;

namespace {

const PlugDescriptor kDmx512Descriptor{
    "DMX512",
    "1.1",
    SameText("DMX512"),
    {"基于DMX512传输协议，对逻辑分析仪采集回来的数据按照DMX512协议进行解码",
     "This Plug_in can decode acquired data base on standard DMX512 bus Specifications"},
    {10, 10},  // views of fewer than 10 samples or 10 pixels show no items
    PlugTiming::kMeasuresTime,
};

}  // namespace

// Built on the first call and kept, since Fields() and Form() return references into it. Choices
// are listed in the order of their values: "data-" is the second, so polarity 1 is kDmxDataMinus,
// which Decode compares with to invert the line.
const DeclaredSettings& CDmx512Settings::Declared()
{
    using S = CDmx512Settings;
    // The numbers given to Stored run from 0 to 12 independently of the rows: rowName is 3
    // although its row stands above position's 2, and displayFormat is 4 in the last row. A row
    // can move in the form, but its fields should keep their numbers, as saved documents carry
    // only version 1 to tell layouts apart.
    static const DeclaredSettings declared(
        "DMX512", kDmx512SettingsVersion, kDmx512SettingsVersion,
        {
            GroupRow({"总线设置", "Bus Property"}),
            Edits(BusRow(SameText("DATA"), kBus, nullptr), {Stored(0, BusField("bus", &S::bus))}),
            Edits(RadioRow(SameText(""), {kDataPlus, kDataMinus}, nullptr, {SameText("DATA+"), SameText("DATA-")}),
                  {Stored(1, ChoiceField("polarity", &S::polarity, {"data+", "data-"}))}),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            Edits(TextRow({"名称", "NAME"}, kName, nullptr), {Stored(3, TextField("rowName", &S::rowName))}),
            Edits(WithDataBusEntries(LocationRow({"位置", "Location"}, kPosition, {"bus", nullptr})),
                  {Stored(2, IntField("position", &S::position, 0, kMaxFieldBusIndex + 1))}),
            GroupRow({"颜色设置", "Color Setup"}),
            Edits(ColoursRow({{"暂停", "BREAK"}, {"暂停结束", "MAB"}, {"开始位", "BEGIN"}, {"数据段", "DATA"}},
                             {kBreakColour, kMabColour, kBeginColour, kDataColour}, {}),
                  {Stored(5, ColourField("breakColour", &S::breakColour)),
                   Stored(6, ColourField("mabColour", &S::mabColour)),
                   Stored(7, ColourField("beginColour", &S::beginColour)),
                   Stored(8, ColourField("dataColour", &S::dataColour))}),
            Edits(ColoursRow({{"结束段", "STOP"},
                              {"暂停帧", "BREAK FRAME"},
                              {"开始码", "START FRAME"},
                              {"数据帧", "DATA FRAME"}},
                             {kEndColour, kBreakFrameColour, kStartFrameColour, kDataFrameColour}, {}),
                  {Stored(9, ColourField("endColour", &S::endColour)),
                   Stored(10, ColourField("breakFrameColour", &S::breakFrameColour)),
                   Stored(11, ColourField("startFrameColour", &S::startFrameColour)),
                   Stored(12, ColourField("dataFrameColour", &S::dataFrameColour))}),
            GroupRow({"显示方式", "Displaying Format"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(4, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
        },
        {}, SetupForm{{"DMX512设置", "DMX512Setup"}, {}, {{SameText("DATA"), "bus", 1}}});
    return declared;
}

CDmx512Plug::CDmx512Plug() : Base(kDmx512Descriptor) { ApplySettings(); }

// Gives the user a reason where Decode would just return FALSE: at 200 kHz its whole-number
// division 200000 / 250000 gives 0 samples a bit. Exactly 250 kHz passes, with one sample a bit.
BOOL CDmx512Plug::CheckBuses()
{
    // Below 250 kHz a bit is less than one sample: nothing could be measured.
    if (Context().sampleRate < kDmxBitRate) {
        CString why;
        why.Format(IsChinese() ? "采样率 %.0f Hz 低于 DMX512 的位速率 250 kHz，无法测量。"
                               : "the sample rate of %.0f Hz is below DMX512's bit rate of 250 kHz",
                   Context().sampleRate);
        RefuseAnalysis("DMX512", why);
        return FALSE;
    }
    return Base::CheckBuses();
}

// The row points at the decoder's own timeline instead of copying it, so it is valid only while
// this plug-in lives, and its contents change with the next Decode, which clears the items first.
std::vector<KitOutput> CDmx512Plug::Outputs() const
{
    KitOutput row;
    row.used = true;
    row.position = m_settings.position;
    row.name = m_settings.rowName;
    row.colour = static_cast<COLORREF>(m_settings.dataColour);
    row.timeline = &m_decoder.items;
    return {row};
}

// A slot yields a frame item over its whole span and three items for its parts. The start code
// differs from later slots only in its frame type, kDmxStartFrame; its byte is an ordinary
// kDmxDataItem and shares that style.
const std::vector<ItemStyle>& CDmx512Decoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{
        {kDmxBreakFrame, ItemShape::Box, {}, nullptr, 0, "breakFrameColour"},
        {kDmxStartFrame, ItemShape::Box, {}, nullptr, 0, "startFrameColour"},
        {kDmxDataFrame, ItemShape::Box, {}, nullptr, 0, "dataFrameColour"},
        {kDmxBeginItem, ItemShape::Text, SameText("BEGIN"), nullptr, 1, "beginColour", nullptr, true},
        {kDmxDataItem, ItemShape::NameValue, SameText("DATA"), nullptr, 8, "dataColour", nullptr, true},
        {kDmxEndItem, ItemShape::Text, SameText("END"), nullptr, 1, "endColour", nullptr, true},
        {kDmxBreakItem, ItemShape::Text, SameText("BREAK"), nullptr, 1, "breakColour", nullptr, true},
        {kDmxMabItem, ItemShape::Text, SameText("MAB"), nullptr, 1, "mabColour", nullptr, true},
    };
    return styles;
}

VYN_PLUG_ENTRY(CDmx512Plug)
