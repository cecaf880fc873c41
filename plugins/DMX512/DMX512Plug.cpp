#include "DMX512Plug.h"

using namespace dmx512_ids;

namespace {

const PlugDescriptor kDmx512Descriptor{
    "DMX512",
    "1.1",
    SameText("DMX512"),
    {"基于DMX512传输协议，对逻辑分析仪采集回来的数据按照DMX512协议进行解码",
     "This Plug_in can decode acquired data base on standard DMX512 bus Specifications"},
};

constexpr LONGLONG kFewestDrawnSamples = 10;
constexpr int kFewestDrawnPixels = 10;

}  // namespace

const CSettingsFields& CDmx512Settings::Fields()
{
    using S = CDmx512Settings;
    static const CSettingsFields fields(
        "DMX512", kDmx512SettingsVersion, kDmx512SettingsVersion,
        {
            BusField("bus", &S::bus),
            ChoiceField("polarity", &S::polarity, {"data+", "data-"}),
            IntField("position", &S::position, 0, kMaxFieldBusIndex + 1),
            TextField("rowName", &S::rowName),
            ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
            ColourField("breakColour", &S::breakColour),
            ColourField("mabColour", &S::mabColour),
            ColourField("beginColour", &S::beginColour),
            ColourField("dataColour", &S::dataColour),
            ColourField("endColour", &S::endColour),
            ColourField("breakFrameColour", &S::breakFrameColour),
            ColourField("startFrameColour", &S::startFrameColour),
            ColourField("dataFrameColour", &S::dataFrameColour),
        });
    return fields;
}

const SetupForm& CDmx512Settings::Form()
{
    static const SetupForm form{
        {"DMX512设置", "DMX512Setup"},
        {
            GroupRow({"总线设置", "Bus Property"}),
            BusRow(SameText("DATA"), kBus, "bus"),
            RadioRow(SameText(""), {kDataPlus, kDataMinus}, "polarity", {SameText("DATA+"), SameText("DATA-")}),
            GroupRow({"虚拟总线设置", "Result Setup"}),
            TextRow({"名称", "NAME"}, kName, "rowName"),
            LocationRow({"位置", "Location"}, kPosition, {"bus", "position"}),
            GroupRow({"颜色设置", "Color Setup"}),
            ColoursRow({{"暂停", "BREAK"}, {"暂停结束", "MAB"}, {"开始位", "BEGIN"}, {"数据段", "DATA"}},
                       {kBreakColour, kMabColour, kBeginColour, kDataColour},
                       {"breakColour", "mabColour", "beginColour", "dataColour"}),
            ColoursRow(
                {{"结束段", "STOP"}, {"暂停帧", "BREAK FRAME"}, {"开始码", "START FRAME"}, {"数据帧", "DATA FRAME"}},
                {kEndColour, kBreakFrameColour, kStartFrameColour, kDataFrameColour},
                {"endColour", "breakFrameColour", "startFrameColour", "dataFrameColour"}),
            GroupRow({"显示方式", "Displaying Format"}),
            DisplayFormatRow({kHex, kDecimal, kAscii}, "displayFormat"),
        },
        {{SameText("DATA"), "bus", 1}},
    };
    return form;
}

CDmx512Plug::CDmx512Plug() : Base(kDmx512Descriptor) { ApplySettings(); }

BOOL CDmx512Plug::CheckBuses()
{
    // Below 250 kHz a bit is less than one sample: nothing could be measured.
    if (Context().sampleRate < kDmxBitRate) {
        VYN_TRACE("DMX512", "analysis refused: the sample rate %.0f Hz is below the bit rate of 250 kHz",
                  Context().sampleRate);
        return FALSE;
    }
    return Base::CheckBuses();
}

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

int CDmx512Plug::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    if (last - first < kFewestDrawnSamples || width < kFewestDrawnPixels) return 0;
    return Base::Draw(dc, width, height, top, row, first, last);
}

VYN_PLUG_ENTRY(CDmx512Plug)
